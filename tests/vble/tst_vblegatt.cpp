/*
 * Checks the characteristic, descriptor and service records in two stages that share one fixture.
 * The first tests use records made on a device without a connection and cover flags, lookups and
 * texts. startMock() then replaces that device with one on a private connection to a mocked BlueZ,
 * and the remaining tests read, write and subscribe there. Calls return before the answer is
 * known, so the callbacks store what they get in g_seen, and the tests wait on its counters before
 * comparing it with the mock's call log.
 */
#include "adapter.h"
#include "characteristic.h"
#include "descriptor.h"
#include "device.h"
#include "krtest.h"
#include "mockbus.h"
#include "service.h"

// The GATT client records: the flag table and lookups without a bus, then
// read, write and notifications against the mocked BlueZ.
namespace {

const char kDevPath[] = "/org/bluez/hci0/dev_00_11_22_33_44_55";
const char kSvcPath[] = "/org/bluez/hci0/dev_00_11_22_33_44_55/service0010";
// startMock() gives each its own behaviour: kChr1 answers all calls, kChr2 refuses reading and
// both notify calls, and kChr3 answers a read only after a delay.
const char kChr1[] = "/org/bluez/hci0/dev_00_11_22_33_44_55/service0010/char0011";
const char kChr2[] = "/org/bluez/hci0/dev_00_11_22_33_44_55/service0010/char0012";
const char kChr3[] = "/org/bluez/hci0/dev_00_11_22_33_44_55/service0010/char0013";
const char kDsc1[] = "/org/bluez/hci0/dev_00_11_22_33_44_55/service0010/char0011/desc0014";
const char kUuidA[] = "00002a37-0000-1000-8000-00805f9b34fb";
const char kUuidB[] = "00002a38-0000-1000-8000-00805f9b34fb";
const char kSvcUuid[] = "0000180d-0000-1000-8000-00805f9b34fb";
const char kCudUuid[] = "00002901-0000-1000-8000-00805f9b34fb";
const char kChrIface[] = "org.bluez.GattCharacteristic1";

// Nothing resets this between tests. Each bus test assigns a new Seen before it acts, and settle()
// adds to reads and overwrites the read fields.
struct Seen
{
    int reads = 0;
    QByteArray readBytes;
    // Tells a missing value from an empty one, which toQ() maps to the same empty array.
    bool readNull = false;
    QString readError;
    int writes = 0;
    QByteArray writeBytes;
    QString writeError;
    int notifies = 0;
    QByteArray notifyBytes;
    // Counts the callbacks, not the active subscriptions: starting, stopping and a refused call
    // each add one.
    int notifyingStates = 0;
    QString notifyingError;
    int descReads = 0;
    QByteArray descBytes;
    int descWrites = 0;
};
Seen g_seen;

// Copies by length, so zero bytes inside a value survive, and the result does not depend on the
// callback's array.
QByteArray toQ(const GByteArray* b)
{
    return b ? QByteArray(reinterpret_cast<const char*>(b->data), int(b->len)) : QByteArray();
}

void onRead(vble_characteristic*, const GByteArray* v, const GError* e)
{
    ++g_seen.reads;
    g_seen.readBytes = toQ(v);
    g_seen.readNull = v == nullptr;
    g_seen.readError = e ? QString::fromUtf8(e->message) : QString();
}
void onWrite(vble_characteristic*, const GByteArray* v, const GError* e)
{
    ++g_seen.writes;
    g_seen.writeBytes = toQ(v);
    g_seen.writeError = e ? QString::fromUtf8(e->message) : QString();
}
void onNotify(vble_characteristic*, const GByteArray* v)
{
    ++g_seen.notifies;
    g_seen.notifyBytes = toQ(v);
}
void onNotifying(vble_characteristic*, const GError* e)
{
    ++g_seen.notifyingStates;
    g_seen.notifyingError = e ? QString::fromUtf8(e->message) : QString();
}
void onDescRead(vble_descriptor*, const GByteArray* v, const GError*)
{
    ++g_seen.descReads;
    g_seen.descBytes = toQ(v);
}
void onDescWrite(vble_descriptor*, const GByteArray*, const GError*) { ++g_seen.descWrites; }

// The strings are duplicated because the list is handed over to the record, which frees it when
// new flags are set. Appending keeps the order, which the text checks rely on. No flags give a
// null pointer, which is GLib's empty list.
GList* flagList(const QStringList& flags)
{
    GList* l = nullptr;
    for (const QString& f : flags)
        l = g_list_append(l, g_strdup(f.toUtf8().constData()));
    return l;
}

// The caller owns the result and frees it with g_byte_array_free().
GByteArray* gbytes(const QByteArray& b)
{
    GByteArray* a = g_byte_array_new();
    g_byte_array_append(a, reinterpret_cast<const guint8*>(b.constData()), guint(b.size()));
    return a;
}

} // namespace

// Qt Test runs the slots in the order they are declared, and this class depends on it: startMock()
// has to stay after the tests that need no bus and before those that do. A bus test picked by name
// alone runs without it and finds no mock. Q_OBJECT in a source file is also why the .moc file is
// included at the end.
class TestVbleGatt : public QObject
{
    Q_OBJECT

    vble_adapter m_adapter{};
    // Replaced in startMock(); records made on the old device must be freed before that, as they
    // were created with it.
    vble_device* m_device = nullptr;
    krtest::MockBus m_bus;
    GDBusConnection* m_conn = nullptr;

    // The caller frees the record. Its UUID and flags are what the test claims, not what the
    // mock's object holds, so a test can choose flags that the object lacks. All four callbacks
    // report to g_seen.
    vble_characteristic* makeChar(const char* path, const char* uuid, const QStringList& flags)
    {
        vble_characteristic* c = vble_characteristic_create(m_device, path);
        vble_characteristic_set_uuid(c, uuid);
        vble_characteristic_set_flags(c, flagList(flags));
        vble_characteristic_set_read_cb(c, onRead);
        vble_characteristic_set_write_cb(c, onWrite);
        vble_characteristic_set_notify_cb(c, onNotify);
        vble_characteristic_set_notifying_state_change_cb(c, onNotifying);
        return c;
    }

    // A round trip through the mock: every signal it sent before has arrived.
    bool settle()
    {
        // Uses a second record on the kChr1 path, which leaves the one under test alone. It has a
        // price: one more read in g_seen, and one more ReadValue in the mock's log for kChr1.
        vble_characteristic* c = makeChar(kChr1, kUuidA, {"read"});
        // Compared as a difference, so it works at any count, but another read still on its way
        // would end the wait too early.
        const int before = g_seen.reads;
        vble_characteristic_read(c);
        const bool ok = krtest::waitFor([&] { return g_seen.reads > before; }, 30000);
        vble_characteristic_free(c);
        return ok;
    }

private slots:
    void initTestCase()
    {
        // The adapter is zero-initialised, so its connection is null; enough for tests that only
        // fill and query records.
        m_device = vble_device_create(kDevPath, &m_adapter); // no bus yet
    }

    void flagsToProperties_data()
    {
        // Each known flag adds one bit. "read notify" gives 0x02 + 0x10 = 0x12, and the seven
        // names of the "all" row fill the seven low bits, 0x7f.
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<int>("properties");
        QTest::newRow("empty") << QStringList() << 0;
        QTest::newRow("read notify") << QStringList{"read", "notify"} << 0x12;
        QTest::newRow("all") << QStringList{"broadcast", "read", "write-without-response", "write", "notify",
                                            "indicate", "authenticated-signed-writes"}
                             << 0x7f;
        // Both unknown names contain a known one, so this row also shows that flags are compared
        // as whole words: a substring match on "reliable-write" would add the bit for write.
        QTest::newRow("unknown adds nothing") << QStringList{"reliable-write", "read", "secure-read"} << 0x02;
    }

    void flagsToProperties()
    {
        QFETCH(QStringList, flags);
        QFETCH(int, properties);
        vble_characteristic* c = vble_characteristic_create(m_device, kChr1);
        // A first list that the second must replace: if bits were only added, write would still
        // show up in the result of each row that lacks it.
        vble_characteristic_set_flags(c, flagList({"write"}));
        vble_characteristic_set_flags(c, flagList(flags)); // replaces and frees the old list
        QCOMPARE(int(vble_characteristic_get_properties(c)), properties);
        // The list keeps unknown flags even though they add no bit: the last row has three entries
        // but only the bit for read.
        QCOMPARE(int(g_list_length(vble_characteristic_get_flags(c))), flags.size());
        QCOMPARE(vble_characteristic_get_mtu(c), 23);
        vble_characteristic_free(c);
    }

    void supports_data()
    {
        // "indicate" alone counts as support for notify. The two write types are told apart:
        // "write" allows only the one with response, "write-without-response" only the other.
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<bool>("read");
        QTest::addColumn<bool>("withResponse");
        QTest::addColumn<bool>("withoutResponse");
        QTest::addColumn<bool>("notify");
        QTest::newRow("read notify") << QStringList{"read", "notify"} << true << false << false << true;
        QTest::newRow("write only") << QStringList{"write"} << false << true << false << false;
        QTest::newRow("command only") << QStringList{"write-without-response"} << false << false << true << false;
        QTest::newRow("indicate") << QStringList{"indicate"} << false << false << false << true;
        QTest::newRow("none") << QStringList() << false << false << false << false;
    }

    void supports()
    {
        QFETCH(QStringList, flags);
        vble_characteristic* c = vble_characteristic_create(m_device, kChr1);
        vble_characteristic_set_flags(c, flagList(flags));
        // QTEST compares with the named column of the current row and needs the same type on both
        // sides, hence the cast from GLib's integer boolean to bool.
        QTEST(bool(vble_characteristic_supports_read(c)), "read");
        QTEST(bool(vble_characteristic_supports_write(c, WITH_RESPONSE)), "withResponse");
        QTEST(bool(vble_characteristic_supports_write(c, WITHOUT_RESPONSE)), "withoutResponse");
        QTEST(bool(vble_characteristic_supports_notify(c)), "notify");
        vble_characteristic_free(c);
    }

    void textsAndLookups()
    {
        vble_service* s = vble_service_create(m_device, kSvcPath, kSvcUuid);
        vble_characteristic* first = vble_characteristic_create(m_device, kChr1);
        vble_characteristic* second = vble_characteristic_create(m_device, kChr2);
        vble_characteristic* other = vble_characteristic_create(m_device, kChr3);
        // first and second share a UUID on purpose: the lookup has to return the one that was
        // added first.
        vble_characteristic_set_uuid(first, kUuidA);
        vble_characteristic_set_uuid(second, kUuidA);
        vble_characteristic_set_uuid(other, kUuidB);
        // The link is set in both directions by separate calls. The service needs its list for
        // lookups, the characteristic its service for the service_uuid in its text.
        for (auto* c : {first, second, other}) {
            vble_service_add_characteristic(s, c);
            vble_characteristic_set_service(c, s);
        }
        QCOMPARE(vble_service_get_characteristic(s, kUuidA), first);
        QCOMPARE(vble_service_get_characteristic(s, kUuidB), other);
        QVERIFY(vble_service_get_characteristic(s, kCudUuid) == nullptr);
        QCOMPARE(g_list_length(vble_service_get_characteristics(s)), 3u);

        char* text = vble_characteristic_to_string(first);
        QCOMPARE(QByteArray(text), QByteArray("Characteristic{uuid='00002a37-0000-1000-8000-00805f9b34fb', flags='[]', "
                                              "properties=0, service_uuid='0000180d-0000-1000-8000-00805f9b34fb, mtu=23'}"));
        g_free(text);
        // The vendor flag appears in the text but adds nothing to the number: 18 is 0x12, read and
        // notify.
        vble_characteristic_set_flags(first, flagList({"read", "notify", "x-vendor"}));
        vble_characteristic_set_mtu(first, 185);
        text = vble_characteristic_to_string(first);
        QVERIFY2(QByteArray(text).contains("flags='[read, notify, x-vendor]', properties=18,"), text);
        QVERIFY(QByteArray(text).endsWith("mtu=185'}"));
        g_free(text);

        // Same path and same UUID as d2, so only the order of adding decides which one the lookup
        // returns.
        vble_descriptor* d1 = vble_descriptor_create(m_device, kDsc1);
        vble_descriptor* d2 = vble_descriptor_create(m_device, kDsc1);
        vble_descriptor_set_uuid(d1, kCudUuid);
        vble_descriptor_set_uuid(d2, kCudUuid);
        vble_descriptor_set_char(d1, first);
        // The path is stored besides the pointer to the characteristic; setting one does not
        // replace the other, and both are checked below.
        vble_descriptor_set_char_path(d1, kChr1);
        vble_descriptor_set_flags(d1, flagList({"read"}));
        vble_characteristic_add_descriptor(first, d1);
        vble_characteristic_add_descriptor(first, d2);
        QCOMPARE(vble_characteristic_get_descriptor(first, kCudUuid), d1);
        QVERIFY(vble_characteristic_get_descriptor(first, kUuidB) == nullptr);
        text = vble_descriptor_to_string(d1);
        QCOMPARE(QByteArray(text), QByteArray("Descriptor{uuid='00002901-0000-1000-8000-00805f9b34fb', flags='[read]', "
                                              "properties=0, char_uuid='00002a37-0000-1000-8000-00805f9b34fb'}"));
        g_free(text);
        QCOMPARE(QByteArray(vble_descriptor_get_char_path(d1)), QByteArray(kChr1));

        // The test frees each record itself, from descriptors up to the service. Freeing a parent
        // must therefore leave its children alone, or they would be freed twice.
        vble_descriptor_free(d1);
        vble_descriptor_free(d2);
        for (auto* c : {first, second, other})
            vble_characteristic_free(c);
        vble_service_free(s);
    }

    // From here on against the mocked BlueZ.
    void startMock()
    {
        // The old device was created without a connection, so it is replaced rather than updated.
        vble_device_free(m_device);
        // If a check below ends this function early, cleanupTestCase() must not find the freed
        // pointer.
        m_device = nullptr;
        QVERIFY2(m_bus.start(krtest::MockBus::BlueZ), qPrintable(m_bus.errorString()));
        GError* err = nullptr;
        // A connection of its own to the mock's address, not the shared system bus. The message
        // bus flag makes GDBus register with the bus daemon, which is needed before calls and
        // signals can be routed.
        m_conn = g_dbus_connection_new_for_address_sync(
            m_bus.address().toUtf8().constData(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                                 | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &err);
        QVERIFY2(m_conn, err ? err->message : "no connection");
        // Has to be set before vble_device_create(), as the device is expected to return this
        // connection right after it is made.
        m_adapter.connection = m_conn;
        m_device = vble_device_create(kDevPath, &m_adapter);
        QCOMPARE(vble_device_get_dbus_connection(m_device), m_conn);

        const QString bluez = krtest::MockBus::BluezName;
        QVERIFY(m_bus.addAdapter("hci0", "radio") == "/org/bluez/hci0");
        QVERIFY(m_bus.addDevice("hci0", "00:11:22:33:44:55", "Sensor") == kDevPath);
        QVERIFY(m_bus.addObject(bluez, kSvcPath, "org.bluez.GattService1",
                                {{"UUID", kSvcUuid}, {"Primary", true}, {"Device", QVariant::fromValue(QDBusObjectPath(kDevPath))}}));
        // Shared by all three characteristics, so they differ only by path and by how their
        // methods behave.
        const QVariantMap chrProps{{"UUID", kUuidA},
                                   {"Service", QVariant::fromValue(QDBusObjectPath(kSvcPath))},
                                   {"Flags", QStringList{"read", "write", "write-without-response", "notify"}},
                                   {"Notifying", false},
                                   {"Value", QByteArray()}};
        // StartNotify and StopNotify change "Notifying" on the object, so the client gets its
        // confirmation as a property change, the way it would from the daemon. WriteValue has an
        // empty output signature and returns nothing.
        QVERIFY2(m_bus.addObject(bluez, kChr1, kChrIface, chrProps,
                                 {{"ReadValue", "a{sv}", "ay", "ret = [1, 2, 3]"},
                                  {"WriteValue", "aya{sv}", "", ""},
                                  {"StartNotify", "", "", "self.UpdateProperties('org.bluez.GattCharacteristic1', {'Notifying': dbus.Boolean(True)})"},
                                  {"StopNotify", "", "", "self.UpdateProperties('org.bluez.GattCharacteristic1', {'Notifying': dbus.Boolean(False)})"}}),
                 qPrintable(m_bus.errorString()));
        // Used for the read and for both notify calls, which is why the notify test also looks for
        // the words "Read not permitted".
        const QString fail = "raise dbus.exceptions.DBusException('Read not permitted', name='org.bluez.Error.NotPermitted')";
        QVERIFY2(m_bus.addObject(bluez, kChr2, kChrIface, chrProps,
                                 {{"ReadValue", "a{sv}", "ay", fail}, {"StartNotify", "", "", fail}, {"StopNotify", "", "", fail}}),
                 qPrintable(m_bus.errorString()));
        // The sleep keeps the reply back for 0.3 seconds, long enough for a test to free the
        // record with the call still open.
        QVERIFY2(m_bus.addObject(bluez, kChr3, kChrIface, chrProps,
                                 {{"ReadValue", "a{sv}", "ay", "import time\ntime.sleep(0.3)\nret = [9]"}}),
                 qPrintable(m_bus.errorString()));
        QVERIFY2(m_bus.addObject(bluez, kDsc1, "org.bluez.GattDescriptor1",
                                 {{"UUID", kCudUuid}, {"Characteristic", QVariant::fromValue(QDBusObjectPath(kChr1))}},
                                 {{"ReadValue", "a{sv}", "ay", "ret = list(b'Heart rate')"}, {"WriteValue", "aya{sv}", "", ""}}),
                 qPrintable(m_bus.errorString()));
    }

    void readReturnsBytes()
    {
        vble_characteristic* c = makeChar(kChr1, kUuidA, {"read"});
        // Reset after the record is made and just before the call, so that the counter can be
        // waited on as exactly 1.
        g_seen = Seen();
        vble_characteristic_read(c);
        QVERIFY(krtest::waitFor([] { return g_seen.reads == 1; }, 30000));
        QCOMPARE(g_seen.readBytes, QByteArray("\x01\x02\x03", 3));
        QVERIFY(g_seen.readError.isEmpty());
        // The log is not cleared first: this is the first test to call anything on kChr1, and
        // another one placed before it would change the count.
        const auto calls = m_bus.getCalls(krtest::MockBus::BluezName, kChr1);
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].method, QStringLiteral("ReadValue"));
        const QVariantMap opts = krtest::MockBus::toMap(calls[0].args.value(0));
        QCOMPARE(opts.value("offset").toInt(), 0);
        // toInt() would accept any number type, so the type is checked on its own: the offset has
        // to travel as an unsigned 16-bit value.
        QCOMPARE(opts.value("offset").userType(), int(QMetaType::UShort));
        vble_characteristic_free(c);
    }

    void failedReadGivesNullAndError()
    {
        vble_characteristic* c = makeChar(kChr2, kUuidA, {"read"});
        g_seen = Seen();
        vble_characteristic_read(c);
        QVERIFY(krtest::waitFor([] { return g_seen.reads == 1; }, 30000));
        // An empty array would look the same in readBytes; the flag shows that the callback really
        // got a null value beside the error.
        QVERIFY(g_seen.readNull);
        QVERIFY2(g_seen.readError.contains("Read not permitted"), qPrintable(g_seen.readError));
        vble_characteristic_free(c);
    }

    void writeTypes_data()
    {
        QTest::addColumn<int>("writeType");
        QTest::addColumn<QString>("type");
        // The write type does not change the method called, only the "type" option that goes with
        // it: "request" expects a response, "command" does not.
        QTest::newRow("with response") << int(WITH_RESPONSE) << "request";
        QTest::newRow("without response") << int(WITHOUT_RESPONSE) << "command";
    }

    void writeTypes()
    {
        QFETCH(int, writeType);
        QFETCH(QString, type);
        // Earlier tests have left calls on this path, and the second row would also find the write
        // of the first.
        QVERIFY(m_bus.clearCalls(krtest::MockBus::BluezName, kChr1));
        vble_characteristic* c = makeChar(kChr1, kUuidA, {"write", "write-without-response"});
        g_seen = Seen();
        GByteArray* value = gbytes(QByteArray("\xaa\x55", 2));
        vble_characteristic_write(c, value, writeType);
        g_byte_array_free(value, TRUE); // the record keeps its own copy
        QVERIFY(krtest::waitFor([] { return g_seen.writes == 1; }, 30000));
        // The mock's WriteValue returns nothing, so the bytes in the callback can only come from
        // the record's own copy; the caller's array is already freed.
        QCOMPARE(g_seen.writeBytes, QByteArray("\xaa\x55", 2));
        QVERIFY(g_seen.writeError.isEmpty());
        const auto calls = m_bus.getCalls(krtest::MockBus::BluezName, kChr1);
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].method, QStringLiteral("WriteValue"));
        QCOMPARE(calls[0].args.value(0).toByteArray(), QByteArray("\xaa\x55", 2));
        const QVariantMap opts = krtest::MockBus::toMap(calls[0].args.value(1));
        QCOMPARE(opts.value("type").toString(), type);
        // The offset is sent with writes too, next to the type.
        QCOMPARE(opts.value("offset").toInt(), 0);
        vble_characteristic_free(c);
    }

    // "Value" reaches the notify callback; "Notifying" false calls back first,
    // then ends the subscription, so a later value is not delivered.
    void notifications()
    {
        vble_characteristic* c = makeChar(kChr1, kUuidA, {"read", "notify"});
        g_seen = Seen();
        vble_characteristic_start_notify(c);
        // The subscription is there as soon as the call returns, before any reply, so the
        // "Notifying" change that StartNotify causes cannot slip past it.
        QVERIFY(c->notify_signal != 0);
        QVERIFY(krtest::waitFor([] { return g_seen.notifyingStates == 1; }, 30000));
        QVERIFY(g_seen.notifyingError.isEmpty());
        QVERIFY(vble_characteristic_is_notifying(c));

        QVERIFY(m_bus.updateProperties(krtest::MockBus::BluezName, kChr1, kChrIface, {{"Value", QByteArray("\x6c\x01\x00\xff", 4)}}));
        QVERIFY(krtest::waitFor([] { return g_seen.notifies == 1; }, 30000));
        // The value holds a zero byte in the middle, so a copy that treats it as text would come
        // out short.
        QCOMPARE(g_seen.notifyBytes, QByteArray("\x6c\x01\x00\xff", 4));

        // Bodies of another type come from outside: dropped, nothing breaks.
        QVERIFY(m_bus.emitSignal(krtest::MockBus::BluezName, kChr1, "org.freedesktop.DBus.Properties",
                                 "PropertiesChanged", "s", {QString(kChrIface)}));
        // The first signal lacked the property map altogether. This one has the map, but with a
        // string for "Value" and a number for "Notifying"; neither may be converted and reported.
        QVERIFY(m_bus.updateProperties(krtest::MockBus::BluezName, kChr1, kChrIface, {{"Value", QString("text")}, {"Notifying", 7}}));
        // The absence of a callback cannot be waited for, so a full round trip has to pass before
        // the counters are compared.
        QVERIFY(settle());
        QCOMPARE(g_seen.notifies, 1);
        QCOMPARE(g_seen.notifyingStates, 1);

        QVERIFY(m_bus.updateProperties(krtest::MockBus::BluezName, kChr1, kChrIface, {{"Notifying", false}}));
        // The second callback comes from the property change alone; the test never calls
        // stop_notify here.
        QVERIFY(krtest::waitFor([] { return g_seen.notifyingStates == 2; }, 30000));
        QVERIFY(!vble_characteristic_is_notifying(c));
        QCOMPARE(c->notify_signal, 0u);
        QVERIFY(m_bus.updateProperties(krtest::MockBus::BluezName, kChr1, kChrIface, {{"Value", QByteArray("\x01", 1)}}));
        QVERIFY(settle());
        QCOMPARE(g_seen.notifies, 1);

        // Set from a collected tree: true subscribes once.
        vble_characteristic_set_notifying(c, TRUE);
        // Kept to show that setting true again leaves the same subscription in place. A second one
        // would deliver each value twice, and the first id would be lost.
        const guint id = c->notify_signal;
        QVERIFY(id != 0);
        vble_characteristic_set_notifying(c, TRUE);
        QCOMPARE(c->notify_signal, id);
        // The subscription's match rule reaches the bus before the value.
        QVERIFY(settle());
        QVERIFY(m_bus.updateProperties(krtest::MockBus::BluezName, kChr1, kChrIface, {{"Value", QByteArray("\x02", 1)}}));
        QVERIFY(krtest::waitFor([] { return g_seen.notifies == 2; }, 30000));
        vble_characteristic_free(c); // frees with the subscription open
    }

    void failedNotifyCallsBackWithError()
    {
        // The flag is "indicate", so the call goes out through the other flag that allows
        // notifications, although the mock's object lists "notify".
        vble_characteristic* c = makeChar(kChr2, kUuidA, {"indicate"});
        g_seen = Seen();
        vble_characteristic_start_notify(c);
        QVERIFY(krtest::waitFor([] { return g_seen.notifyingStates == 1; }, 30000));
        QVERIFY(g_seen.notifyingError.contains("Read not permitted"));
        // A refused start leaves the record not notifying; only its error tells the caller.
        QVERIFY(!vble_characteristic_is_notifying(c));
        // Stopping is passed on to the mock even though no notification is active, so its refusal
        // arrives as a second callback.
        vble_characteristic_stop_notify(c);
        QVERIFY(krtest::waitFor([] { return g_seen.notifyingStates == 2; }, 30000));
        QVERIFY(!g_seen.notifyingError.isEmpty());
        vble_characteristic_free(c);
    }

    // The reply of a read whose record is gone touches nothing (ASan watches).
    void freeWithReadPending()
    {
        g_seen = Seen();
        // One slow and one quick reply: both records are freed right after the call, before the
        // event loop has had a chance to deliver either.
        for (const char* path : {kChr3, kChr1}) {
            vble_characteristic* c = makeChar(path, kUuidA, {"read"});
            vble_characteristic_read(c);
            vble_characteristic_free(c);
        }
        vble_descriptor* d = vble_descriptor_create(m_device, kDsc1);
        vble_descriptor_set_read_cb(d, onDescRead);
        vble_descriptor_read(d);
        vble_descriptor_free(d);
        // The wait is well beyond the 0.3 seconds of kChr3, and it keeps the event loop running,
        // so that the late replies are really dispatched to where the freed records were.
        QTest::qWait(800); // past the slow reply
        QVERIFY(settle());
        QCOMPARE(g_seen.reads, 1); // only settle()'s own read
        QCOMPARE(g_seen.descReads, 0);
    }

    void descriptorReadWrite()
    {
        vble_descriptor* d = vble_descriptor_create(m_device, kDsc1);
        vble_descriptor_set_uuid(d, kCudUuid);
        vble_descriptor_set_read_cb(d, onDescRead);
        vble_descriptor_set_write_cb(d, onDescWrite);
        g_seen = Seen();
        vble_descriptor_read(d);
        QVERIFY(krtest::waitFor([] { return g_seen.descReads == 1; }, 30000));
        QCOMPARE(g_seen.descBytes, QByteArray("Heart rate"));
        // Takes out the ReadValue calls, from this test and the one before, so that only the write
        // is counted.
        QVERIFY(m_bus.clearCalls(krtest::MockBus::BluezName, kDsc1));
        GByteArray* v = gbytes("x");
        vble_descriptor_write(d, v);
        g_byte_array_free(v, TRUE);
        QVERIFY(krtest::waitFor([] { return g_seen.descWrites == 1; }, 30000));
        const auto calls = m_bus.getCalls(krtest::MockBus::BluezName, kDsc1);
        QCOMPARE(calls.size(), 1);
        const QVariantMap opts = krtest::MockBus::toMap(calls[0].args.value(1));
        // Unlike a characteristic write, this one sends no "type" option; comparing the full key
        // list would reveal any extra entry.
        QCOMPARE(opts.keys(), QStringList{"offset"});
        vble_descriptor_free(d);
    }

    void cleanupTestCase()
    {
        // The device uses the connection and the connection leads to the mock, so they are taken
        // down in that order. Both pointers can be null if startMock() ended early.
        if (m_device)
            vble_device_free(m_device);
        if (m_conn) {
            g_dbus_connection_close_sync(m_conn, nullptr, nullptr);
            g_object_unref(m_conn);
        }
        m_bus.stop();
    }
};

KR_TEST_MAIN_CORE(TestVbleGatt)
#include "tst_vblegatt.moc"
