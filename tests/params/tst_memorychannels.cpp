/*
 * Saves, recalls, marks and erases memory channels through VParamAdmin and checks both the store's
 * view and the raw rows of the "memory" table. Channel numbers become keys such as M0007, while
 * "chnum" holds a position in the sorted list of those keys; the two must not be mixed up.
 * Entering memory mode puts the channel's values in both VFOs, and leaving it restores the earlier
 * ones. Cases that take their store from m_shared write the values they depend on, and the others
 * open a StoreFixture of their own.
 */
#include "recordsfixture.h"

#include <QSignalSpy>

using namespace records;

// Memory channels: the "memory" table, the channel list, memory mode, stepping,
// copies between channels and VFOs, marks, and malformed rows.
class TestMemoryChannels : public QObject
{
    Q_OBJECT

    SharedStore m_shared;

    // Writes the five fields a channel stores into both VFOs. The three arrays run in parallel, so
    // a field added to one must be added at the same place in the others. Other VFO items, such as
    // "sql", are left as they are.
    static void setVfos(VParamAdmin* s, const vparam_vfo_t& a, const vparam_vfo_t& b)
    {
        const QString names[] = {"freq", "mode", "agc", "att", "pre"};
        const qint32 av[] = {a.freq, a.mode, a.agc, a.att, a.pre};
        const qint32 bv[] = {b.freq, b.mode, b.agc, b.att, b.pre};
        for (int i = 0; i < 5; ++i) {
            s->setParamItem("vfoa", names[i], av[i]);
            s->setParamItem("vfob", names[i], bv[i]);
        }
    }

private slots:
    void savedChannelReadsBack()
    {
        StoreFixture fx;
        VParamAdmin* s = fx.open();
        s->saveChItem(7, memo(vfo(14270000, 2, 3, 0, 0), vfo(7050000, 0, 1, 1, 1), "DX net", ""));
        // Shows the row layout: the key, each VFO as freq,mode,agc,att,pre, then the tag and the
        // flags. Changing this order would make rows stored earlier unreadable.
        QCOMPARE(fx.raw().memoRow("memory", "M0007"),
                 (QStringList{"M0007", "14270000,2,3,0,0", "7050000,0,1,1,1", "DX net", ""}));
        const vparam_memo_t m = s->chItem(7, 1);
        QCOMPARE(m.valid, 1);
        QCOMPARE(m.vfoa, vfo(14270000, 2, 3, 0, 0));
        QCOMPARE(m.vfob, vfo(7050000, 0, 1, 1, 1));
        QCOMPARE(m.chtag, QString("DX net"));
        QCOMPARE(s->chList(), QStringList{"M0007"});
        QVERIFY(s->checkChNum(7));
        QVERIFY(!s->checkChNum(8));

        // Saving again updates the row in place.
        s->saveChItem(7, memo(vfo(3600000, 0), vfo(3600000, 0), "80m"));
        // The helper was given frequency and mode only; the remaining fields come out as 3, 0 and
        // 0.
        QCOMPARE(fx.raw().memoRow("memory", "M0007").at(1), QString("3600000,0,3,0,0"));
        QCOMPARE(fx.raw().rows("SELECT count(*) FROM memory").value(0).value(0), QString("1"));

        QCOMPARE(s->chItem(8, 1).valid, 0);          // not stored
        QCOMPARE(s->chItem(7, 0).valid, 0);          // only direction 1 reads
    }

    // Names and flags are user text: stored exactly as typed, never as SQL.
    void userTextIsStoredAsTyped_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::newRow("double quote") << "Joe's \"big\" net";
        // If the tag were pasted into the statement, its quotes would end the literal and the
        // DELETE would run. Finding channel 1 still there afterwards shows that it was stored as
        // text.
        QTest::newRow("statement") << "x\",\"y\",\"z\",\"w\"); DELETE FROM memory; --";
        QTest::newRow("percent and backslash") << "100% \\n";
        QTest::newRow("unicode") << QString::fromUtf8("短波 – Ω");
    }
    void userTextIsStoredAsTyped()
    {
        QFETCH(QString, tag);
        VParamAdmin* s = m_shared.get().store();
        s->saveChItem(1, memo(vfo(7100000, 0), vfo(7100000, 0), "first"));
        s->saveChItem(2, memo(vfo(14100000, 2), vfo(14100000, 2), tag, "star"));
        QCOMPARE(s->chItem(2, 1).chtag, tag);
        QCOMPARE(s->chItem(1, 1).chtag, QString("first"));

        // The overload that takes a text changes the tag of a stored channel. Channel 2 must keep
        // its star, and the list must not grow.
        s->saveChItem(1, tag);   // rename
        QCOMPARE(s->chItem(1, 1).chtag, tag);
        QCOMPARE(s->chItem(2, 1).flags, QString("star"));
        QCOMPARE(s->chList(), (QStringList{"M0001", "M0002"}));
    }

    void listSeekAndWrap()
    {
        StoreFixture fx;
        VParamAdmin* s = fx.open();
        // Saved in the order 42, 3, 10 to show that the list is sorted by key. The zero padding
        // makes text order agree with number order.
        s->saveChItem(42, memo(vfo(28400000, 2), vfo(28500000, 2)));
        s->saveChItem(3, memo(vfo(3700000, 0), vfo(3710000, 0)));
        s->saveChItem(10, memo(vfo(10120000, 4), vfo(10130000, 4)));
        QCOMPARE(s->chList(), (QStringList{"M0003", "M0010", "M0042"}));

        // Created after the saves, so that signals they may send are not part of the count at the
        // end.
        QSignalSpy updates(s, &VParamAdmin::sig_chUpdate);
        // This is a position, not a channel number: 2 picks the third key, M0042.
        s->setParamItem("wparam", "chnum", 2);
        QVERIFY(s->setVfoMemoMode(VParamAdmin::MemoMode));
        QCOMPARE(s->vm(), 1);
        QCOMPARE(s->currentChKey(), QString("M0042"));
        QCOMPARE(vfoOf(s, "vfoa"), vfo(28400000, 2));
        // The slot name counts from 1 and is built from the channel number, not the position:
        // channel 42 shows as M-43, and channel 3 further down as M-4.
        QCOMPARE(s->chSlotName(), QString("M-43"));

        // Position 2 is the last of three, so the next one wraps to 0. The step back from 0 below
        // wraps to 2 again.
        QCOMPARE(s->seekCh(VParamAdmin::ChNext), 0);
        QCOMPARE(s->chNum(), 0);
        QCOMPARE(s->currentChItem().vfoa, vfo(3700000, 0));
        QCOMPARE(vfoOf(s, "vfoa"), vfo(3700000, 0));
        QCOMPARE(vfoOf(s, "vfob"), vfo(3710000, 0));
        QCOMPARE(s->chSlotName(), QString("M-4"));

        QCOMPARE(s->seekCh(VParamAdmin::ChPrev), 2);
        QCOMPARE(vfoOf(s, "vfoa"), vfo(28400000, 2));
        QCOMPARE(s->seekCh(VParamAdmin::ChPrev), 1);
        QCOMPARE(vfoOf(s, "vfob"), vfo(10130000, 4));
        QCOMPARE(updates.count(), 4);   // entering memory mode and three steps

        // Only the five stored fields of a VFO follow the channel.
        QCOMPARE(s->paramItem("vfoa", "rfg").value.toInt(), 0);
        QCOMPARE(s->paramItem("vfoa", "freq").tag, QString("FREQ"));
    }

    void seekWithoutChannels()
    {
        StoreFixture fx;
        VParamAdmin* s = fx.open();
        s->setParamItem("wparam", "chnum", 4);
        // With an empty list the step answers -1 and leaves the position at 4. The refused switch
        // to memory mode below is what puts it back to 0.
        QCOMPARE(s->seekCh(VParamAdmin::ChNext), -1);
        QCOMPARE(s->chNum(), 4);
        QVERIFY(!s->setVfoMemoMode(VParamAdmin::MemoMode));
        QCOMPARE(s->vm(), 0);
        QCOMPARE(s->chNum(), 0);
        QCOMPARE(s->chSlotName(), QString());
        QVERIFY(!s->updateChList());
    }

    void positionClampedToList()
    {
        StoreFixture fx;
        VParamAdmin* s = fx.open();
        for (int ch : {0, 1, 2})
            s->saveChItem(ch, memo(vfo(7000000 + ch * 1000, 0), vfo(7000000, 0)));
        // Position 5 is past the end of a three-entry list. updateChItem() pulls it back to the
        // last index, 2.
        s->setParamItem("wparam", "chnum", 5);
        s->updateChItem(false);
        QCOMPARE(s->chNum(), 2);
        QCOMPARE(s->currentChKey(), QString("M0002"));
        // Here the position is out of range again with no update after it; the slot name is then
        // empty instead of naming the nearest channel.
        s->setParamItem("wparam", "chnum", 9);
        QCOMPARE(s->chSlotName(), QString());
    }

    // Memory mode shows the channel; VFO mode brings back the VFO values.
    void memoryModeAndBack()
    {
        StoreFixture fx;
        VParamAdmin* s = fx.open();
        // All five fields differ between the two VFOs, so a field that was not restored, or that
        // came from the wrong VFO, would show.
        setVfos(s, vfo(7074000, 1, 2, 1, 0), vfo(14074000, 3, 1, 0, 1));
        s->saveChItem(5, memo(vfo(21200000, 2), vfo(21300000, 6)));
        QVERIFY(s->setVfoMemoMode(1));
        QCOMPARE(vfoOf(s, "vfoa"), vfo(21200000, 2));
        QCOMPARE(vfoOf(s, "vfob"), vfo(21300000, 6));
        QVERIFY(s->setVfoMemoMode(0));
        QCOMPARE(s->vm(), 0);
        QCOMPARE(vfoOf(s, "vfoa"), vfo(7074000, 1, 2, 1, 0));
        QCOMPARE(vfoOf(s, "vfob"), vfo(14074000, 3, 1, 0, 1));
    }

    void memoryToVfoKeepsTheChannel()
    {
        StoreFixture fx;
        VParamAdmin* s = fx.open();
        setVfos(s, vfo(7074000, 1), vfo(14074000, 3));
        s->saveChItem(5, memo(vfo(21200000, 2), vfo(21300000, 6)));
        s->memoToVfo();                       // VFO mode: nothing happens
        QCOMPARE(vfoOf(s, "vfoa"), vfo(7074000, 1));

        QVERIFY(s->setVfoMemoMode(1));
        // Leaves memory mode like setVfoMemoMode(0) does, except that the channel's values stay in
        // the VFOs instead of the ones set before.
        s->memoToVfo();
        QCOMPARE(s->vm(), 0);
        QCOMPARE(vfoOf(s, "vfoa"), vfo(21200000, 2));
        QCOMPARE(vfoOf(s, "vfob"), vfo(21300000, 6));
        // Stored at once as the VFO values.
        QCOMPARE(s->getDbItem("vfoa", "freq").value.toInt(), 21200000);
        QCOMPARE(s->getDbItem("vfob", "mode").value.toInt(), 6);
        // Going in and out once more must come back to 21200000. If the old values were still held
        // for the return, 7074000 would appear.
        QVERIFY(s->setVfoMemoMode(1));
        QVERIFY(s->setVfoMemoMode(0));
        QCOMPARE(vfoOf(s, "vfoa"), vfo(21200000, 2));
    }

    void vfoAEqualsB_data()
    {
        QTest::addColumn<int>("vi");
        QTest::newRow("A in front") << 0;
        QTest::newRow("B in front") << 1;
    }
    void vfoAEqualsB()
    {
        QFETCH(int, vi);
        VParamAdmin* s = m_shared.get().store();
        setVfos(s, vfo(7074000, 1), vfo(14074000, 3));
        // "sql" is not among the fields a channel stores, so it shows that this copy covers more
        // of the VFO than a recall does.
        s->setParamItem("vfoa", "sql", 40);
        s->setParamItem("vfob", "sql", 10);
        s->setParamItem("wparam", "vi", vi);
        // The front VFO is the source: 0 copies A over B, 1 copies B over A. The database check at
        // the end looks at the VFO that was overwritten.
        s->vfoAequB();
        const vparam_vfo_t front = vi ? vfo(14074000, 3) : vfo(7074000, 1);
        QCOMPARE(vfoOf(s, "vfoa"), front);
        QCOMPARE(vfoOf(s, "vfob"), front);
        QCOMPARE(s->paramItem("vfoa", "sql").value.toInt(), vi ? 10 : 40);
        QCOMPARE(s->paramItem("vfob", "sql").value.toInt(), vi ? 10 : 40);
        QCOMPARE(s->getDbItem(vi ? "vfoa" : "vfob", "freq").value.toInt(), front.freq);
    }

    void vfoAEqualsBNotInMemoryMode()
    {
        StoreFixture fx;
        VParamAdmin* s = fx.open();
        s->saveChItem(0, memo(vfo(21200000, 2), vfo(21300000, 6)));
        QVERIFY(s->setVfoMemoMode(1));
        s->vfoAequB();
        // B still holds the channel's own 21300000. Had the copy run, it would show A's 21200000.
        QCOMPARE(vfoOf(s, "vfob"), vfo(21300000, 6));
    }

    // Channels, the mode and the VFO values to return to survive a restart.
    void survivesCloseAndReopen()
    {
        StoreFixture fx;
        VParamAdmin* s = fx.open();
        setVfos(s, vfo(7074000, 1), vfo(14074000, 3));
        s->saveChItem(12, memo(vfo(18100000, 2), vfo(18110000, 4), "17m"));
        s->saveChItem(4, memo(vfo(1840000, 0), vfo(1850000, 0), "top"));
        // The list sorts as M0004, M0012, so position 1 is channel 12 although that one was saved
        // first.
        s->setParamItem("wparam", "chnum", 1);
        QVERIFY(s->setVfoMemoMode(1));
        QVERIFY(s->syncDatabase());
        fx.close();

        s = fx.open();
        QCOMPARE(s->chList(), (QStringList{"M0004", "M0012"}));
        QCOMPARE(s->vm(), 1);
        QCOMPARE(s->chNum(), 1);
        QCOMPARE(s->currentChItem().chtag, QString("17m"));
        QCOMPARE(vfoOf(s, "vfoa"), vfo(18100000, 2));
        QCOMPARE(s->chItem(4, 1).vfob, vfo(1850000, 0));
        // The values to return to were set before the restart, so the new session can only have
        // them from what was stored.
        QVERIFY(s->setVfoMemoMode(0));
        QCOMPARE(vfoOf(s, "vfoa"), vfo(7074000, 1));
        QCOMPARE(vfoOf(s, "vfob"), vfo(14074000, 3));

        // Erased channels stay erased.
        s->eraseChItem(12);
        // No syncDatabase() comes between the erase and the close, so the deletion must reach the
        // database without one being asked for.
        fx.close();
        s = fx.open();
        QCOMPARE(s->chList(), QStringList{"M0004"});
    }

    void erasingTheLastChannelLeavesMemoryMode()
    {
        StoreFixture fx;
        VParamAdmin* s = fx.open();
        setVfos(s, vfo(7074000, 1), vfo(14074000, 3));
        s->saveChItem(9, memo(vfo(21200000, 2), vfo(21300000, 6)));
        QVERIFY(s->setVfoMemoMode(1));
        // Created after memory mode was entered, so the single signal counted below belongs to the
        // erase.
        QSignalSpy updates(s, &VParamAdmin::sig_chUpdate);
        s->eraseChItem(9);
        QCOMPARE(s->vm(), 0);
        QCOMPARE(s->chNum(), 0);
        // With no channel left, the current item is invalid and the key is empty, so callers have
        // to check valid before using the item.
        QCOMPARE(s->currentChItem().valid, 0);
        QCOMPARE(s->currentChKey(), QString());
        QCOMPARE(updates.count(), 1);
        QVERIFY(fx.raw().memoRow("memory", "M0009").isEmpty());
    }

    void renamingAMissingChannel()
    {
        StoreFixture fx;
        VParamAdmin* s = fx.open();
        s->saveChItem(1, memo(vfo(7100000, 0), vfo(7100000, 0)));
        // Written behind the store's back: the rename's list rebuild finds it.
        QCOMPARE(fx.raw().exec("INSERT INTO memory values(?,?,?,?,?)",
                               {"M0002", "7200000,0,3,0,0", "7200000,0,3,0,0", "", ""}),
                 QString());
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("M0005.*not exists"));
        s->saveChItem(5, QString("ghost"));
        // M0002 is listed and M0005 is not: the rename rebuilt the list from the table but added
        // no row for a channel that was never stored.
        QCOMPARE(s->chList(), (QStringList{"M0001", "M0002"}));
        QVERIFY(fx.raw().memoRow("memory", "M0005").isEmpty());
    }

    void channelNumbersOutsideFourDigitsAreRefused()
    {
        StoreFixture fx;
        VParamAdmin* s = fx.open();
        // A key is the letter M and four digits, so 10000 and -1 do not fit and leave nothing
        // behind. 9999 is the highest number that does.
        s->saveChItem(10000, memo(vfo(7100000, 0), vfo(7100000, 0)));
        s->saveChItem(-1, memo(vfo(7100000, 0), vfo(7100000, 0)));
        s->saveChItem(9999, memo(vfo(7100000, 0), vfo(7100000, 0)));
        QCOMPARE(s->chList(), QStringList{"M9999"});
        QCOMPARE(VParamAdmin::chNumToString(25), QString("M0025"));
        QCOMPARE(s->channelNumberToName(3), QString("ch3"));
    }

    void starAndHomeMarks()
    {
        StoreFixture fx;
        VParamAdmin* s = fx.open();
        for (int ch : {1, 2, 3})
            s->saveChItem(ch, memo(vfo(7100000 + ch, 0), vfo(7100000, 0)));
        s->setHomeChItem(1);
        QCOMPARE(s->chItem(1, 1).flags, QString("home"));
        // There is one home channel at a time, so marking channel 2 also clears the mark on
        // channel 1.
        s->setHomeChItem(2);
        QCOMPARE(s->chItem(1, 1).flags, QString());
        QCOMPARE(s->chItem(2, 1).flags, QString("home"));

        // The flags field holds one mark, so setting the star drops "home". Toggling again leaves
        // the field empty and does not bring "home" back.
        s->toggleChItemStarMark(2);          // star replaces home
        QCOMPARE(s->chItem(2, 1).flags, QString("star"));
        s->toggleChItemStarMark(2);
        QCOMPARE(s->chItem(2, 1).flags, QString());

        // Two home marks written from outside: both are cleared, and a
        // channel that is not stored still clears them.
        fx.raw().exec("UPDATE memory SET flags='home'");
        s->setHomeChItem(7);
        QCOMPARE(fx.raw().rows("SELECT count(*) FROM memory WHERE flags='home'").value(0).value(0), QString("0"));

        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("M0008.*not found"));
        s->toggleChItemStarMark(8);
        QVERIFY(fx.raw().memoRow("memory", "M0008").isEmpty());
    }

    // Rows written by something else: short, long, non-numeric, out of range.
    void malformedRows_data()
    {
        QTest::addColumn<QString>("vfoa");
        QTest::addColumn<QString>("vfob");
        QTest::addColumn<int>("valid");
        QTest::newRow("well formed") << "14200000,2,3,0,0" << "7100000,0,3,0,0" << 1;
        // Fields past the fifth are ignored, so a longer row still reads, while one with fewer
        // than five makes the whole channel invalid.
        QTest::newRow("extra fields ignored") << "14200000,2,3,0,0,55,66" << "7100000,0,3,0,0" << 1;
        QTest::newRow("four fields") << "14200000,2,3,0" << "7100000,0,3,0,0" << 0;
        QTest::newRow("vfob short") << "14200000,2,3,0,0" << "7100000" << 0;
        QTest::newRow("empty") << "" << "" << 0;
        QTest::newRow("not a number") << "14200000,USB,3,0,0" << "7100000,0,3,0,0" << 0;
        QTest::newRow("empty field") << "14200000,,3,0,0" << "7100000,0,3,0,0" << 0;
        QTest::newRow("mode out of range") << "14200000,42,3,0,0" << "7100000,0,3,0,0" << 0;
        QTest::newRow("zero frequency") << "0,2,3,0,0" << "7100000,0,3,0,0" << 0;
        // The number is larger than a 32-bit integer can hold, so it must be rejected and not cut
        // down to some other frequency.
        QTest::newRow("huge frequency") << "99999999999,2,3,0,0" << "7100000,0,3,0,0" << 0;
    }
    void malformedRows()
    {
        QFETCH(QString, vfoa);
        QFETCH(QString, vfob);
        QFETCH(int, valid);
        StoreFixture& fx = m_shared.get();
        VParamAdmin* s = fx.store();
        // Starts from VFO mode whichever mode the shared store was left in, so the values set next
        // are the ones a failed recall must leave standing.
        s->setVfoMemoMode(0);
        setVfos(s, vfo(3600000, 0), vfo(3650000, 0));
        // REPLACE lets a row take the place of an M0006 that is already stored.
        QCOMPARE(fx.raw().exec("INSERT OR REPLACE INTO memory values(?,?,?,?,?)", {"M0006", vfoa, vfob, "odd", ""}),
                 QString());
        // The list goes by keys alone, so a row with unreadable fields still counts as a channel.
        // Its state shows up only in the item's valid field.
        QVERIFY(s->updateChList());
        const vparam_memo_t m = s->chItem(6, 1);
        QCOMPARE(m.valid, valid);
        if (valid)
            QCOMPARE(m.vfoa, vfo(14200000, 2));

        // Recalling it never tunes the VFOs to a half-read channel.
        QVERIFY(s->setVfoMemoMode(1));
        QCOMPARE(s->currentChKey(), QString("M0006"));
        QCOMPARE(vfoOf(s, "vfoa"), valid ? vfo(14200000, 2) : vfo(3600000, 0));
        QCOMPARE(vfoOf(s, "vfob"), valid ? vfo(7100000, 0) : vfo(3650000, 0));
    }

    void keysThatAreNotChannelsAreSkipped()
    {
        StoreFixture fx;
        VParamAdmin* s = fx.open();
        // These keys have letters in place of digits, no digits at all, or digits followed by a
        // letter. The whole part after the M has to be a number.
        for (const char* key : {"Mxyz", "M", "M12a"})
            fx.raw().exec("INSERT INTO memory values(?,?,?,?,?)", {key, "7100000,0,3,0,0", "7100000,0,3,0,0", "", ""});
        s->saveChItem(3, memo(vfo(7100000, 0), vfo(7100000, 0)));
        QCOMPARE(s->chList(), QStringList{"M0003"});
    }

    void textForms()
    {
        StoreFixture fx;
        VParamAdmin* s = fx.open();
        VParamAdmin::ItemMap a, b;
        a["freq"].value = 7100000;
        a["mode"].value = 0;
        b["freq"].value = 14200000;
        // Each map becomes a section with one line per entry it holds. Map b has no mode, so its
        // section has the frequency alone and no default is filled in.
        QCOMPARE(VParamAdmin::buildMemoContex(a, b, "tag text"),
                 QString("[vfoa]\nfreq=7100000\nmode=0\n[vfob]\nfreq=14200000\n[misc]\ntag=tag text\n"));
        VParamAdmin::ItemMap w;
        w["sqlthr"].value = 5;
        w["fftref"].value = -3;
        w["wfref"].value = 2;
        w["other"].value = 9;
        // With false, three known names are written in a fixed order and "other" is left out. With
        // true, every entry is written in key order, which moves "sqlthr" from first to third.
        QCOMPARE(VParamAdmin::toSqlTextFile(w, false), QString("sqlthr=5\nfftref=-3\nwfref=2\n"));
        QCOMPARE(VParamAdmin::toSqlTextFile(w, true), QString("fftref=-3\nother=9\nsqlthr=5\nwfref=2\n"));
        // No table "channel" is ever created, so the text form has nowhere to go.
        QVERIFY(!s->saveChannel(1, "x"));
    }
};

KR_TEST_MAIN_CORE(TestMemoryChannels)
#include "tst_memorychannels.moc"
