/*
 * Drives the display tick against a simulated board and records what each tick would have put on
 * the label, the main meter and the scope. Reports and link states come from the two worker
 * threads through queued slots into m_state; the timer in the GUI thread takes them from there and
 * mirrors the store to the parameter link. The cases change the simulator or the store and then
 * poll the records, so the event loop has to run while they wait. Links, store and records are set
 * up once and shared by the cases.
 */
#include "basecomm.h"
#include "basecommiic.h"
#include "krtest.h"
#include "simharness.h"
#include "vbandscope.h"
#include "vbasebandstate.h"
#include "vparamadmin.h"
#include "vparammirror.h"

#include <QApplication>
#include <QResizeEvent>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <memory>

// The display tick's report, warning and mirroring steps against the
// simulated board: both links in their threads, a 30 ms tick in the GUI
// thread driving a band scope, as the main window wires them.
class TestDisplayTickSim : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void reportsDriveMetersLabelAndScope();
    void warningsFollowStatusBitsAndBlink_data();
    void warningsFollowStatusBitsAndBlink();
    void storeChangeFromAnotherThreadArrivesDecoded();
    void linkDropShowsDisconnectedAndReconnectPostsAll();

private:
    void tick();
    bool sawText(const QString& text) const { return m_texts.contains(text); }

    SimHarness m_sim;
    QThread m_reportThread;
    QThread m_paramThread;
    // Both links are created without a parent, because Qt refuses to move an object with a parent
    // to another thread. They are deleted when their threads finish, so the pointers are dead
    // after cleanupTestCase().
    BaseComm* m_report = nullptr;
    BaseCommIIC* m_param = nullptr;
    std::unique_ptr<VParamAdmin> m_store;
    std::unique_ptr<VParamMirror> m_mirror;
    std::unique_ptr<VBasebandState> m_state;
    std::unique_ptr<VBandScope> m_scope;
    QTimer m_timer;

    // What the window's widgets would show.
    qint32 m_tx = 0;
    int m_mainMeter = 0;
    QString m_labelText;
    QString m_labelStyle;
    QStringList m_texts;          // every text the label was given
    int m_feeds = 0;
    int m_reportsUsed = 0;
    QList<int> m_postsPerStep;
    QList<qint32> m_states;
};

void TestDisplayTickSim::initTestCase()
{
    qRegisterMetaType<basecomm_pack>("basecomm_pack");
    QVERIFY(m_sim.start());

    m_store.reset(new VParamAdmin);
    m_mirror.reset(new VParamMirror);
    m_state.reset(new VBasebandState(m_store.get(), m_mirror.get()));
    m_scope.reset(new VBandScope);
    m_scope->resize(600, 250);
    // The scope is not shown, and Qt holds back the resize event of a hidden widget until it is
    // shown. Sent by hand, the event lets the scope react to its size now.
    QResizeEvent ev(QSize(600, 250), QSize());
    QCoreApplication::sendEvent(m_scope.get(), &ev);

    m_report = new BaseComm;
    m_report->moveToThread(&m_reportThread);
    connect(&m_reportThread, &QThread::started, m_report, &BaseComm::start);
    connect(&m_reportThread, &QThread::finished, m_report, &QObject::deleteLater);
    // With this object as context and a queued connection, the lambda runs in the GUI thread, like
    // tick(), so m_state needs no lock between the two.
    connect(m_report, &BaseComm::sig_slaveReport, this,
            [this](const basecomm_pack& r) { m_state->takeReport(r, 384000); }, Qt::QueuedConnection);

    m_param = new BaseCommIIC(nullptr, QStringLiteral("/dev/i2c-0"), 0x72);
    m_param->moveToThread(&m_paramThread);
    connect(&m_paramThread, &QThread::started, m_param, &BaseCommIIC::start);
    connect(&m_paramThread, &QThread::finished, m_param, &QObject::deleteLater);
    connect(m_param, &BaseCommIIC::sig_basebandStateChanged, this, [this](qint32 state) {
        m_states << state;
        m_state->setBasebandState(state);
    }, Qt::QueuedConnection);
    // Direct, as the window's post: appends to the link's queue at once.
    connect(m_mirror.get(), &VParamMirror::sig_postParamItem, m_param, &BaseCommIIC::slot_recieveParamItem,
            Qt::DirectConnection);

    // Both threads start after the connections are made, otherwise started() or an early signal
    // could pass with nobody listening.
    m_reportThread.start();
    m_paramThread.start();
    connect(&m_timer, &QTimer::timeout, this, &TestDisplayTickSim::tick);
    m_timer.start(30);
}

void TestDisplayTickSim::cleanupTestCase()
{
    // The timer goes first because tick() posts straight into m_param, which is deleted once its
    // thread finishes. Each link is told to stop before its event loop is asked to quit, and the
    // simulator stays up until both threads are joined.
    m_timer.stop();
    m_report->stop();
    m_reportThread.quit();
    QVERIFY(m_reportThread.wait(10000));
    m_param->stop();
    m_paramThread.quit();
    QVERIFY(m_paramThread.wait(10000));
    m_sim.stop();
}

void TestDisplayTickSim::init()
{
    // Counters, states and posts are kept from case to case, so a case that needs news compares
    // with a value it noted before.
    m_texts.clear();
}

void TestDisplayTickSim::tick()
{
    // The warning step comes before the report step: when both give a text in one tick, the
    // report's is the one left in m_labelText, while m_texts keeps both.
    const VBasebandState::warning_step_t w = m_state->warningStep();
    if (w.styleChanged)
        m_labelStyle = w.styleSheet;
    if (w.textChanged) {
        m_labelText = w.text;
        m_texts << w.text;
    }
    m_state->updateTxState(m_tx);
    const VBasebandState::report_step_t r = m_state->useReport(m_tx, 100, 0, true);
    if (r.used) {
        ++m_reportsUsed;
        m_mainMeter = r.mainMeter;
        if (r.setInfoText) {
            m_labelText = r.infoText;
            m_texts << r.infoText;
        }
        if (r.feedScope) {
            m_scope->setSamples(m_state->scopeLine);
            m_scope->update();
            ++m_feeds;
        }
    }
    m_postsPerStep << m_mirror->mirror(*m_store);
}

void TestDisplayTickSim::reportsDriveMetersLabelAndScope()
{
    m_store->setParamItem("wparam", "show_rx_dbm", 1);
    QVERIFY(krtest::waitFor([this] { return m_feeds >= 5; }));
    // The simulator's S-meter byte comes back as the label's level text and
    // the needle's position.
    const float level = m_state->rptLevel;
    QVERIFY(level < 0.0f);
    QVERIFY(krtest::waitFor([&] { return sawText(VBasebandState::levelText(m_state->rptLevel)); }));
    // Between a tick and the next report the copy and what was shown agree.
    QVERIFY(krtest::waitFor([this] {
        return !m_state->reportWaiting() && m_mainMeter == VBasebandState::rxMeterValue(m_state->rptLevel, 100)
            && float(m_store->smeterDbm) == m_state->rptLevel;
    }));

    // The band scope comes to hold the simulator's spectrum: carriers over
    // noise. The trace builds up over the ticks, so a loaded machine takes
    // longer to show them.
    const QVector<float>& s = m_scope->samples;
    QString range;
    const bool carriers = krtest::waitFor([&] {
        // minmax_element() on an empty trace returns end iterators, which must not be
        // dereferenced.
        if (s.isEmpty())
            return false;
        const auto mm = std::minmax_element(s.begin(), s.end());
        range = QString("%1 .. %2").arg(*mm.first).arg(*mm.second);
        // A floor of -110 with a peak at -80 gives 30 and passes; noise that stays within 20 does
        // not.
        return *mm.second - *mm.first > 20.0f;
    }, 60000);
    QVERIFY2(carriers, qPrintable(range));
    QCOMPARE(m_state->civScopeLine.size(), 475);
}

void TestDisplayTickSim::warningsFollowStatusBitsAndBlink_data()
{
    QTest::addColumn<int>("bit");
    QTest::addColumn<QString>("text");
    QTest::newRow("dc in") << 14 << "DCIN TOO LOW!\n";
    QTest::newRow("no battery") << 5 << "BATTERY NOT FOUND!\n";
    QTest::newRow("battery hot") << 6 << "BATTERY HIGH TEMP!\n";
    QTest::newRow("battery cold") << 16 << "BATTERY LOW TEMP!\n";
    QTest::newRow("pa hot") << 7 << "PA HIGH TEMP!\n";
}

void TestDisplayTickSim::warningsFollowStatusBitsAndBlink()
{
    QFETCH(int, bit);
    QFETCH(QString, text);
    QVERIFY(m_sim.command(QString("status set %1").arg(bit)).startsWith("OK"));
    QVERIFY(krtest::waitFor([&] { return sawText(text); }));
    // tick() stores the style before the text, so a style that changes along with the text is in
    // place once the text is seen.
    QCOMPARE(m_labelStyle, VBasebandState::kWarnStyleActive);
    // Blinking: the blank phase follows the text.
    const int shown = m_texts.lastIndexOf(text);
    // The search starts at the warning, so an older blank does not count: with the text at index 1
    // and a blank at 0 it returns -1 until a blank is added at 2 or later.
    QVERIFY(krtest::waitFor([&] { return m_texts.indexOf(QString(), shown) > shown; }));

    QVERIFY(m_sim.command(QString("status clear %1").arg(bit)).startsWith("OK"));
    QVERIFY(krtest::waitFor([&] { return m_labelStyle == VBasebandState::kWarnStyleClear; }));
    // Absence cannot be waited for, so the list is emptied and ten new texts are let in before it
    // is searched.
    m_texts.clear();
    QVERIFY(krtest::waitFor([&] { return m_texts.size() >= 10; }));
    QVERIFY(!sawText(text));
}

void TestDisplayTickSim::storeChangeFromAnotherThreadArrivesDecoded()
{
    QVERIFY(krtest::waitFor([this] { return m_states.contains(1); }, 30000));
    // The knob and the CAT server write the store from their own threads.
    std::unique_ptr<QThread> writer(QThread::create([this] {
        m_store->setParamItem("wparam", "rxvol", 23);
        m_store->setParamItem("wparam", "kr", 3.2);
        m_store->setParamItem("vfob", "freq", 7074000);
        m_store->setParamItem("wparam", "rit", -120);
    }));
    writer->start();
    QVERIFY(writer->wait(10000));
    auto arrives = [this](const QString& field, const QString& value) {
        return krtest::waitFor([&] { return m_sim.value("get " + field) == value; });
    };
    QVERIFY(arrives("rxvol", "23"));
    // The stored 3.2 reaches the board as 32, ten times the value.
    QVERIFY(arrives("kr", "32"));
    QVERIFY(arrives("vfob:freq", "7074000"));
    QVERIFY(arrives("rit", "-120"));
}

void TestDisplayTickSim::linkDropShowsDisconnectedAndReconnectPostsAll()
{
    QVERIFY(krtest::waitFor([this] { return m_states.contains(1); }, 30000));
    const int statesBefore = m_states.size();
    QCOMPARE(m_sim.command("link drop"), QStringLiteral("OK down"));
    // Asking for a new entry as well as a last 0 keeps an earlier disconnect from being taken for
    // this one.
    QVERIFY(krtest::waitFor([&] { return m_states.size() > statesBefore && m_states.last() == 0; }, 30000));
    QVERIFY(krtest::waitFor([&] { return sawText("BASEBAND\nDISCONNECTED"); }));
    QCOMPARE(m_labelStyle, VBasebandState::kWarnStyleActive);

    // Changed while the board is away: reaches it with the reconnection.
    m_store->setParamItem("wparam", "rxvol", 41);
    // The mirror has noted 41 as its last value although the link is down, so comparing values
    // alone would not send it again; the full posting after the reconnection does.
    QVERIFY(krtest::waitFor([this] { return m_mirror->remoteItems.at(12).last == 41; }));
    const int stepsBefore = m_postsPerStep.size();
    QCOMPARE(m_sim.command("link restore"), QStringLiteral("OK up"));
    QVERIFY(krtest::waitFor([this] { return m_states.last() == 1; }, 30000));
    // The next step after ready posts the whole list again.
    QVERIFY(krtest::waitFor([&] {
        // The iterators are taken anew at each poll, because a tick in between appends to the list
        // and may move its storage.
        return std::any_of(m_postsPerStep.begin() + stepsBefore, m_postsPerStep.end(), [](int n) { return n >= 87; });
    }));
    QVERIFY(krtest::waitFor([this] { return m_labelStyle == VBasebandState::kWarnStyleClear; }));
    QVERIFY(krtest::waitFor([this] { return m_sim.value("get rxvol") == "41"; }));
    const int used = m_reportsUsed;
    QVERIFY(krtest::waitFor([&] { return m_reportsUsed > used + 3; }));
}

KR_TEST_MAIN_GUI(TestDisplayTickSim)
#include "tst_displaytick_sim.moc"
