/*
 * Log lines are the main evidence: a message handler collects them from the threads that write
 * them, under a mutex, and the tests search the list for substrings. The list is emptied before
 * each test, so one test cannot pass on another's output. The longer test also reads the calls the
 * mock recorded, and places calls on the worker's agent after finding its bus name by asking the
 * connections in turn.
 */
#include "vbtworker.h"

#include "krtest.h"
#include "mockbus.h"
#include "workerloop.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QMutex>

// The spare Bluetooth worker in a thread of its own: its stop flag, and a
// run against the mocked BlueZ from set-up through the timed discovery to
// the end, with a pairing request its agent must refuse.
namespace {

// Guards g_lines: Qt runs the message handler in the thread that logs, so the worker's thread can
// append while the test's thread searches.
QMutex g_lock;
QStringList g_lines;

void capture(QtMsgType, const QMessageLogContext&, const QString& text)
{
    QMutexLocker l(&g_lock);
    g_lines << text;
}

bool logged(const QString& needle)
{
    QMutexLocker l(&g_lock);
    for (const QString& line : g_lines) {
        if (line.contains(needle))
            return true;
    }
    return false;
}

const char kAgentPath[] = "/org/bluez/VbleAgent";

} // namespace

class TestVBtWorker : public QObject
{
    Q_OBJECT

    krtest::MockBus m_bus;

    // The bus name that exports the worker's agent, or empty.
    QString agentOwner()
    {
        // Well-known names are skipped because they are aliases of a connection that also has a
        // unique name starting with ':'. A connection without the agent at this path answers with
        // an error or other XML, and the search moves on.
        QDBusConnection c = m_bus.connection();
        const QStringList names = c.interface()->registeredServiceNames().value();
        for (const QString& name : names) {
            if (!name.startsWith(':'))
                continue;
            QDBusMessage m = QDBusMessage::createMethodCall(name, kAgentPath, "org.freedesktop.DBus.Introspectable",
                                                            "Introspect");
            const QDBusMessage r = c.call(m, QDBus::Block, 5000);
            if (r.type() == QDBusMessage::ReplyMessage && r.arguments().value(0).toString().contains("org.bluez.Agent1"))
                return name;
        }
        return QString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_bus.start(krtest::MockBus::BlueZ), qPrintable(m_bus.errorString()));
        qInstallMessageHandler(capture);
    }

    void init()
    {
        QMutexLocker l(&g_lock);
        g_lines.clear();
    }

    void cleanupTestCase()
    {
        qInstallMessageHandler(nullptr);
        m_bus.stop();
    }

    void stopBeforeStart()
    {
        VBtWorker w;
        QCOMPARE(w.objectName(), QStringLiteral("Bluetooth worker thread"));
        // The stop request must outlive the call to start(). The checks follow without a wait, so
        // start() has to have run through to its exit when it returns.
        w.stop();
        w.start();
        QVERIFY(logged("created"));
        QVERIFY(logged("exited"));
        QVERIFY(!logged("[OK] Bluetooth is ready"));
    }

    void runAgainstMockedBluez()
    {
        const QString adapter = m_bus.addAdapter("hci0", "radio");
        m_bus.addDevice("hci0", "00:11:22:33:44:55", "Keyer");
        WorkerLoop<VBtWorker> loop(new VBtWorker);
        loop.start();
        QVERIFY(krtest::waitFor([] { return logged("[OK] Bluetooth is ready"); }, 60000));
        QVERIFY(krtest::waitFor(
            [&] { return !m_bus.getCalls(krtest::MockBus::BluezName, adapter, "StartDiscovery").isEmpty(); },
            30000));
        const auto filter = m_bus.getCalls(krtest::MockBus::BluezName, adapter, "SetDiscoveryFilter");
        QVERIFY(!filter.isEmpty());
        // A filter without an RSSI entry would give 0 here, so the comparison also fails when the
        // key is absent.
        QCOMPARE(krtest::MockBus::toMap(filter.last().args.value(0)).value("RSSI").toInt(), -70);

        // No operator behind a worker: BlueZ's requests (placed by the mock
        // that owns org.bluez) are refused.
        const QString owner = agentOwner();
        QVERIFY(!owner.isEmpty());
        // BlueZ builds the object path from the address with its colons turned into underscores.
        const QString device = adapter + "/dev_00_11_22_33_44_55";
        for (const char* method : {"RequestAuthorization", "RequestPasskey"}) {
            const int id = m_bus.placeCall(krtest::MockBus::BluezName, owner, kAgentPath, "org.bluez.Agent1", method,
                                           "o", {QVariant::fromValue(QDBusObjectPath(device))});
            QVERIFY2(id, qPrintable(m_bus.errorString()));
            const krtest::PlacedReply r = m_bus.waitForPlacedReply(krtest::MockBus::BluezName, id);
            QVERIFY(r.done);
            QCOMPARE(r.errorName, QStringLiteral("org.bluez.Error.Rejected"));
        }
        QVERIFY(logged("[DEBUG] VBLE: Request Authorization"));
        QVERIFY(logged("[DEBUG] VBLE: Request Pass Key"));

        // About ten passes later the discovery is stopped for good.
        QVERIFY(krtest::waitFor(
            [&] { return !m_bus.getCalls(krtest::MockBus::BluezName, adapter, "StopDiscovery").isEmpty(); },
            90000));
        QVERIFY(logged("[DEBUG] VBLE: Stop Discovery"));

        loop.worker()->stop();
        // The exit is awaited before the last checks, because the worker leaves its loop in its
        // own time after stop().
        QVERIFY(krtest::waitFor([&] { return loop.left(); }, 30000));
        QVERIFY(logged("exited"));
        QVERIFY(agentOwner().isEmpty()); // its connection and agent are gone
    }
};

KR_TEST_MAIN_CORE(TestVBtWorker)
#include "tst_vbtworker.moc"
