/*
 * Runs a report link and a parameter link, each on a thread of its own, against one simulated
 * board, and checks both directions. What the board sends is collected from signals by the spies;
 * what it received is read back through simulator commands. The links, the simulator and the spies
 * are set up once and shared, so counts and states carry over from slot to slot. Qt Test runs the
 * slots in declaration order, and some expected values depend on that order.
 */
#include "basecomm.h"
#include "basecommiic.h"
#include "krtest.h"
#include "threadspy.h"
#include "messagecapture.h"
#include "openlines.h"
#include "simharness.h"
#include "vscaled.h"

#include <QScopeGuard>
#include <QThread>
#include <QtTest>

// Both links against the simulated board, through the real pseudo-terminal
// and the simulator's I2C socket.
class TestLinkSim : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void reportCrossesThePort();
    // Has to stay ahead of droppedLinkReconnects, since it expects one calibration write and the
    // reconnection brings the count to two.
    void connectionWritesCalibrationThenHostCommands();
    void postedParametersArriveDecoded_data();
    void postedParametersArriveDecoded();
    void decoderTextFromTheGuiThread();
    void droppedLinkReconnects();
    void reportLineBackAfterBoardRestart();

private:
    SimHarness m_sim;
    QThread m_reportThread;
    QThread m_paramThread;
    BaseComm* m_report = nullptr;
    BaseCommIIC* m_param = nullptr;
    krtest::ThreadSpy* m_reports = nullptr;
    krtest::ThreadSpy* m_states = nullptr;
};

void TestLinkSim::initTestCase()
{
    qRegisterMetaType<basecomm_pack>("basecomm_pack");
    QVERIFY(m_sim.start());
    // Set before the report link starts; reportCrossesThePort looks for this value in the latest
    // report.
    QVERIFY(m_sim.command(QStringLiteral("hmic 0x4d43")).startsWith(QLatin1String("OK")));

    // Created without a parent, because moveToThread refuses an object that has one. The finished
    // connection deletes it instead, so the pointer is dead once the thread has ended.
    m_report = new BaseComm;
    m_report->moveToThread(&m_reportThread);
    connect(&m_reportThread, &QThread::started, m_report, &BaseComm::start);
    connect(&m_reportThread, &QThread::finished, m_report, &QObject::deleteLater);
    m_reports = new krtest::ThreadSpy(m_report, &BaseComm::sig_slaveReport);
    m_reportThread.start();

    m_param = new BaseCommIIC(nullptr, QStringLiteral("/dev/i2c-0"), 0x72);
    m_param->moveToThread(&m_paramThread);
    connect(&m_paramThread, &QThread::started, m_param, &BaseCommIIC::start);
    connect(&m_paramThread, &QThread::finished, m_param, &QObject::deleteLater);
    // The spy and the handler are connected before the thread starts, so entry 0 is the first
    // state change.
    m_states = new krtest::ThreadSpy(m_param, &BaseCommIIC::sig_basebandStateChanged);
    // As the main window does when the board reports ready.
    connect(m_param, &BaseCommIIC::sig_basebandStateChanged, this, [this](qint32 state) {
        if (state != 1)
            return;
        // The queued connection runs this in the test object's thread, not the link's. It runs
        // again at each change to state 1, and the order matters: calibration first, then 0x8003,
        // then 0x8002.
        m_param->updateCalibrateData();
        m_param->slot_recieveParamItem(QStringLiteral("host_cmd"), 0x8003u);
        m_param->slot_recieveParamItem(QStringLiteral("host_cmd"), 0x8002u);
    }, Qt::QueuedConnection);
    m_paramThread.start();
}

void TestLinkSim::cleanupTestCase()
{
    // Called while the link still exists; the end of its thread destroys it.
    m_report->stop();
    m_reportThread.quit();
    QVERIFY(m_reportThread.wait(10000));
    m_param->stop();
    m_paramThread.quit();
    QVERIFY(m_paramThread.wait(10000));
    // Deleted only after both threads have ended, when no link can still signal a spy.
    delete m_reports;
    delete m_states;
    m_sim.stop();
}

void TestLinkSim::reportCrossesThePort()
{
    QVERIFY(krtest::waitFor([this] { return m_reports->count() >= 3; }));
    const basecomm_pack r = m_reports->last().at(0).value<basecomm_pack>();
    QCOMPARE(r.hmic_key, 0x4d43u);
    QCOMPARE(int(m_report->counters().badCrc), 0);
}

void TestLinkSim::connectionWritesCalibrationThenHostCommands()
{
    QVERIFY(krtest::waitFor([this] { return m_states->count() >= 1; }));
    QCOMPARE(m_states->at(0).at(0).toInt(), 1);
    QVERIFY(krtest::waitFor([this] {
        return m_sim.value(QStringLiteral("get hostcmds")).endsWith(QLatin1String("0x8003 0x8002"));
    }));
    // Needs no wait of its own: the write was requested ahead of the host commands, which have
    // arrived by now.
    QVERIFY(m_sim.value(QStringLiteral("get counts")).contains(QLatin1String("calwrites=1")));
    QCOMPARE(QByteArray(BaseCommIIC::basebandInfo().hw_version), QByteArray("KR570-BB SIM 1.0"));
}

void TestLinkSim::postedParametersArriveDecoded_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("decoded");
    QTest::newRow("vfoa:freq") << "vfoa:freq" << QVariant(14074000) << "14074000";
    QTest::newRow("vfob:mode") << "vfob:mode" << QVariant(4) << "4";
    QTest::newRow("vi") << "vi" << QVariant(1) << "1";
    // 100 in the upper 16 bits and 2900 in the lower make 6556500, sent as one number.
    QTest::newRow("rx_filter") << "rx_filter" << QVariant((100 << 16) | 2900) << QString::number((100 << 16) | 2900);
    // Ten times this value falls just below 32, so cutting off the fraction would give 31; the row
    // expects rounding.
    QTest::newRow("kr in tenths") << "kr" << QVariant::fromValue(VScaled::tenths(3.1999999999999997)) << "32";
    QTest::newRow("iptt") << "iptt" << QVariant(1) << "1";
    // Follows the row that sets 1, so reading 0 shows a real change.
    QTest::newRow("iptt off") << "iptt" << QVariant(0) << "0";
}

void TestLinkSim::postedParametersArriveDecoded()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(QString, decoded);
    QVERIFY(krtest::waitFor([this] { return m_states->count() >= 1; }));
    // Called from this thread while the link works in its own, so the result is polled for.
    m_param->slot_recieveParamItem(key, value);
    QVERIFY2(krtest::waitFor([&] { return m_sim.value(QStringLiteral("get ") + key) == decoded; }),
             qPrintable(m_sim.command(QStringLiteral("get ") + key)));
}

void TestLinkSim::decoderTextFromTheGuiThread()
{
    QVERIFY(m_sim.command(QStringLiteral("decoder TEST DE SIM")).startsWith(QLatin1String("OK")));
    QVERIFY(m_sim.command(QStringLiteral("cwspeed 24")).startsWith(QLatin1String("OK")));
    QString text;
    QCOMPARE(m_param->decodeTextMessage(text), 0);
    QCOMPARE(text, QStringLiteral("TEST DE SIM"));
    QCOMPARE(m_param->cwDecodeWPM(), 24.0f);
}

void TestLinkSim::droppedLinkReconnects()
{
    // Ten failed whole-image rewrites (about ten seconds) lose the board;
    // once it answers again the link connects anew and the main window's
    // calibration write and host commands follow.
    QVERIFY(krtest::waitFor([this] { return m_states->count() >= 1; }));
    QCOMPARE(m_sim.command(QStringLiteral("link drop")), QStringLiteral("OK down"));
    QVERIFY(krtest::waitFor([this] { return m_states->last().at(0).toInt() == 0; }, 30000));
    const int reportsWhileDown = m_reports->count();
    QCOMPARE(m_sim.command(QStringLiteral("link restore")), QStringLiteral("OK up"));
    QVERIFY(krtest::waitFor([this] { return m_states->last().at(0).toInt() == 1; }, 30000));
    // One write from the first connection and one from this one, both requested by the handler in
    // initTestCase.
    QVERIFY(krtest::waitFor([this] {
        return m_sim.value(QStringLiteral("get counts")).contains(QLatin1String("calwrites=2"));
    }));
    QVERIFY(krtest::waitFor([this, reportsWhileDown] { return m_reports->count() > reportsWhileDown; }));
    // Differs from the 14074000 sent by an earlier row, so a leftover value cannot pass.
    m_param->slot_recieveParamItem(QStringLiteral("vfoa:freq"), 3573000);
    QVERIFY(krtest::waitFor([this] { return m_sim.value(QStringLiteral("get vfoa:freq")) == QLatin1String("3573000"); }));
}

// The board restarts: its report line hangs up and a new one comes at the
// same node. The report link closes the old line (one log line), opens the
// new one by itself and reports flow again.
void TestLinkSim::reportLineBackAfterBoardRestart()
{
    const QString node = krtest::sysroot() + QStringLiteral("/dev/ttyS1");
    QVERIFY(krtest::waitFor([this] { return m_reports->count() >= 1; }));
    // Looked up before the stop, because after the restart the node leads to the new line.
    const QString oldLine = krtest::lineBehind(node);
    QCOMPARE(krtest::descriptorsOn(oldLine), 1);
    krtest::MessageCapture::install();
    const auto restore = qScopeGuard([] { krtest::MessageCapture::uninstall(); });
    auto lossLines = [] {
        return krtest::MessageCapture::messages().filter(QStringLiteral("report line lost (")).size();
    };

    m_sim.stop();
    QVERIFY(krtest::waitFor([&] { return lossLines() == 1; }, 20000));
    // Waited for before the restart, as a new line could be given the old one's name and be
    // counted in its place.
    QVERIFY(krtest::waitFor([&] { return krtest::descriptorsOn(oldLine) == 0; }, 20000));
    QVERIFY(m_sim.start());
    const int before = m_reports->count();
    // At least four reports must arrive after the count was taken, so a single stray one is not
    // enough.
    QVERIFY(krtest::waitFor([&] { return m_reports->count() > before + 3; }, 20000));
    QCOMPARE(krtest::descriptorsOn(krtest::lineBehind(node)), 1);
    QVERIFY(m_report->portDescriptor() >= 0);
    // Still one line after the reopening: the whole outage is logged once.
    QCOMPARE(lossLines(), 1);
}

KR_TEST_MAIN_CORE(TestLinkSim)
#include "tst_linksim.moc"
