/*
 * Qt Test cases that drive the twin filters through VParamAdmin and check the copies it hands
 * back. Several modes share one family, so a pair selected or shifted in one mode shows up in the
 * others of that family. Calls count pairs and passbands from 0, while the wparam keys count them
 * from 1. familiesPerMode and loadFromItems work on the shared store; the slots run in declaration
 * order, so the former still finds the first pairs selected. The other tests build a StoreFixture
 * of their own, because they change selections and shifts. Load cases edit wparam while the store
 * is closed, and the next open() reads the texts.
 */
#include "functionthread.h"
#include "recordsfixture.h"

#include <QThread>

#include <atomic>

using namespace records;
using vnnamespace::vtwinfilter_fp_t;
using vnnamespace::vtwinfilter_t;

// Twin filters kept by the store: families per mode, selection, shifts,
// offsets, and their round trip through the wparam items and the database.
class TestStoreTwinFilters : public QObject
{
    Q_OBJECT

    SharedStore m_shared;

    // The UPDATE reports no error when no row matches, so the key has to exist already. QCOMPARE
    // returns only from this helper: after a failure the calling test is marked failed but still
    // runs on.
    static void setStoredText(StoreFixture& fx, const QString& key, const QString& text)
    {
        // Written into the database directly: a write-back would put the
        // filters' own texts into the items.
        QCOMPARE(fx.raw().exec("UPDATE wparam SET pv=? WHERE pname=?", {text, key}), QString());
    }

private slots:
    // The selected (first) pair of each mode's family on a fresh database.
    void familiesPerMode_data()
    {
        // Each row must stream its values in this order and with exactly these types. That is why
        // the rows write 150.f: a plain 150 or 150.0 would not match a float column and would stop
        // the test.
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("name");
        QTest::addColumn<float>("lo");
        QTest::addColumn<float>("hi");
        QTest::addColumn<float>("limitLo");
        QTest::addColumn<float>("limitHi");
        QTest::addColumn<bool>("enabled");
        // SSB pair 1 is built as 50..2950 and loaded from its item, 150|2850.
        QTest::newRow("LSB") << 0 << "SSB" << 150.f << 2850.f << -1200.f << 4200.f << true;
        QTest::newRow("LSB-DIG") << 1 << "SSB" << 150.f << 2850.f << -1200.f << 4200.f << true;
        QTest::newRow("USB") << 2 << "SSB" << 150.f << 2850.f << -1200.f << 4200.f << true;
        QTest::newRow("USB-DIG") << 3 << "SSB" << 150.f << 2850.f << -1200.f << 4200.f << true;
        QTest::newRow("CW") << 4 << "CW" << -250.f << 250.f << -500.f << 500.f << true;
        QTest::newRow("CWR") << 5 << "CW" << -250.f << 250.f << -500.f << 500.f << true;
        QTest::newRow("AM") << 6 << "AM" << -7500.f << 7500.f << -10000.f << 10000.f << true;
        QTest::newRow("SAM") << 7 << "AM" << -7500.f << 7500.f << -10000.f << 10000.f << true;
        // The NFM and WFM rows expect enabled to be false; these are the same families that
        // shiftWithinLimits expects to ignore a shift.
        QTest::newRow("NFM") << 8 << "NFM" << -7500.f << 7500.f << -10000.f << 10000.f << false;
        QTest::newRow("WFM") << 9 << "WFM" << -8000.f << 8000.f << -10000.f << 10000.f << false;
        // A mode number outside the named ones, too high or negative, falls back to the WFM filter
        // instead of failing.
        QTest::newRow("mode 12") << 12 << "WFM" << -8000.f << 8000.f << -10000.f << 10000.f << false;
        QTest::newRow("mode -1") << -1 << "WFM" << -8000.f << 8000.f << -10000.f << 10000.f << false;
    }
    void familiesPerMode()
    {
        QFETCH(int, mode);
        QFETCH(QString, name);
        QFETCH(float, lo);
        QFETCH(float, hi);
        QFETCH(float, limitLo);
        QFETCH(float, limitHi);
        QFETCH(bool, enabled);
        VParamAdmin* s = m_shared.get().store();
        s->setMode(mode);
        // With the mode just made current and the first pair selected, the three ways of asking
        // must give the same filter.
        for (const vtwinfilter_t& f : {s->twinFilter(), s->twinFilter(mode), s->filterGroup(mode)}) {
            QCOMPARE(f.name, name);
            QCOMPARE(f.passband[0], vtwinfilter_fp_t(lo, hi));
            QCOMPARE(f.passband[1], vtwinfilter_fp_t(lo, hi));
            QCOMPARE(f.limits, vtwinfilter_fp_t(limitLo, limitHi));
            QCOMPARE(f.enabled, enabled);
            QCOMPARE(f.editIndex, 0);
        }
        QCOMPARE(s->twinFilterGroupIndex(), 0);
    }

    // Checks the second and third pair of the four families that have a choice. Limits belong to
    // the pair and not to the family: CW allows -250..250 for its second pair but -1200..1200 for
    // its third.
    void pairsOfEachFamily()
    {
        StoreFixture fx;
        VParamAdmin* s = fx.open();
        struct Pair
        {
            int mode;
            int index;
            vtwinfilter_fp_t pb;
            vtwinfilter_fp_t limits;
        };
        const Pair pairs[] = {
            {2, 1, {300, 2700}, {-1200, 4200}},  {2, 2, {600, 2400}, {-1200, 4200}},
            {4, 1, {-125, 125}, {-250, 250}},    {4, 2, {-600, 600}, {-1200, 1200}},
            {6, 1, {-6000, 6000}, {-10000, 10000}}, {6, 2, {-4500, 4500}, {-10000, 10000}},
            {8, 1, {-5000, 5000}, {-10000, 10000}}, {8, 2, {-3500, 3500}, {-10000, 10000}},
        };
        for (const Pair& p : pairs) {
            s->setMode(p.mode);
            // The setter returns the index it kept, so an equal value shows that the request was
            // not limited.
            QCOMPARE(s->setTwinFilterGroupIndex(p.index), p.index);
            const vtwinfilter_t f = s->twinFilter();
            QCOMPARE(f.passband[0], p.pb);
            QCOMPARE(f.passband[1], p.pb);
            QCOMPARE(f.limits, p.limits);
            // The centre is the middle of the limits, not of the passband. For SSB that is (-1200
            // + 4200) / 2 = 1500; for the other families here it is 0.
            QCOMPARE(f.centre, (p.limits.lo + p.limits.hi) / 2);
        }
    }

    // Stepping wraps round at both ends, while setting an index directly limits it to the valid
    // range.
    void selectAndStep()
    {
        StoreFixture fx;
        VParamAdmin* s = fx.open();
        s->setMode(2);
        QCOMPARE(s->setTwinFilterGroupIndex(2), 2);
        // With three pairs, one step up from 2 lands on 0, and one step down from 0 lands on 2
        // again.
        QCOMPARE(s->modifyTwinFilterGroup(+1), 0);
        QCOMPARE(s->modifyTwinFilterGroup(-1), 2);
        QCOMPARE(s->modifyTwinFilterGroup(-1), 1);
        // No wrapping here: 7 is cut to the last index, 2, and -3 is raised to 0.
        QCOMPARE(s->setTwinFilterGroupIndex(7), 2);
        QCOMPARE(s->setTwinFilterGroupIndex(-3), 0);

        // Each family keeps its own selection.
        QCOMPARE(s->setTwinFilterGroupIndex(1), 1);
        s->setMode(4);
        QCOMPARE(s->twinFilterGroupIndex(), 0);
        QCOMPARE(s->modifyTwinFilterGroup(+1), 1);
        // Mode 0 shares the SSB family with mode 2, so it shows the index 1 chosen there,
        // untouched by the CW step in between.
        s->setMode(0);
        QCOMPARE(s->twinFilterGroupIndex(), 1);
        // filterGroup() answers for the mode it is given: the current mode is 0, yet mode 5 yields
        // the CW pair that was selected through mode 4.
        QCOMPARE(s->filterGroup(5).passband[0], vtwinfilter_fp_t(-125, 125));

        // WFM has one pair and no selection.
        s->setMode(9);
        QCOMPARE(s->twinFilterGroupIndex(), 0);
        QCOMPARE(s->setTwinFilterGroupIndex(2), 0);
        QCOMPARE(s->modifyTwinFilterGroup(+1), 0);
        QCOMPARE(s->twinFilter().name, QString("WFM"));
    }

    void shiftWithinLimits()
    {
        StoreFixture fx;
        VParamAdmin* s = fx.open();
        s->setMode(4);   // CW pair 1: -250..250 within -500..500
        // Each call moves both edges by 10, so 25 calls turn -250..250 into 0..500, exactly at the
        // upper limit, which is still allowed.
        for (int i = 0; i < 25; ++i)
            s->modifyTwinFilter(1.0f);
        QCOMPARE(s->twinFilter().passband[0], vtwinfilter_fp_t(0, 500));
        // A step that would cross the limit is dropped whole. Moving only the lower edge or
        // cutting off the upper one would change the width.
        s->modifyTwinFilter(3.5f);   // the 26th would cross the limit
        QCOMPARE(s->twinFilter().passband[0], vtwinfilter_fp_t(0, 500));
        QCOMPARE(s->twinFilter().passband[1], vtwinfilter_fp_t(-250, 250));
        // Zero and NaN give no direction, so the passband has to stay where it is.
        s->modifyTwinFilter(0.0f);
        s->modifyTwinFilter(std::numeric_limits<float>::quiet_NaN());
        QCOMPARE(s->twinFilter().passband[0], vtwinfilter_fp_t(0, 500));

        // Passband 2 is edited after the index is switched; "tfi" follows.
        const vtwinfilter_t f = s->setTwinFilterIndex(1);
        QCOMPARE(f.editIndex, 1);
        QCOMPARE(s->twinFilterIndex(), 1);
        s->modifyTwinFilter(-1.0f);
        QCOMPARE(s->twinFilter().passband[1], vtwinfilter_fp_t(-260, 240));
        QCOMPARE(s->twinFilter().passband[0], vtwinfilter_fp_t(0, 500));
        QCOMPARE(s->setTwinFilterIndex(5).editIndex, 1);   // limited to 0..1
        QCOMPARE(s->setTwinFilterIndex(-2).editIndex, 0);
        QCOMPARE(s->twinFilterIndex(), 0);

        // The filter editor's default key puts the built passbands back.
        const vtwinfilter_t reset = s->resetTwinFilter();
        // One reset restores both passbands, although only the first is selected for editing:
        // 0..500 and -260..240 both return to -250..250. The first is checked in the returned
        // copy, the second in the store.
        QCOMPARE(reset.passband[0], vtwinfilter_fp_t(-250, 250));
        QCOMPARE(s->twinFilter().passband[1], vtwinfilter_fp_t(-250, 250));

        // NFM and WFM pairs never move.
        for (int mode : {8, 9}) {
            s->setMode(mode);
            const vtwinfilter_t before = s->twinFilter();
            s->modifyTwinFilter(1.0f);
            QCOMPARE(s->twinFilter().passband[0], before.passband[0]);
        }
    }

    // An offset is set by mode but held for the whole family: given for mode 4, it must appear in
    // mode 5 on each of the three pairs, and SSB must keep 0.
    void offsetPerFamily()
    {
        StoreFixture fx;
        VParamAdmin* s = fx.open();
        s->setTwinFilterGroupOffset(4, -200.0f);
        for (int i = 0; i < 3; ++i) {
            s->setMode(5);
            s->setTwinFilterGroupIndex(i);
            QCOMPARE(s->twinFilter().offset, -200.0f);
            QCOMPARE(s->twinFilter().centerFreqency(), QString("-200"));
        }
        QCOMPARE(s->filterGroup(2).offset, 0.0f);
        // These modes resolve to WFM, which takes no offset. NFM is checked too, so that the value
        // does not end up in a neighbouring family.
        for (int mode : {9, 12, -1})
            s->setTwinFilterGroupOffset(mode, 300.0f);
        QCOMPARE(s->filterGroup(9).offset, 0.0f);
        QCOMPARE(s->filterGroup(8).offset, 0.0f);
        // The current family is CW with an offset of -200, yet the conversion returns the passband
        // unchanged.
        QCOMPARE(s->logicFpToRealFp(vtwinfilter_fp_t(-125, 125)), vtwinfilter_fp_t(-125, 125));
    }

    // Selection and shifts reach the items at write-back and come back
    // after the store is closed and reopened.
    void roundTripThroughStore()
    {
        StoreFixture fx;
        VParamAdmin* s = fx.open();
        s->setMode(4);
        s->setTwinFilterGroupIndex(1);      // CW -125..125 within -250..250
        // Two steps up move -125..125 to -105..145, still inside this pair's limits of -250..250.
        s->modifyTwinFilter(1.0f);
        s->modifyTwinFilter(1.0f);
        s->setMode(2);
        s->setTwinFilterGroupIndex(2);      // SSB 600..2400
        s->setTwinFilterIndex(1);
        // Five steps down on the second passband move 600..2400 to 550..2350; the first stays at
        // 600..2400.
        for (int i = 0; i < 5; ++i)
            s->modifyTwinFilter(-1.0f);
        s->setMode(8);
        s->setTwinFilterGroupIndex(1);
        QVERIFY(s->syncDatabase());
        // The selection is stored counting from 0, so 1 means the second pair. In the text keys
        // the first number is the pair and the second the passband, so text_cwflt_2_1 is pair
        // index 1, passband index 0.
        QCOMPARE(s->paramItem("wparam", "fltgrp_cw").value.toInt(), 1);
        QCOMPARE(s->paramItem("wparam", "text_cwflt_2_1").value.toString(), QString("-105|145"));
        QCOMPARE(s->paramItem("wparam", "text_cwflt_2_2").value.toString(), QString("-125|125"));
        QCOMPARE(s->paramItem("wparam", "text_ssbflt_3_2").value.toString(), QString("550|2350"));
        // The untouched first SSB pair is written as it was loaded, 150|2850, and not as it was
        // built, 50|2950.
        QCOMPARE(s->paramItem("wparam", "text_ssbflt_1_1").value.toString(), QString("150|2850"));
        fx.close();

        s = fx.open();
        s->setMode(4);
        QCOMPARE(s->twinFilterGroupIndex(), 1);
        QCOMPARE(s->twinFilter().passband[0], vtwinfilter_fp_t(-105, 145));
        // Mode 3 reads back what was set in mode 2, so the reloaded state belongs to the family
        // too.
        s->setMode(3);
        QCOMPARE(s->twinFilterGroupIndex(), 2);
        QCOMPARE(s->twinFilter().passband[0], vtwinfilter_fp_t(600, 2400));
        QCOMPARE(s->twinFilter().passband[1], vtwinfilter_fp_t(550, 2350));
        s->setMode(8);
        QCOMPARE(s->twinFilterGroupIndex(), 1);
        QCOMPARE(fx.raw().rows("SELECT pv FROM wparam WHERE pname='text_ssbflt_3_2'").value(0).value(0),
                 QString("550|2350"));
    }

    // Stored passbands as the load takes or refuses them.
    void loadFromItems_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("pair");
        QTest::addColumn<int>("filter");
        QTest::addColumn<float>("lo");
        QTest::addColumn<float>("hi");
        QTest::addColumn<QString>("message");
        // CW and AM texts may shift a passband but not change its width: -300|200 is 500 wide like
        // the built -250..250 and is taken, while -300|300 is 600 wide and leaves the built value.
        QTest::newRow("cw shifted, same width") << "text_cwflt_1_1" << "-300|200" << 4 << 0 << 0 << -300.f << 200.f
                                                 << "";
        QTest::newRow("cw other width") << "text_cwflt_1_1" << "-300|300" << 4 << 0 << 0 << -250.f << 250.f
                                         << "Invalid Filter Bandwidth!";
        QTest::newRow("cw not numbers") << "text_cwflt_2_2" << "abc" << 4 << 1 << 1 << -125.f << 125.f
                                         << "Invalid Filter Parameters!";
        QTest::newRow("cw three parts") << "text_cwflt_3_1" << "1|2|3" << 4 << 2 << 0 << -600.f << 600.f
                                         << "Invalid Filter Parameters!";
        // The width of 500 is right here, so it is the limits of -500..500 that refuse this text.
        QTest::newRow("cw beyond limits") << "text_cwflt_1_2" << "5000|5500" << 4 << 0 << 1 << -250.f << 250.f
                                           << "Invalid Filter Parameters!";
        QTest::newRow("am shifted") << "text_amflt_3_2" << "-4000|5000" << 6 << 2 << 1 << -4000.f << 5000.f << "";
        QTest::newRow("am other width") << "text_amflt_1_1" << "-100|100" << 6 << 0 << 0 << -7500.f << 7500.f
                                         << "Invalid Filter Bandwidth!";
        QTest::newRow("ssb any width") << "text_ssbflt_1_1" << "100|3000" << 2 << 0 << 0 << 100.f << 3000.f << "";
        // Unreadable SSB text leaves the built 50..2950, not the item's default of 150|2850, and
        // no message is expected.
        QTest::newRow("ssb not numbers") << "text_ssbflt_1_1" << "wide" << 2 << 0 << 0 << 50.f << 2950.f << "";
        QTest::newRow("ssb reversed") << "text_ssbflt_2_1" << "2700|300" << 2 << 1 << 0 << 300.f << 2700.f
                                       << "Invalid Filter Parameters!";
        QTest::newRow("ssb beyond limits") << "text_ssbflt_2_2" << "300|9000" << 2 << 1 << 1 << 300.f << 2700.f
                                            << "Invalid Filter Parameters!";
        // NFM accepts a different width: 4000 here against the built 15000.
        QTest::newRow("nfm narrower") << "text_nfmflt_1_2" << "-2000|2000" << 8 << 0 << 1 << -2000.f << 2000.f
                                       << "";
    }
    void loadFromItems()
    {
        QFETCH(QString, key);
        QFETCH(QString, text);
        QFETCH(int, mode);
        QFETCH(int, pair);
        QFETCH(int, filter);
        QFETCH(float, lo);
        QFETCH(float, hi);
        QFETCH(QString, message);
        StoreFixture& fx = m_shared.get();
        fx.close();
        // Every passband text back to its default, then this row's text.
        QCOMPARE(fx.raw().exec("UPDATE wparam SET pv=pdef WHERE pname LIKE 'text_%flt_%'"), QString());
        setStoredText(fx, key, text);
        // The load inside open() prints the message, so it has to be announced beforehand. If it
        // does not come, the test fails; the pattern also requires the item's key after the text.
        if (!message.isEmpty())
            QTest::ignoreMessage(QtDebugMsg, QRegularExpression("\\[DEBUG\\] " + QRegularExpression::escape(message)
                                                                + ".*" + key));
        VParamAdmin* s = fx.open();
        // Mode and pair are set explicitly, so a row does not depend on the selection left by the
        // row before it.
        s->setMode(mode);
        s->setTwinFilterGroupIndex(pair);
        QCOMPARE(s->twinFilter().passband[filter], vtwinfilter_fp_t(lo, hi));
        // The other passband must be unaffected by this row's text. It normally equals its built
        // value; only the first SSB pair, built from 50, holds the 150..2850 loaded from its
        // default text.
        QCOMPARE(s->twinFilter().passband[1 - filter], s->twinFilter().initialPassband[1 - filter].lo == 50
                     ? vtwinfilter_fp_t(150, 2850) : s->twinFilter().initialPassband[1 - filter]);
    }

    // A stored index out of range is not limited as in setTwinFilterGroupIndex(): 7 loads as 0,
    // not as 2. The valid SSB value shows that one bad item does not spoil the others.
    void selectionOutOfRangeIsRefused()
    {
        StoreFixture fx;
        fx.open();
        fx.close();
        setStoredText(fx, "fltgrp_am", "7");
        setStoredText(fx, "fltgrp_ssb", "2");
        VParamAdmin* s = fx.open();
        s->setMode(6);
        QCOMPARE(s->twinFilterGroupIndex(), 0);
        s->setMode(0);
        QCOMPARE(s->twinFilterGroupIndex(), 2);
    }

    // Copies handed out stay as they were; changes go through the store only.
    void settersRaceReaders()
    {
        StoreFixture fx;
        VParamAdmin* s = fx.open();
        s->setMode(2);
        std::atomic<bool> stop{false};
        std::atomic<int> bad{0};
        QThread* reader = krtest::functionThread([&] {
            while (!stop) {
                const vtwinfilter_t f = s->twinFilter();
                const float width = f.passband[0].hi - f.passband[0].lo;
                // The three SSB pairs are 2700, 2400 and 1800 wide and shifts keep the width, so
                // the bounds leave a margin of 1 on either side.
                if (f.name != QLatin1String("SSB") || width < 1799 || width > 2701)
                    ++bad;
            }
        });
        reader->start();
        for (int round = 0; round < 200; ++round) {
            s->setTwinFilterGroupIndex(round % 3);
            // Each pair comes up every third round with alternating parity, so its shifts cancel
            // out. Pair 0 goes down in round 0 and up in round 3, and no pair drifts towards its
            // limits.
            s->modifyTwinFilter(round % 2 ? 1.0f : -1.0f);
            s->modifyTwinFilterGroup(1);
        }
        stop = true;
        // The thread uses stop, bad and s by reference, and a QThread must not be deleted while it
        // runs, so it has to finish before the delete and before these locals go away.
        reader->wait();
        delete reader;
        QCOMPARE(bad.load(), 0);
    }
};

KR_TEST_MAIN_CORE(TestStoreTwinFilters)
#include "tst_storetwinfilters.moc"
