/*
 * Drives a vble_device against a mocked BlueZ and compares the states, errors and GATT records it
 * reports with the property changes fed to it. init() gives each test a reset mock, a new adapter
 * and a device looked up by address, and points the device's callbacks at the one global g_seen. A
 * test then acts through the device or changes properties on the mock, waits for the result and
 * reads g_seen. Where a test claims that nothing happened there is nothing to wait for, so it
 * calls settle() first. cleanup() frees only the adapter and drops the device pointer with it.
 */
#include "adapter.h"
#include "blebus.h"
#include "characteristic.h"
#include "descriptor.h"
#include "device.h"
#include "service.h"

#include <QDBusObjectPath>

// The device record on the mocked BlueZ: its connection state machine, the
// bonding state, and the GATT tree it collects once services are resolved.
namespace {

const char kBluez[] = "org.bluez";
const char kDevice1[] = "org.bluez.Device1";
const char kAddress[] = "00:11:22:33:44:55";
const char kPath[] = "/org/bluez/hci0/dev_00_11_22_33_44_55";
const char kHeartRate[] = "0000180d-0000-1000-8000-00805f9b34fb";
const char kBattery[] = "0000180f-0000-1000-8000-00805f9b34fb";
const char kMeasurement[] = "00002a37-0000-1000-8000-00805f9b34fb";
const char kLevel[] = "00002a19-0000-1000-8000-00805f9b34fb";
const char kCud[] = "00002901-0000-1000-8000-00805f9b34fb";

// init() replaces the whole record, so the tests compare absolute counts and complete lists rather
// than differences.
struct Seen
{
    QList<int> states;
    // One entry per entry of states, empty when the callback had no error, so errors.last()
    // belongs to the last state change.
    QStringList errors;
    // Each pair is (new, old): going from unpaired to paired is recorded as {BONDED, BOND_NONE}.
    QList<QPair<int, int>> bonding;
    int resolved = 0;
    // A null value and an empty one both end up as an empty array here; only reads tells that a
    // callback came at all.
    QByteArray read;
    int reads = 0;
};
Seen g_seen;

void onState(vble_device*, ConnectionState s, const GError* e)
{
    g_seen.states << int(s);
    g_seen.errors << (e ? QString::fromUtf8(e->message) : QString());
}
void onBonding(vble_device*, BondingState n, BondingState o, const GError*) { g_seen.bonding << qMakePair(int(n), int(o)); }
void onResolved(vble_device*) { ++g_seen.resolved; }
// Copies by length, not up to a zero byte, since a characteristic value is binary; the copy also
// outlives the callback's array.
void onRead(vble_characteristic*, const GByteArray* v, const GError*)
{
    ++g_seen.reads;
    g_seen.read = v ? QByteArray(reinterpret_cast<const char*>(v->data), int(v->len)) : QByteArray();
}

// The wrapper type makes the value travel as a D-Bus object path; a plain QString would be sent as
// a string.
QVariant op(const QString& p) { return QVariant::fromValue(QDBusObjectPath(p)); }

} // namespace

class TestVbleDevice : public QObject
{
    Q_OBJECT

    BleBus m_bus;
    // Owned by the test and null when there is nothing left to free.
    vble_adapter* m_adapter = nullptr;
    // Borrowed from m_adapter: valid only until vble_adapter_free(), and never freed by the tests
    // on its own.
    vble_device* m_device = nullptr;

    // Looks at the present state, not at the history. It succeeds at once if the state already
    // holds, and a state entered and left in between can be missed, so sequences are checked
    // through g_seen.states.
    bool waitState(int s)
    {
        return krtest::waitFor([&] { return vble_device_get_connection_state(m_device) == ConnectionState(s); }, 30000);
    }

    bool connectDevice()
    {
        vble_device_connect(m_device);
        return waitState(CONNECTED);
    }

    // Plays the daemon's part: the device learns of a connection, a pairing or resolved services
    // through these property changes.
    bool update(const QVariantMap& props) { return m_bus.update(kPath, kDevice1, props); }

    // A GATT tree listed children first: descriptor, characteristics, then
    // services; plus a characteristic whose service does not exist.
    bool addTree()
    {
        // Only 0010 and 0020 become service objects. service0030 exists just as a name in the
        // Service property of char0031, whose UUID equals that of char0021, so a lookup of kLevel
        // under kBattery also shows that the right one was kept.
        const QString svc = QString(kPath) + "/service0010";
        const QString bat = QString(kPath) + "/service0020";
        const QString chr = svc + "/char0011";
        const QString lvl = bat + "/char0021";
        auto& m = m_bus.mock;
        const QString B = krtest::MockBus::BluezName;
        // The && chain stops at the first object the mock refuses, so one false covers the whole
        // tree. A method is given as name, input signature, output signature and Python body. MTU
        // is wrapped as quint16 so that it has the D-Bus type of an unsigned 16-bit number instead
        // of an int.
        return m.addObject(B, chr + "/desc0012", "org.bluez.GattDescriptor1",
                           {{"UUID", kCud}, {"Characteristic", op(chr)}, {"Flags", QStringList{"read"}}},
                           {{"ReadValue", "a{sv}", "ay", "ret = list(b'Pulse')"}})
            && m.addObject(B, chr, "org.bluez.GattCharacteristic1",
                           {{"UUID", kMeasurement}, {"Service", op(svc)}, {"Flags", QStringList{"read", "notify"}},
                            {"Notifying", false}, {"MTU", QVariant::fromValue<quint16>(185)}},
                           {{"ReadValue", "a{sv}", "ay", "ret = [0x06, 0x48]"}})
            && m.addObject(B, QString(kPath) + "/service0030/char0031", "org.bluez.GattCharacteristic1",
                           {{"UUID", kLevel}, {"Service", op(QString(kPath) + "/service0030")}, {"Flags", QStringList{"read"}}})
            && m.addObject(B, lvl, "org.bluez.GattCharacteristic1",
                           {{"UUID", kLevel}, {"Service", op(bat)}, {"Flags", QStringList{"read"}}})
            && m.addObject(B, svc, "org.bluez.GattService1", {{"UUID", kHeartRate}, {"Primary", true}})
            && m.addObject(B, bat, "org.bluez.GattService1", {{"UUID", kBattery}, {"Primary", true}});
    }

private slots:
    void initTestCase()
    {
        QString err;
        QVERIFY2(m_bus.start(&err), qPrintable(err));
    }

    void init()
    {
        // The mock must hold its adapter and device before vble_adapter_get_default() runs,
        // because the device is looked up by address right afterwards, with no wait in between.
        QVERIFY(m_bus.mock.reset(kBluez));
        g_seen = Seen();
        m_bus.mock.addAdapter("hci0", "radio");
        QCOMPARE(m_bus.mock.addDevice("hci0", kAddress, "Paddle"), QString(kPath));
        m_adapter = vble_adapter_get_default(m_bus.conn);
        QVERIFY(m_adapter);
        m_device = vble_adapter_get_device_by_address(m_adapter, kAddress);
        QVERIFY(m_device);
        vble_device_set_connection_state_change_cb(m_device, onState);
        vble_device_set_bonding_state_changed_cb(m_device, onBonding);
        vble_device_set_services_resolved_cb(m_device, onResolved);
        vble_device_set_read_char_cb(m_device, onRead);
    }

    void cleanup()
    {
        // Null when a test has freed the adapter itself, as freedWithCollectionPending() does.
        if (m_adapter)
            vble_adapter_free(m_adapter);
        m_adapter = nullptr;
        m_device = nullptr;
    }

    void cleanupTestCase() { m_bus.stop(); }

    void startValues()
    {
        // This path has no object on the mock, so the getters show what a record holds before any
        // property reaches it.
        vble_device* fresh = vble_device_create("/org/bluez/hci0/dev_00_00_00_00_00_01", m_adapter);
        QCOMPARE(vble_device_get_mtu(fresh), 23);
        QCOMPARE(int(vble_device_get_rssi(fresh)), -255);
        QCOMPARE(int(vble_device_get_txpower(fresh)), -255);
        QCOMPARE(vble_device_get_connection_state(fresh), DISCONNECTED);
        QCOMPARE(QByteArray(vble_device_get_connection_state_name(fresh)), QByteArray("DISCONNECTED"));
        QCOMPARE(vble_device_get_bonding_state(fresh), BOND_NONE);
        QVERIFY(vble_device_get_dbus_connection(fresh) == m_bus.conn);
        // Made by the test through vble_device_create(), so the test frees it, unlike m_device.
        vble_device_free(fresh);

        // The whole text is compared, so any change of field order, spacing or punctuation shows
        // up. rssi and txpower differ from the -255 above although the test sets neither: m_device
        // has taken them from the mock's device.
        char* text = vble_device_to_string(m_device);
        QCOMPARE(QByteArray(text), QByteArray("VbleDevice{name='Paddle', address='00:11:22:33:44:55', address_type=public, "
                                              "rssi=-79, uuids=[], manufacturer_data=[], service_data=[], paired=false, "
                                              "txpower=0 path='/org/bluez/hci0/dev_00_11_22_33_44_55' }"));
        g_free(text);
    }

    // Connect only from disconnected; the same value twice calls back once;
    // "Connected" false ends the device's own subscription.
    void connectAndDisconnect()
    {
        QVERIFY(connectDevice());
        // The id of the device's own property subscription: nonzero while connected, and back to 0
        // once "Connected" false has been handled.
        QVERIFY(m_device->device_prop_changed != 0);
        vble_device_connect(m_device); // connected: nothing
        QVERIFY(update({{"Connected", true}}));
        // Without this the call count could be read before a surplus Connect had reached the mock,
        // and the check would pass for the wrong reason.
        QVERIFY(m_bus.settle());
        QCOMPARE(m_bus.mock.getCalls(kBluez, kPath, "Connect").size(), 1);
        QCOMPARE(g_seen.states, (QList<int>{CONNECTING, CONNECTED}));

        vble_device_disconnect(m_device);
        // Checked without waiting: the state changes inside the disconnect call, before the mock
        // has answered.
        QCOMPARE(vble_device_get_connection_state(m_device), DISCONNECTING);
        vble_device_connect(m_device); // disconnecting: nothing
        QVERIFY(waitState(DISCONNECTED));
        QCOMPARE(m_device->device_prop_changed, 0u);
        vble_device_disconnect(m_device); // not connected: nothing
        QVERIFY(m_bus.settle());
        QCOMPARE(m_bus.mock.getCalls(kBluez, kPath, "Disconnect").size(), 1);
        QCOMPARE(g_seen.states, (QList<int>{CONNECTING, CONNECTED, DISCONNECTING, DISCONNECTED}));
        // Joined with nothing between, the list is empty only if each of the four state changes
        // came without an error.
        QVERIFY(g_seen.errors.join("").isEmpty());
    }

    void failures_data()
    {
        // The states column holds the whole history, including the CONNECTING and CONNECTED that
        // connectDevice() causes. A refused Disconnect falls back to CONNECTED, since the link
        // still stands, while a refused Pair ends in DISCONNECTED from either start. Pairing while
        // disconnected passes through CONNECTING by itself.
        QTest::addColumn<QString>("method");
        QTest::addColumn<bool>("connectFirst");
        QTest::addColumn<QList<int>>("states");
        QTest::newRow("Connect") << "Connect" << false << QList<int>{CONNECTING, DISCONNECTED};
        QTest::newRow("Disconnect") << "Disconnect" << true << QList<int>{CONNECTING, CONNECTED, DISCONNECTING, CONNECTED};
        QTest::newRow("Pair when connected") << "Pair" << true << QList<int>{CONNECTING, CONNECTED, DISCONNECTED};
        QTest::newRow("Pair when disconnected") << "Pair" << false << QList<int>{CONNECTING, DISCONNECTED};
    }

    void failures()
    {
        QFETCH(QString, method);
        QFETCH(bool, connectFirst);
        QFETCH(QList<int>, states);
        // Only the named method is refused, so for the Disconnect and Pair rows the connect that
        // follows still succeeds.
        QVERIFY(m_bus.fail(kPath, kDevice1, method));
        if (connectFirst)
            QVERIFY(connectDevice());
        if (method == "Connect")
            vble_device_connect(m_device);
        else if (method == "Disconnect")
            vble_device_disconnect(m_device);
        else
            vble_device_pair(m_device);
        // Waits for the number of changes, not for the final state: the Connect row ends in
        // DISCONNECTED, which is also where it starts, so waitState() would return before anything
        // had happened.
        QVERIFY(krtest::waitFor([&] { return g_seen.states.size() == states.size(); }, 30000));
        // Gives a surplus state change time to arrive, so that the exact comparison below can
        // catch it.
        QVERIFY(m_bus.settle());
        QCOMPARE(g_seen.states, states);
        QVERIFY2(g_seen.errors.last().contains("refused by the test"), qPrintable(g_seen.errors.join('|')));
    }

    void servicesResolvedFalseDisconnects()
    {
        // "ServicesResolved" false on a connected device counts as the start of a disconnect: the
        // state becomes DISCONNECTING though the test never asks for it. "Connected" false then
        // completes the change.
        QVERIFY(connectDevice());
        QVERIFY(update({{"ServicesResolved", false}}));
        QVERIFY(waitState(DISCONNECTING));
        QVERIFY(update({{"Connected", false}}));
        QVERIFY(waitState(DISCONNECTED));
    }

    void bonding()
    {
        // The repeated value must not call back again, so a single pair is expected after both
        // updates.
        QVERIFY(update({{"Paired", true}}));
        QVERIFY(update({{"Paired", true}}));
        QVERIFY(m_bus.settle());
        QCOMPARE(g_seen.bonding, (QList<QPair<int, int>>{{BONDED, BOND_NONE}}));
        QVERIFY(vble_device_get_paired(m_device));
        // A local change reports through the same callback as one from the bus. The old value
        // handed over is the state held just before, so the run reads BOND_NONE to BONDED, to
        // BONDING, to BOND_NONE.
        vble_device_set_bonding_state(m_device, BONDING);
        vble_device_set_bonding_state(m_device, BONDING);
        QVERIFY(update({{"Paired", false}}));
        QVERIFY(m_bus.settle());
        QCOMPARE(g_seen.bonding, (QList<QPair<int, int>>{{BONDED, BOND_NONE}, {BONDING, BONDED}, {BOND_NONE, BONDING}}));
    }

    void advertisedServicesOnly()
    {
        QVERIFY(addTree());
        QVERIFY(connectDevice());
        // Two sources are kept apart: has_service answers from "UUIDs", get_service from the
        // collected tree. Only the battery service is in both here.
        QVERIFY(update({{"UUIDs", QStringList{kBattery}}, {"ServicesResolved", true}}));
        QVERIFY(krtest::waitFor([] { return g_seen.resolved == 1; }, 30000));
        QVERIFY(vble_device_get_service(m_device, kHeartRate)); // in the tree
        QVERIFY(!vble_device_has_service(m_device, kHeartRate)); // not advertised
        QVERIFY(vble_device_has_service(m_device, kBattery));
        // Three refusals, all by return value: a characteristic its service does not have, a
        // service the device does not have, and a notification on a characteristic whose flags
        // allow only reading.
        QVERIFY(!vble_device_read_char(m_device, kHeartRate, "00002a99-0000-1000-8000-00805f9b34fb"));
        QVERIFY(!vble_device_read_char(m_device, "00001899-0000-1000-8000-00805f9b34fb", kMeasurement));
        QVERIFY(!vble_device_start_notify(m_device, kBattery, kLevel)); // read only
    }

    // Listed out of order, the tree is still complete; a characteristic of a
    // service that does not exist is dropped.
    void gattCollection()
    {
        QVERIFY(addTree());
        QVERIFY(connectDevice());
        QVERIFY(update({{"ServicesResolved", true}}));
        QVERIFY(krtest::waitFor([] { return g_seen.resolved == 1; }, 30000));
        GList* services = vble_device_get_services(m_device);
        QCOMPARE(g_list_length(services), 2u);
        vble_service* hr = vble_device_get_service(m_device, kHeartRate);
        QVERIFY(hr);
        QCOMPARE(g_list_length(vble_service_get_characteristics(hr)), 1u);
        vble_characteristic* m = vble_device_get_characteristic(m_device, kHeartRate, kMeasurement);
        QVERIFY(m);
        QCOMPARE(vble_characteristic_get_service(m), hr);
        // 0x02 for read plus 0x10 for notify.
        QCOMPARE(int(vble_characteristic_get_properties(m)), 0x12);
        // The device takes over the MTU that the characteristic carries; without it the value
        // would stay at 23, as in startValues().
        QCOMPARE(vble_device_get_mtu(m_device), 185);
        vble_descriptor* cud = vble_characteristic_get_descriptor(m, kCud);
        QVERIFY(cud);
        QCOMPARE(vble_descriptor_get_char(cud), m);
        QCOMPARE(g_hash_table_size(m_device->characteristics), 2u); // the orphan is gone
        QVERIFY(vble_device_get_characteristic(m_device, kBattery, kLevel));

        // Goes out through the device by UUIDs and comes back through the read callback that
        // init() set on the device, not on the characteristic.
        QVERIFY(vble_device_read_char(m_device, kHeartRate, kMeasurement));
        QVERIFY(krtest::waitFor([] { return g_seen.reads == 1; }, 30000));
        QCOMPARE(g_seen.read, QByteArray("\x06\x48", 2));

        // A new collection replaces the tree (ASan watches the old records).
        QVERIFY(update({{"ServicesResolved", true}}));
        QVERIFY(krtest::waitFor([] { return g_seen.resolved == 2; }, 30000));
        // Looked up again because hr, m and cud belong to the replaced tree and must not be used
        // after the second collection.
        QVERIFY(vble_device_get_characteristic(m_device, kHeartRate, kMeasurement));
    }

    // While bonding, "ServicesResolved" waits for "Paired".
    void collectionWaitsForPairing()
    {
        QVERIFY(addTree());
        QVERIFY(connectDevice());
        vble_device_set_bonding_state(m_device, BONDING);
        QVERIFY(update({{"ServicesResolved", true}}));
        // Two rounds, because a collection would be a second exchange, set off by the signal of
        // the first.
        QVERIFY(m_bus.settle());
        QVERIFY(m_bus.settle());
        QCOMPARE(g_seen.resolved, 0);
        QVERIFY(vble_device_get_services(m_device) == nullptr);
        // The postponed collection starts from this change alone; "ServicesResolved" is not sent a
        // second time.
        QVERIFY(update({{"Paired", true}}));
        QVERIFY(krtest::waitFor([] { return g_seen.resolved == 1; }, 30000));
        QCOMPARE(g_list_length(vble_device_get_services(m_device)), 2u);
    }

    void failedCollectionGivesNoCallback()
    {
        QVERIFY(addTree());
        QVERIFY(connectDevice());
        // Set only after the adapter and the connection are up, so that the refused call is the
        // one the collection makes.
        QVERIFY(m_bus.fail("/", "org.freedesktop.DBus.ObjectManager", "GetManagedObjects"));
        QVERIFY(update({{"ServicesResolved", true}}));
        QVERIFY(m_bus.settle());
        QVERIFY(m_bus.settle());
        QCOMPARE(g_seen.resolved, 0);
    }

    void freedWithCollectionPending()
    {
        QVERIFY(addTree());
        QVERIFY(connectDevice());
        // Replaces the mock's reply with one that sleeps 0.3 seconds, then returns the properties
        // of each object but the root. The delay leaves room to free the adapter while the call is
        // still open.
        QVERIFY(m_bus.mock.addMethod(kBluez, "/", "org.freedesktop.DBus.ObjectManager", "GetManagedObjects", "",
                                     "a{oa{sa{sv}}}",
                                     "import time\ntime.sleep(0.3)\n"
                                     "ret = {dbus.ObjectPath(k): objects[k].props for k in objects.keys() if k != '/'}"));
        QVERIFY(update({{"ServicesResolved", true}}));
        // The signal is dispatched, the collection's slow reply not yet.
        QVERIFY(krtest::waitFor([&] { return m_device->service_discovery_started; }, 30000));
        vble_adapter_free(m_adapter);
        // Keeps cleanup() from freeing the adapter a second time.
        m_adapter = nullptr;
        QVERIFY(m_bus.settle());
        QCOMPARE(g_seen.resolved, 0);
    }
};

KR_TEST_MAIN_CORE(TestVbleDevice)
#include "tst_vbledevice.moc"
