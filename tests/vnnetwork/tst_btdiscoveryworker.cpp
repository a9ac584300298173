#include "btdiscoveryworker.h"
#include "device.h"
#include "threadspy.h"

#include "../vble/blebus.h"

#include <QMutex>
#include <QThread>

// The timed discovery worker in a thread of its own against the mocked
// BlueZ: its result and state callbacks, its end signal, and the GUI thread's
// GLib context, which keeps dispatching its own subscriptions meanwhile.
namespace {

const char kDevice1[] = "org.bluez.Device1";

struct Seen
{
    QMutex lock;
    QStringList reported;
    QList<int> states;
    QList<QThread*> threads; // where each callback ran
};
Seen g_seen;

void onResult(vble_adapter*, vble_device* d)
{
    QMutexLocker l(&g_seen.lock);
    g_seen.reported << QString::fromUtf8(vble_device_get_address(d));
    g_seen.threads << QThread::currentThread();
}

void onState(vble_adapter*, DiscoveryState s, const GError*)
{
    QMutexLocker l(&g_seen.lock);
    g_seen.states << int(s);
    g_seen.threads << QThread::currentThread();
}

bool started()
{
    QMutexLocker l(&g_seen.lock);
    return g_seen.states.contains(STARTED);
}

bool reported(const QString& address)
{
    QMutexLocker l(&g_seen.lock);
    return g_seen.reported.contains(address);
}

} // namespace

class TestBtDiscoveryWorker : public QObject
{
    Q_OBJECT

    BleBus m_bus;
    QThread m_thread;

    // A worker living in the test's thread object, started by a queued call
    // as its owner would.
    BtDiscoveryWorker* startWorker(AdapterDiscoveryResultCallback r, AdapterDiscoveryStateChangeCallback s,
                                   quint32 tmo, krtest::ThreadSpy** spy)
    {
        BtDiscoveryWorker* w = new BtDiscoveryWorker(nullptr, r, s);
        w->moveToThread(&m_thread);
        *spy = new krtest::ThreadSpy(w, &BtDiscoveryWorker::sig_finished);
        QMetaObject::invokeMethod(w, "slot_doWorkDiscovering", Qt::QueuedConnection, Q_ARG(quint32, tmo));
        return w;
    }

    void finish(BtDiscoveryWorker* w, krtest::ThreadSpy* spy)
    {
        delete spy;
        w->deleteLater();   // delivered in its thread, after its last command
    }

private slots:
    void initTestCase()
    {
        QString err;
        QVERIFY2(m_bus.start(&err), qPrintable(err));
        m_thread.start();
    }

    void init()
    {
        QVERIFY(m_bus.mock.reset(krtest::MockBus::BluezName));
        QMutexLocker l(&g_seen.lock);
        g_seen.reported.clear();
        g_seen.states.clear();
        g_seen.threads.clear();
    }

    void cleanupTestCase()
    {
        m_thread.quit();
        m_thread.wait();
        m_bus.stop();
    }

    void noAdapter()
    {
        krtest::ThreadSpy* spy = nullptr;
        BtDiscoveryWorker* w = startWorker(onResult, onState, 2, &spy);
        QVERIFY(krtest::waitFor([&] { return spy->count() == 1; }, 30000));
        QCOMPARE(spy->at(0).at(0).toInt(), -22);
        QVERIFY(g_seen.states.isEmpty());
        finish(w, spy);
    }

    // Without callbacks the discovery still runs its course.
    void nullCallbacks()
    {
        m_bus.mock.addAdapter("hci0", "radio");
        m_bus.mock.addDevice("hci0", "00:11:22:33:44:01", "Near");
        krtest::ThreadSpy* spy = nullptr;
        BtDiscoveryWorker* w = startWorker(nullptr, nullptr, 2, &spy);
        QVERIFY(krtest::waitFor([&] { return spy->count() == 1; }, 60000));
        QCOMPARE(spy->at(0).at(0).toInt(), 0);
        const QString adapter = "/org/bluez/hci0";
        const auto filter = m_bus.mock.getCalls(krtest::MockBus::BluezName, adapter, "SetDiscoveryFilter");
        QCOMPARE(filter.size(), 1);
        const QVariantMap dict = krtest::MockBus::toMap(filter[0].args.value(0));
        QCOMPARE(dict.value("RSSI").toInt(), -100);
        QVERIFY(!dict.contains("Pattern") && !dict.contains("UUIDs"));
        QCOMPARE(m_bus.mock.getCalls(krtest::MockBus::BluezName, adapter, "StartDiscovery").size(), 1);
        QCOMPARE(m_bus.mock.getCalls(krtest::MockBus::BluezName, adapter, "StopDiscovery").size(), 1);
        finish(w, spy);
    }

    // -101 dBm stays below the filter, -100 dBm passes; every callback runs
    // in the worker's thread while the GUI thread's own subscription is
    // still dispatched by the GUI thread.
    void threshold()
    {
        m_bus.mock.addAdapter("hci0", "radio");
        const QString weak = m_bus.mock.addDevice("hci0", "00:11:22:33:44:01", "Weak");
        const QString edge = m_bus.mock.addDevice("hci0", "00:11:22:33:44:02", "Edge");

        struct Gui
        {
            QMutex lock;
            QList<QThread*> threads;
        } gui;
        const guint sub = g_dbus_connection_signal_subscribe(
            m_bus.conn, "org.bluez", "org.freedesktop.DBus.Properties", "PropertiesChanged", nullptr, kDevice1,
            G_DBUS_SIGNAL_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*, gpointer data) {
                Gui* g = static_cast<Gui*>(data);
                QMutexLocker l(&g->lock);
                g->threads << QThread::currentThread();
            },
            &gui, nullptr);

        // Long enough for the mock's two changes to arrive on a loaded machine.
        krtest::ThreadSpy* spy = nullptr;
        BtDiscoveryWorker* w = startWorker(onResult, onState, 10, &spy);
        QVERIFY(krtest::waitFor(started, 60000));
        QVERIFY(m_bus.update(weak, kDevice1, {{"RSSI", QVariant::fromValue<qint16>(-101)}}));
        QVERIFY(m_bus.update(edge, kDevice1, {{"RSSI", QVariant::fromValue<qint16>(-100)}}));
        QVERIFY(krtest::waitFor([] { return reported("00:11:22:33:44:02"); }, 30000));
        QVERIFY(krtest::waitFor([&] { return spy->count() == 1; }, 60000));
        QCOMPARE(spy->at(0).at(0).toInt(), 0);
        QVERIFY(!reported("00:11:22:33:44:01"));
        {
            QMutexLocker l(&g_seen.lock);
            QCOMPARE(g_seen.states.mid(0, 2), (QList<int>{STARTING, STARTED}));
            for (QThread* t : g_seen.threads)
                QVERIFY(t == &m_thread);
        }
        QVERIFY(m_bus.settle());
        {
            QMutexLocker l(&gui.lock);
            QVERIFY(gui.threads.size() >= 2);
            for (QThread* t : gui.threads)
                QVERIFY(t == QThread::currentThread());
        }
        g_dbus_connection_signal_unsubscribe(m_bus.conn, sub);
        finish(w, spy);
    }
};

KR_TEST_MAIN_CORE(TestBtDiscoveryWorker)
#include "tst_btdiscoveryworker.moc"
