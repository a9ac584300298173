/*
 * Checks how the parameter store keeps, repairs and recalls one slot per band, and how it saves a
 * VFO pair per receiver. A case acts through the store and looks at the database through a second
 * connection, which also plants bad rows behind the store's back. Repair happens when a slot is
 * read; leaving a band writes its slot and arriving loads the other one. Data-driven cases mostly
 * share one store to save time, so each of their rows must set whatever it depends on.
 */
#include "functionthread.h"
#include "recordsfixture.h"

#include <QSettings>
#include <QThread>

#include <atomic>

using namespace records;

// Band stacks (one slot per band of the plan), band stepping, the slots'
// flags text through the scratch file, and the work-parameter file.
class TestBandStack : public QObject
{
    Q_OBJECT

    SharedStore m_shared;

    static void tuneFront(VParamAdmin* s, const vparam_vfo_t& v)
    {
        // Sets just the five fields a slot's VFO text holds; squelch and RF gain of the front VFO
        // keep their values.
        s->setVfoFront("freq", v.freq);
        s->setVfoFront("mode", v.mode);
        s->setVfoFront("agc", v.agc);
        s->setVfoFront("att", v.att);
        s->setVfoFront("pre", v.pre);
    }

    static QString flagsText(int sqlthr, int sqlthrFm, int fftref, int wfref)
    {
        // The order of the keys and the final line break matter: the cases compare this text with
        // the stored one as a whole.
        return QString("[wparam]\nsqlthr=%1\nsqlthr_fm=%2\nfftref=%3\nwfref=%4\n")
            .arg(sqlthr).arg(sqlthrFm).arg(fftref).arg(wfref);
    }

private slots:
    void freshDatabaseHasEveryDefaultSlot()
    {
        StoreFixture fx;
        VParamAdmin* s = fx.open();
        // The numbers in ch are zero-padded, so sorting them as text gives band order, M0000 to
        // M0032.
        const QList<QStringList> rows = fx.raw().rows("SELECT ch, vfoa, vfob, chtag, flags FROM bandstack ORDER BY ch");
        QCOMPARE(rows.size(), 33);
        for (int i = 0; i < 33; ++i) {
            const VBandDefault& d = s->bandPlan.bandItem(i).defaultSetting;
            const QString text = QString("%1,%2,3,0,0").arg(d.freq).arg(d.mode);
            QCOMPARE(rows.at(i), (QStringList{QString::asprintf("M%04d", i), text, text, "", flagsText(0, 0, 0, 0)}));
        }
        QCOMPARE(rows.at(11).at(1), QString("14270000,2,3,0,0"));
        QCOMPARE(rows.at(23).at(1), QString("97100000,9,3,0,0"));

        const vparam_memo_t slot = s->bandstackItem(11);
        QCOMPARE(slot.valid, 1);
        QCOMPARE(slot.vfoa, vfo(14270000, 2));
        QCOMPARE(slot.vfob, slot.vfoa);
        // A reopened store leaves good slots alone.
        QCOMPARE(fx.raw().exec("UPDATE bandstack SET vfoa=? WHERE ch='M0007'", {"7123000,4,1,1,0"}), QString());
        // The store is dropped without a write-back and opened again, so the edited value can only
        // come from the file. 7123000 lies in band 7, which makes it a good slot.
        fx.close();
        s = fx.open();
        QCOMPARE(s->bandstackItem(7).vfoa, vfo(7123000, 4, 1, 1, 0));
    }

    // 14200000 belongs to band 11, so slot 7 is replaced as a whole: its flags go back to zeros
    // too, although their values were usable.
    void slotInAnotherBandIsReplaced()
    {
        StoreFixture fx;
        VParamAdmin* s = fx.open();
        fx.raw().exec("UPDATE bandstack SET vfoa=?, flags=? WHERE ch='M0007'",
                      {"14200000,2,3,0,0", flagsText(20, 30, 5, -5)});
        // The expected messages have to be announced before the read that logs them; one that
        // never comes fails the case.
        QTest::ignoreMessage(QtWarningMsg, "[ERR] Bandindex mismatch, set = 7, bandIndex(14200000) = 11");
        QTest::ignoreMessage(QtDebugMsg, "[DEBUG] Wrong bandstack item, use default value");
        const vparam_memo_t slot = s->bandstackItem(7);
        QCOMPARE(slot.vfoa, vfo(7050000, 0));
        QCOMPARE(slot.sqlthr, 0);
        // The repair is not just in the returned item: the row in the database is rewritten as
        // well.
        QCOMPARE(fx.raw().memoRow("bandstack", "M0007").at(1), QString("7050000,0,3,0,0"));
        QCOMPARE(fx.raw().memoRow("bandstack", "M0007").at(4), flagsText(0, 0, 0, 0));
    }

    void malformedSlotsAreRepaired_data()
    {
        QTest::addColumn<int>("band");
        QTest::addColumn<QString>("vfoa");
        QTest::newRow("three fields") << 5 << "5400000,0,3";
        QTest::newRow("not a number") << 5 << "5400000,LSB,3,0,0";
        QTest::newRow("agc out of range") << 5 << "5400000,0,9,0,0";
        // From here on the text is five proper numbers, and it is the frequency that makes the
        // slot unusable, at both ends of the plan.
        QTest::newRow("mw at 0 Hz") << 0 << "0,6,3,0,0";
        QTest::newRow("mw below the plan") << 0 << "100000,6,3,0,0";
        QTest::newRow("uhf2 beyond the plan") << 32 << "1004500000,8,3,0,0";
    }
    void malformedSlotsAreRepaired()
    {
        QFETCH(int, band);
        QFETCH(QString, vfoa);
        // The rows can share a store because each plants its own bad text and the repair leaves
        // the default behind.
        StoreFixture& fx = m_shared.get();
        VParamAdmin* s = fx.store();
        // exec returns an empty text on success, so a failing statement shows its error in the
        // comparison.
        QCOMPARE(fx.raw().exec("UPDATE bandstack SET vfoa=? WHERE ch=?", {vfoa, VParamAdmin::chNumToString(band)}),
                 QString());
        const vparam_memo_t expected = s->defaultBandstackItem(band);
        QCOMPARE(s->bandstackItem(band).vfoa, expected.vfoa);
        QCOMPARE(fx.raw().memoRow("bandstack", VParamAdmin::chNumToString(band)).at(1),
                 QString("%1,%2,3,0,0").arg(expected.vfoa.freq).arg(expected.vfoa.mode));
    }

    void slotsOutsideThePlan()
    {
        StoreFixture fx;
        VParamAdmin* s = fx.open();
        // The slots are 0 to 32, so -1 and 33 are the nearest numbers outside.
        for (int band : {-1, 33, 99}) {
            QCOMPARE(s->defaultBandstackItem(band).valid, 0);
            QCOMPARE(s->bandstackItem(band).valid, 0);
        }
        // Asking for a slot outside the plan must not add a row for it.
        QCOMPARE(fx.raw().rows("SELECT count(*) FROM bandstack").value(0).value(0), QString("33"));
        // Another part asking for a slot that does not exist gets the front VFO.
        tuneFront(s, vfo(7074000, 1));
        const VParamAdmin::ItemMap m = s->getBandStackItem(40);
        QCOMPARE(m.value("freq").value.toInt(), 7074000);
    }

    void flagsThroughTheScratchFile_data()
    {
        QTest::addColumn<QString>("flags");
        QTest::addColumn<QList<int>>("values");
        QTest::newRow("all four") << flagsText(20, 30, -4, 12) << QList<int>{20, 30, -4, 12};
        QTest::newRow("missing keys") << "[wparam]\nfftref=3\n" << QList<int>{0, 0, 3, 0};
        QTest::newRow("other group") << "[misc]\nsqlthr=9\n" << QList<int>{0, 0, 0, 0};
        // A comma makes QSettings read the value as a list, which is no number either; the good
        // key beside it is still used.
        QTest::newRow("not numbers") << "[wparam]\nsqlthr=loud\nsqlthr_fm=1,2\nfftref=4\n"
                                     << QList<int>{0, 0, 4, 0};
        // An unusable value becomes 0 and is not cut to the nearest limit: 101 gives 0.
        QTest::newRow("out of range") << flagsText(101, -1, 11, -21) << QList<int>{0, 0, 0, 0};
        QTest::newRow("empty") << "" << QList<int>{0, 0, 0, 0};
    }
    void flagsThroughTheScratchFile()
    {
        QFETCH(QString, flags);
        QFETCH(QList<int>, values);
        StoreFixture& fx = m_shared.get();
        VParamAdmin* s = fx.store();
        fx.raw().exec("UPDATE bandstack SET flags=? WHERE ch='M0013'", {flags});
        const vparam_memo_t slot = s->bandstackItem(13);
        QCOMPARE(slot.valid, 1);
        QCOMPARE((QList<int>{slot.sqlthr, slot.sqlthr_fm, slot.fftref, slot.wfref}), values);
        // Reading a slot puts its flags text into the scratch file unchanged, even when the values
        // are unusable. The empty row shows that the file is replaced, since the row before it
        // left text there.
        QFile scratch(VParamAdmin::scratchFilePath());
        QVERIFY(scratch.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromLatin1(scratch.readAll()), flags);

        QCOMPARE(VParamAdmin::toConfigFile("[x]\na=1\n"), VParamAdmin::scratchFilePath());
        vparam_memo_t built;
        built.sqlthr = 7;
        built.sqlthr_fm = 8;
        built.fftref = -9;
        built.wfref = 10;
        // With false the conversion goes the other way, from the four fields to the flags text.
        VParamAdmin::fromToMemoryFlags(built, false);
        QCOMPARE(built.flags, flagsText(7, 8, -9, 10));
    }

    // Band up and down in VFO mode, over the ham bands or over all bands.
    void bandStepping_data()
    {
        QTest::addColumn<int>("startBand");
        QTest::addColumn<int>("direction");
        QTest::addColumn<int>("bsmode");
        QTest::addColumn<int>("wideband");
        QTest::addColumn<int>("expected");
        // Band 8 is not a ham band, so with bsmode 0 the step goes from 7 to 9; with bsmode 1 it
        // goes to 8.
        QTest::newRow("40m up, ham") << 7 << 1 << 0 << 0 << 9;
        QTest::newRow("40m up, all") << 7 << 1 << 1 << 0 << 8;
        // Only the sign of the direction counts: -5 moves one ham band down, from 7 over 6 to 5,
        // not five bands.
        QTest::newRow("40m down, ham") << 7 << -5 << 0 << 0 << 5;
        // Without the wide-band receiver the ring is 0 to 24. Band 0 is no ham band, so a ham step
        // up from 24 lands on 1.
        QTest::newRow("air up wraps past mw, ham") << 24 << 1 << 0 << 0 << 1;
        QTest::newRow("air up wraps, all") << 24 << 1 << 1 << 0 << 0;
        QTest::newRow("160m down wraps, ham") << 1 << -1 << 0 << 0 << 24;
        QTest::newRow("mw down wraps, all") << 0 << -1 << 1 << 0 << 24;
        QTest::newRow("6m up, ham") << 21 << 1 << 0 << 0 << 23;
        // With the receiver on line the ring grows to 0 to 32, and 24 is no longer its end.
        QTest::newRow("air up, receiver on line") << 24 << 1 << 0 << 1 << 25;
        QTest::newRow("uhf2 up, receiver on line") << 32 << 1 << 0 << 1 << 1;
        QTest::newRow("mw down, receiver on line") << 0 << -1 << 1 << 1 << 32;
    }
    void bandStepping()
    {
        QFETCH(int, startBand);
        QFETCH(int, direction);
        QFETCH(int, bsmode);
        QFETCH(int, wideband);
        QFETCH(int, expected);
        VParamAdmin* s = m_shared.get().store();
        // Receiver state, frequency limit and bsmode are set anew for each row, as the shared
        // store still has those of the row before.
        s->widebandReceiverState = wideband;
        s->freqMax = qint64(wideband ? VParamAdmin::PX24_FrequencyMax : VParamAdmin::KR570_FrequencyMax);
        s->setParamItem("wparam", "bsmode", bsmode);
        // Tuning to the default means that the slot written on leaving equals the default, so
        // later rows can still expect defaults from the shared store.
        tuneFront(s, s->defaultBandstackItem(startBand).vfoa);
        QCOMPARE(s->bandIndex(), startBand);
        s->modifyBandstackIndex(direction);
        QCOMPARE(s->bandIndex(), expected);
        QCOMPARE(vfoOf(s, s->vfoFrontGroup()), s->defaultBandstackItem(expected).vfoa);
        s->modifyBandstackIndex(0);
        QCOMPARE(s->bandIndex(), expected);
    }

    // Leaving a band stores its settings; coming back recalls them.
    void eachBandRecallsItsLastSettings_data()
    {
        QTest::addColumn<int>("vi");
        QTest::newRow("VFO A in front") << 0;
        QTest::newRow("VFO B in front") << 1;
    }
    void eachBandRecallsItsLastSettings()
    {
        QFETCH(int, vi);
        StoreFixture fx;
        VParamAdmin* s = fx.open();
        s->setParamItem("wparam", "vi", vi);
        // Taken before any step, to prove at the end that stepping left the back VFO alone.
        const vparam_vfo_t back = vfoOf(s, s->vfoBackGroup());
        tuneFront(s, vfo(7123000, 4, 1, 1, 0));
        s->setParamItem("wparam", "sqlthr", 20);
        s->setParamItem("wparam", "fftref", 5);
        // Leaving band 7 writes its VFO and flags to slot 7. Band 9 has not been used yet, so its
        // default comes in and sqlthr falls from 20 to 0.
        s->modifyBandstackIndex(1);                    // to 30 m
        QCOMPARE(s->bandIndex(), 9);
        QCOMPARE(s->paramItem("wparam", "sqlthr").value.toInt(), 0);
        tuneFront(s, vfo(10120000, 5, 2, 0, 1));
        s->setParamItem("wparam", "wfref", -7);
        s->setParamItem("wparam", "sqlthr_fm", 44);
        s->modifyBandstackIndex(-1);                   // back to 40 m
        QCOMPARE(vfoOf(s, s->vfoFrontGroup()), vfo(7123000, 4, 1, 1, 0));
        QCOMPARE(s->paramItem("wparam", "sqlthr").value.toInt(), 20);
        QCOMPARE(s->paramItem("wparam", "fftref").value.toInt(), 5);
        // The -7 was set in band 9 and must stay there; band 7 was left with 0.
        QCOMPARE(s->paramItem("wparam", "wfref").value.toInt(), 0);
        s->setBandstackIndex(9);                       // direct selection
        QCOMPARE(vfoOf(s, s->vfoFrontGroup()), vfo(10120000, 5, 2, 0, 1));
        QCOMPARE(s->paramItem("wparam", "wfref").value.toInt(), -7);
        QCOMPARE(s->paramItem("wparam", "sqlthr_fm").value.toInt(), 44);
        // The back VFO is never touched by the band stack.
        QCOMPARE(vfoOf(s, s->vfoBackGroup()), back);

        // The slots are in the database: a reopened store recalls them.
        fx.close();
        // There was no write-back before the close, so the slots must have reached the database
        // when their bands were left.
        s = fx.open();
        s->setParamItem("wparam", "vi", vi);
        // Moves the front VFO to another band first, so that selecting band 7 is a real recall
        // from the slot.
        tuneFront(s, vfo(21074000, 3));
        s->setBandstackIndex(7);
        QCOMPARE(vfoOf(s, s->vfoFrontGroup()), vfo(7123000, 4, 1, 1, 0));
        QCOMPARE(s->paramItem("wparam", "sqlthr").value.toInt(), 20);
    }

    void directSelectionWraps()
    {
        StoreFixture fx;
        VParamAdmin* s = fx.open();
        // Band 32 starts at 930500000 here, so the limit is raised to that of the wide-band
        // receiver before it is selected.
        s->freqMax = qint64(VParamAdmin::PX24_FrequencyMax);
        s->setBandstackIndex(-1);
        QCOMPARE(s->vfoFront("freq").value.toInt(), 930500000);
        QCOMPARE(s->bandIndex(), 32);
        // One past the last slot wraps to band 0, as -1 wrapped to band 32 above.
        s->setBandstackIndex(33);
        QCOMPARE(s->bandIndex(), 0);
        QCOMPARE(s->vfoFront("mode").value.toInt(), 6);
    }

    void notInMemoryMode()
    {
        StoreFixture fx;
        VParamAdmin* s = fx.open();
        s->saveChItem(0, memo(vfo(7100000, 0), vfo(7100000, 0)));
        QVERIFY(s->setVfoMemoMode(1));
        // The channel's 7100000 lies in band 7, so this is the row a band change would write on
        // leaving.
        const QStringList before = fx.raw().memoRow("bandstack", "M0007");
        // In memory mode both ways of changing the band must do nothing: the frequency stays and
        // slot 7 is not written.
        s->setBandstackIndex(11);
        s->modifyBandstackIndex(1);
        QCOMPARE(s->vfoFront("freq").value.toInt(), 7100000);
        QCOMPARE(fx.raw().memoRow("bandstack", "M0007"), before);
    }

    void anotherPartReadsASlotWithoutChangingTheStore()
    {
        StoreFixture fx;
        VParamAdmin* s = fx.open();
        tuneFront(s, vfo(14074000, 3));
        s->setParamItem("vfoa", "rfg", 77);
        fx.raw().exec("UPDATE bandstack SET vfoa=? WHERE ch='M0015'", {"21074000,3,2,1,1"});
        // The result is the slot's five fields laid over the front VFO's items, so rfg, which a
        // slot does not hold, comes from the front VFO as 77.
        const VParamAdmin::ItemMap m = s->getBandStackItem(15);
        QCOMPARE(VParamAdmin::logicVfoToMemo(m).freq, 21074000);
        QCOMPARE(m.value("att").value.toInt(), 1);
        QCOMPARE(m.value("rfg").value.toInt(), 77);
        QCOMPARE(vfoOf(s, "vfoa"), vfo(14074000, 3));
        QCOMPARE(s->bandIndex(), 11);
    }

    // The work-parameter file keeps one VFO pair per receiver.
    void workParamsForBothReceivers()
    {
        // The store is never opened: making the fixture removes the work-parameter file of an
        // earlier case, and the calls below are static.
        StoreFixture fx;
        vparam_bsitem_t own;
        own.vfoa = vfo(7074000, 1, 2, 1, 0);
        own.vfoa.sql = 10;
        own.vfoa.rfg = 90;
        own.vfob = vfo(3573000, 3);
        vparam_bsitem_t wide;
        wide.vfoa = vfo(145500000, 8, 3, 0, 1);
        wide.vfoa.sql_wfm = 33;
        wide.vfob = vfo(97100000, 9);
        VParamAdmin::saveWorkParams("param_kr570", own);
        VParamAdmin::saveWorkParams("param_px24", wide);

        vparam_bsitem_t a, b;
        VParamAdmin::recallWorkParams("param_kr570", a);
        VParamAdmin::recallWorkParams("param_px24", b);
        // The case never sets valid itself; a saved pair comes back marked as valid.
        QCOMPARE(a.valid, 1u);
        QCOMPARE(b.valid, 1u);
        QVERIFY(a.vfoa == own.vfoa && a.vfob == own.vfob);
        QVERIFY(b.vfoa == wide.vfoa && b.vfob == wide.vfob);

        QSettings file(VParamAdmin::workParamsPath(), QSettings::IniFormat);
        file.beginGroup("param_kr570");
        // Two VFOs with eight values each, and valid_flag: 2 * 8 + 1 = 17.
        QCOMPARE(file.childKeys().size(), 17);
        QCOMPARE(file.value("vfoa_freq").toInt(), 7074000);
        QCOMPARE(file.value("vfob_mode").toInt(), 3);
        QCOMPARE(file.value("valid_flag").toInt(), 1);
    }

    void workParamsDefaults()
    {
        StoreFixture fx;
        vparam_bsitem_t pair;
        // A value other than 0, so that the 0 checked below has to come from the recall.
        pair.valid = 7;
        VParamAdmin::recallWorkParams("param_kr570", pair);   // no file
        QCOMPARE(pair.valid, 0u);
        QCOMPARE(pair.vfoa, vfo(14270000, 2, 3, 0, 0));
        QCOMPARE(pair.vfob, vfo(14270000, 2, 3, 0, 0));

        // Unusable values fall back one by one.
        QDir().mkpath(QFileInfo(VParamAdmin::workParamsPath()).path());
        QFile f(VParamAdmin::workParamsPath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        // For VFO A, abc, 17 and -3 fall back to 14270000, 3 and 0, the missing pre to 0, while
        // mode 8 and att 1 are kept. For VFO B, 99999999999 does not fit 32 bits and also gives
        // 14270000. A valid_flag of yes counts as 0.
        f.write("[param_px24]\nvfoa_freq=abc\nvfoa_mode=8\nvfoa_agc=17\nvfoa_att=1\nvfoa_rfg=-3\n"
                "vfob_freq=99999999999\nvfob_mode=9\nvalid_flag=yes\n");
        // Closing writes the text out before the recall opens the file by its path.
        f.close();
        VParamAdmin::recallWorkParams("param_px24", pair);
        QCOMPARE(pair.vfoa, vfo(14270000, 8, 3, 1, 0));
        QCOMPARE(pair.vfoa.rfg, 0);
        QCOMPARE(pair.vfob, vfo(14270000, 9, 3, 0, 0));
        QCOMPARE(pair.valid, 0u);
    }

    // The write-back saves the front and back VFO under the active receiver.
    void writeBackSavesTheActiveReceiversPair()
    {
        StoreFixture fx;
        VParamAdmin* s = fx.open();
        s->setParamItem("wparam", "vi", 1);
        tuneFront(s, vfo(21074000, 3));
        // With vi at 1 the front VFO is group vfob. The file's vfoa means the front VFO, so this
        // squelch is expected there.
        s->setParamItem("vfob", "sql", 25);
        s->setVfoBack("freq", 7040000);
        QVERIFY(s->syncDatabase());
        vparam_bsitem_t own, wide;
        VParamAdmin::recallWorkParams("param_kr570", own);
        QCOMPARE(own.valid, 1u);
        QCOMPARE(own.vfoa.freq, 21074000);
        QCOMPARE(own.vfoa.sql, 25);
        QCOMPARE(own.vfob.freq, 7040000);
        VParamAdmin::recallWorkParams("param_px24", wide);
        // Only the active receiver's group was written, so the other one has no valid pair yet.
        QCOMPARE(wide.valid, 0u);

        s->widebandReceiverState = 1;
        s->freqMax = qint64(VParamAdmin::PX24_FrequencyMax);
        tuneFront(s, vfo(433500000, 8));
        QVERIFY(s->syncDatabase());
        VParamAdmin::recallWorkParams("param_px24", wide);
        QCOMPARE(wide.valid, 1u);
        QCOMPARE(wide.vfoa.freq, 433500000);
        // Saving for the wide-band receiver must leave the first pair as it was.
        VParamAdmin::recallWorkParams("param_kr570", own);
        QCOMPARE(own.vfoa.freq, 21074000);
    }

    // The CAT thread reads slots while the GUI steps bands and the input
    // thread writes everything back.
    void slotsReadFromOtherThreads()
    {
        StoreFixture fx;
        VParamAdmin* s = fx.open();
        std::atomic<bool> stop{false};
        // Both worker threads count failures here, and the test's own thread checks the sum after
        // they have ended.
        std::atomic<int> bad{0};
        QThread* cat = krtest::functionThread([&] {
            while (!stop) {
                // Tests stop in the inner loop too, so the thread ends without going through the
                // remaining bands.
                for (int band = 0; band < 25 && !stop; ++band) {
                    const VParamAdmin::ItemMap m = s->getBandStackItem(band);
                    // A frequency outside the edges of its own band would mean a wrong or
                    // half-written slot was read.
                    if (!s->bandPlan.bandItem(band).edge.contains(m.value("freq").value.toInt()))
                        ++bad;
                }
            }
        });
        QThread* input = krtest::functionThread([&] {
            while (!stop) {
                if (!s->syncDatabase())
                    ++bad;
                QThread::msleep(5);
            }
        });
        cat->start();
        input->start();
        // Every seventh step goes down: 52 steps up and 8 down, so some bands are entered again
        // right after their slot was written.
        for (int i = 0; i < 60; ++i)
            s->modifyBandstackIndex(i % 7 == 6 ? -1 : 1);
        // Both threads run until this is set, so it must come before the waits, and the waits
        // before the deletes.
        stop = true;
        cat->wait();
        input->wait();
        delete cat;
        delete input;
        QCOMPARE(bad.load(), 0);
        // The simultaneous writes must have neither lost a slot nor added one.
        QCOMPARE(fx.raw().rows("SELECT count(*) FROM bandstack").value(0).value(0), QString("33"));
    }
};

KR_TEST_MAIN_CORE(TestBandStack)
#include "tst_bandstack.moc"
