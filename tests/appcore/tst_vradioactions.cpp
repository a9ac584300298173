// The store operations both main windows run for the front panel and the
// hand microphone, and the tuner cycle, on a store of their own and without
// a window.
#include "krtest.h"
#include "vatucycle.h"
#include "vparamadmin.h"
#include "vradioactions.h"

#include <QTimer>

#include <functional>
#include <memory>

namespace {

// The store group holding the items these tests set, such as bllevel and chnum.
const QString W = QStringLiteral("wparam");

// Hooks that record their calls and answer "done" from a flag.
struct TunerBoard
{
    // The order matters as well as the content: tunerCycle() compares the whole list.
    QStringList calls;
    bool refuse = false;
    bool done = false;
    // The lambdas hold a pointer to this board, so it must stay where it is for as long as the
    // cycle can call them. Polls of done are not recorded, since their number depends on how long
    // the cycle waits.
    VAtuCycle::Hooks hooks()
    {
        VAtuCycle::Hooks h;
        h.start = [this] { calls << "start"; return !refuse; };
        h.done = [this] { return done; };
        h.finished = [this] { calls << "finished"; };
        h.timedOut = [this] { calls << "timedOut"; };
        h.ended = [this] { calls << "ended"; };
        return h;
    }
};

} // namespace

class TestVRadioActions : public QObject
{
    Q_OBJECT
private slots:
    // A whole number up to and including maxWholeMhz is read as MHz, and a larger one as Hz: with
    // a limit of 99, "99" gives 99000000 and "100" gives 100. An entry with a fraction is MHz.
    // Text that gives no usable frequency yields 0.
    void freqEntry_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("maxWholeMhz");
        QTest::addColumn<qulonglong>("hz");
        QTest::newRow("14.2 MHz, rounded not truncated") << "14.2" << 99 << 14200000ULL;
        QTest::newRow("7.074 MHz") << "7.074" << 99 << 7074000ULL;
        QTest::newRow("Hz") << "14200000" << 99 << 14200000ULL;
        QTest::newRow("99 is MHz") << "99" << 99 << 99000000ULL;
        QTest::newRow("100 is Hz below the newer limit") << "100" << 99 << 100ULL;
        QTest::newRow("0.5 MHz") << "0.5" << 99 << 500000ULL;
        QTest::newRow("1004 whole MHz on the newer radio") << "1004" << 1004 << 1004000000ULL;
        QTest::newRow("1005 Hz on the newer radio") << "1005" << 1004 << 1005ULL;
        QTest::newRow("1.9 MHz") << "1.9" << 1004 << 1900000ULL;
        QTest::newRow("empty") << "" << 99 << 0ULL;
        QTest::newRow("not a number") << "abc" << 99 << 0ULL;
        QTest::newRow("negative") << "-7" << 99 << 0ULL;
        // This parses as a number but fits no 64-bit integer, so it must be turned down before the
        // conversion.
        QTest::newRow("too large for any radio") << "1e30" << 99 << 0ULL;
    }
    void freqEntry()
    {
        QFETCH(QString, text);
        QFETCH(int, maxWholeMhz);
        QFETCH(qulonglong, hz);
        QCOMPARE(qulonglong(vradioactions::freqEntryHz(text, maxWholeMhz)), hz);
    }

    // Presses from the lowest level: the levels seen, and the last pop-up.
    void backlightCycle_data()
    {
        QTest::addColumn<bool>("externalPower");
        QTest::addColumn<bool>("halved");
        QTest::newRow("external power: up to the maximum") << true << false;
        QTest::newRow("battery: up to half of it") << false << true;
    }
    void backlightCycle()
    {
        QFETCH(bool, externalPower);
        QFETCH(bool, halved);
        // The range comes from the store's own item, so the test holds for whatever limits the
        // table gives.
        const vnnamespace::vparam_item_t item = m_store->paramItem(W, QStringLiteral("bllevel"));
        const int min = item.min.toInt();
        // Integer division rounds the battery's limit down: a maximum of 9 would give 4.
        const int limit = halved ? item.max.toInt() / 2 : item.max.toInt();
        // With this the loop below makes at least two presses, so `last` is set before it is read.
        QVERIFY(limit > min);
        m_store->setParamItem(W, QStringLiteral("bllevel"), min);
        QList<int> seen;
        vradioactions::backlight_step_t last;
        // One press for each level above the lowest and one more to wrap: from 1 with a limit of
        // 5, five presses give 2, 3, 4, 5, 1.
        for (int i = 0; i < limit - min + 1; ++i) {
            last = vradioactions::stepBacklight(*m_store, externalPower);
            // The level returned for the pop-up and the one in the store must agree after every
            // press.
            QCOMPARE(m_store->paramItem(W, QStringLiteral("bllevel")).value.toInt(), last.level);
            seen << last.level;
        }
        QList<int> expected;
        for (int v = min + 1; v <= limit; ++v)
            expected << v;
        expected << min;   // past the limit: back to the lowest level
        QCOMPARE(seen, expected);
        QCOMPARE(last.text(), QStringLiteral("BACK LIGHT: %1/%2").arg(min).arg(limit));

        // A level above a battery's limit (set on external power) wraps too.
        m_store->setParamItem(W, QStringLiteral("bllevel"), limit);
        QCOMPARE(vradioactions::stepBacklight(*m_store, externalPower).level, min);
    }

    // The first save expects OK, so channel 7 has to be free when the test begins.
    void saveVfoNeverOverwrites()
    {
        m_store->setParamItem(W, QStringLiteral("chnum"), 7);
        m_store->setVfoFront(QStringLiteral("freq"), 7074000);
        QCOMPARE(vradioactions::saveVFO(*m_store), QStringLiteral("SAVE VFO TO CH7 OK"));
        vparam_memo_t memo = m_store->chItem(7, 1);
        QVERIFY(memo.valid);
        QCOMPARE(memo.vfoa.freq, 7074000);
        QVERIFY(memo.chtag.isEmpty());

        // A different frequency makes an overwrite visible: the channel must still hold 7074000
        // after the second save.
        m_store->setVfoFront(QStringLiteral("freq"), 14200000);
        QCOMPARE(vradioactions::saveVFO(*m_store), QStringLiteral("CH7 ALREADY EXISTED"));
        QCOMPARE(m_store->chItem(7, 1).vfoa.freq, 7074000);
    }

    void switchVmBetweenVfoAndMemory()
    {
        // The empty-memory message needs every channel gone, so the test clears them itself rather
        // than rely on what the store was loaded with.
        for (int ch = 0; ch < 200; ++ch)
            m_store->eraseChItem(ch);
        m_store->updateChList();
        m_store->setVfoMemoMode(0);
        QCOMPARE(vradioactions::switchVM(*m_store), QStringLiteral("CHANNEL MEMORY IS EMPTY"));

        // With a channel stored: to memory mode and back, nothing to say.
        m_store->setVfoMemoMode(0);
        m_store->setParamItem(W, QStringLiteral("chnum"), 4);
        vradioactions::saveVFO(*m_store);
        QCOMPARE(vradioactions::switchVM(*m_store), QString());
        QCOMPARE(m_store->vm(), 1);
        QCOMPARE(vradioactions::switchVM(*m_store), QString());
        QCOMPARE(m_store->vm(), 0);
    }

    // The cycle stepped tick by tick: calls of the hooks and the timer.
    void tunerCycle_data()
    {
        QTest::addColumn<bool>("finishTick");
        QTest::addColumn<bool>("refuse");
        QTest::addColumn<int>("doneAfter");   // ticks of waiting; -1 never
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<int>("ticksToEnd");  // ticks until the timer is gone
        QTest::newRow("done, ends at once") << false << false << 3 << QStringList{"start", "finished", "ended"} << 5;
        QTest::newRow("done, ends a tick later") << true << false << 3 << QStringList{"start", "finished", "ended"}
                                                 << 6;
        QTest::newRow("refused") << true << true << -1 << QStringList{"start", "ended"} << 2;
        QTest::newRow("silent tuner: the limit ends it") << false << false << -1
                                                         << QStringList{"start", "timedOut", "ended"} << 1 + 10;
    }
    void tunerCycle()
    {
        QFETCH(bool, finishTick);
        QFETCH(bool, refuse);
        QFETCH(int, doneAfter);
        QFETCH(QStringList, calls);
        QFETCH(int, ticksToEnd);
        QObject owner;
        VAtuCycle cycle(&owner, finishTick);
        cycle.limitTicks = 10;   // the 60 s limit, shortened
        TunerBoard board;
        board.refuse = refuse;
        cycle.setHooks(board.hooks());
        QVERIFY(cycle.begin());
        QVERIFY(cycle.running());
        QVERIFY(!cycle.begin());   // one cycle at a time
        int ticks = 0;
        // The cap turns a cycle that never ends into a failed comparison of ticks instead of a
        // hang. No events are processed in this loop, so the cycle's own timer cannot add ticks to
        // the count.
        while (cycle.running() && ticks < 1000) {
            // With doneAfter 3 the flag is first true when ticks is 4, which is the fifth call of
            // tick().
            board.done = doneAfter >= 0 && ticks > doneAfter;
            cycle.tick();
            ++ticks;
        }
        QCOMPARE(ticks, ticksToEnd);
        QCOMPARE(board.calls, calls);
        // The cycle has to be back in its first state, or the begin() below would not start
        // afresh.
        QCOMPARE(cycle.state, int(VAtuCycle::Start));
        // A new cycle may start.
        QVERIFY(cycle.begin());
    }

    // Left to its own timer, a cycle whose board never answers still ends.
    void silentTunerEndsOnItsTimer()
    {
        // Declared before the cycle, so it is destroyed after it.
        QObject owner;
        VAtuCycle cycle(&owner, false);
        cycle.limitTicks = 2;
        TunerBoard board;
        cycle.setHooks(board.hooks());
        QVERIFY(cycle.begin());
        // The timer fires only while events are processed, so the condition runs them itself on
        // each check.
        QVERIFY(krtest::waitFor([&] { QCoreApplication::processEvents(); return !cycle.running(); }, 30000));
        // The outer parentheses keep the macro from splitting the list at its commas.
        QCOMPARE(board.calls, (QStringList{"start", "timedOut", "ended"}));
    }

    // Qt Test calls this before every test function and every data row, and cleanup() after each,
    // so no store object is shared between rows.
    void init()
    {
        m_store.reset(new VParamAdmin);
    }
    void cleanup()
    {
        m_store.reset();
    }

private:
    std::unique_ptr<VParamAdmin> m_store;
};

KR_TEST_MAIN_CORE(TestVRadioActions)
#include "tst_vradioactions.moc"
