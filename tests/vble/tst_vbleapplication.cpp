/*
 * Drives a local GATT application over D-Bus and through its C functions, then compares replies,
 * signals, stored values and log text with what is expected. The application's callbacks record
 * into the global g_seen, and a case fills g_seen's error and refresh fields beforehand to steer
 * what the next callback answers. The bus, client and adapter are set up once and shared, while
 * each case builds its own application in an Owned guard. The exported paths are the same in each
 * full application, so the previous one has to be freed before the next is built. init() clears
 * the records between cases.
 */
#include "adapter.h"
#include "application.h"
#include "logger.h"

#include "blebus.h"
#include "busclient.h"

#include <QDBusObjectPath>
#include <QFile>

// The local GATT server on the mocked bus: the test's second connection
// plays BlueZ, calling the exported objects and listening to their signals.
namespace {

// The lower-case spelling matters: softChecks() shows that the same service UUID in capitals is
// refused when adding and not found when looked up.
const char kService[] = "0000180d-0000-1000-8000-00805f9b34fb";
const char kChar[] = "00002a37-0000-1000-8000-00805f9b34fb";
const char kChar2[] = "00002a38-0000-1000-8000-00805f9b34fb";
const char kDesc[] = "00002902-0000-1000-8000-00805f9b34fb";
const char kAppPath[] = "/org/bluez/vbleapplication";
// The numbers count from zero in the order fullApplication() adds things: kChar goes in first and
// becomes char0, kChar2 follows as char1. Changing that order changes which object these paths
// reach.
const char kCharPath[] = "/org/bluez/vbleapplication/service0/char0";
const char kDescPath[] = "/org/bluez/vbleapplication/service0/char0/desc0";
const char kCharIface[] = "org.bluez.GattCharacteristic1";
const char kDescIface[] = "org.bluez.GattDescriptor1";

// Works in both directions: the callbacks append to calls and written, while the tests set the
// other fields to script the callbacks. An empty error string means the callback accepts the
// request.
struct Seen
{
    QStringList calls;       // "read 00:11:..", "write ..", "start", "stop"
    QString readError;       // returned by the read callbacks when set
    QString writeError;      // returned by the write callbacks when set
    QByteArray refresh;      // set by the read callback before the reply when set
    QByteArray written;      // what the write callback was lent
};
Seen g_seen;
// These two own the bytes behind the error names the callbacks return. A pointer into a temporary
// toUtf8() result would dangle as soon as the callback returned; here it stays valid until the
// next refusal overwrites it.
QByteArray g_readError;
QByteArray g_writeError;
QList<QByteArray> g_criticals;

// Returns a new array that the caller owns. A successful vble_application_set_char_value() takes
// it over, but vble_application_notify() and a refused set leave it with the caller, who must free
// it. A plain literal passed in ends at its first zero byte, so data containing zeros needs an
// explicit length.
GByteArray* bytes(const QByteArray& b)
{
    GByteArray* out = g_byte_array_new();
    g_byte_array_append(out, reinterpret_cast<const guint8*>(b.constData()), guint(b.size()));
    return out;
}

// Returning null accepts the read; any other string becomes the D-Bus error name of the reply. A
// request without a device option arrives with a null address and is recorded as "-".
const char* onRead(vble_application* app, const char* address, const char*, const char*)
{
    g_seen.calls << QStringLiteral("read %1").arg(address ? address : "-");
    // Stores a new value while the read is still pending, which lets a test prove that the reply
    // is built after the callback and not before it.
    if (!g_seen.refresh.isEmpty())
        vble_application_set_char_value(app, kService, kChar, bytes(g_seen.refresh));
    return g_seen.readError.isEmpty() ? nullptr : (g_readError = g_seen.readError.toUtf8()).constData();
}

const char* onWrite(vble_application*, const char* address, const char*, const char*, GByteArray* b)
{
    g_seen.calls << QStringLiteral("write %1").arg(address ? address : "-");
    // The array is only lent for the duration of the call, so its bytes are copied out by length;
    // embedded zeros survive.
    g_seen.written = QByteArray(reinterpret_cast<const char*>(b->data), int(b->len));
    return g_seen.writeError.isEmpty() ? nullptr : (g_writeError = g_seen.writeError.toUtf8()).constData();
}

// Accepts the read in any case, so an error on a descriptor read comes from the application
// itself, as when no value is stored.
const char* onDescRead(vble_application*, const char*, const char*, const char*, const char* desc)
{
    g_seen.calls << QStringLiteral("desc read %1").arg(desc);
    return nullptr;
}

// Uses the same writeError switch and the same g_writeError buffer as onWrite(), so one setting
// refuses both kinds of write.
const char* onDescWrite(vble_application*, const char*, const char*, const char*, const char* desc, GByteArray*)
{
    g_seen.calls << QStringLiteral("desc write %1").arg(desc);
    return g_seen.writeError.isEmpty() ? nullptr : (g_writeError = g_seen.writeError.toUtf8()).constData();
}

void onStart(vble_application*, const char*, const char* c) { g_seen.calls << QStringLiteral("start %1").arg(c); }
void onStop(vble_application*, const char*, const char* c) { g_seen.calls << QStringLiteral("stop %1").arg(c); }

void onGlibLog(const gchar*, GLogLevelFlags level, const gchar* message, gpointer)
{
    // The level is a bit mask that may carry extra flags, so the critical bit is tested rather
    // than compared. Messages of other levels are dropped, and since this replaces GLib's default
    // handler nothing is printed for them.
    if (level & G_LOG_LEVEL_CRITICAL)
        g_criticals << QByteArray(message);
}

// Builds the options dictionary that BlueZ passes with reads and writes. The result is a floating
// reference, which g_variant_new() consumes through its "@a{sv}" placeholder, so callers do not
// release it. A null device leaves the key out altogether, which is how the tests produce a
// request with no address.
GVariant* byteOptions(const char* device)
{
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&b, "{sv}", "offset", g_variant_new_uint16(0));
    if (device)
        g_variant_builder_add(&b, "{sv}", "device", g_variant_new_object_path(device));
    return g_variant_builder_end(&b);
}

GVariant* ay(const QByteArray& b)
{
    // GLib copies the data here, so the QByteArray may be a temporary. The last argument is the
    // element size, one byte.
    return g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, b.constData(), gsize(b.size()), 1);
}

QByteArray fromAy(GVariant* v)
{
    // The pointer belongs to the variant, so the bytes are copied and the result outlives it. For
    // an empty array the count stays 0 and an empty QByteArray comes back.
    gsize n = 0;
    const char* d = static_cast<const char*>(g_variant_get_fixed_array(v, &n, 1));
    return QByteArray(d, int(n));
}

// Frees the application however the case ends, so a failed case leaves no
// object on the bus for the next one.
struct Owned
{
    // Setting this to null hands the application back to the test; freeUnregisters() does so
    // before freeing it by hand.
    vble_application* app;
    ~Owned()
    {
        if (app)
            vble_application_free(app);
    }
};

} // namespace

class TestVbleApplication : public QObject
{
    Q_OBJECT

    BleBus m_bus;
    BusClient m_client;
    // Created on m_bus.conn, so it must be freed before the bus is stopped. It stays null if setup
    // ends early.
    vble_adapter* m_adapter = nullptr;
    QString m_logFile;

    // The application is exported on the library's own connection and not under BlueZ's name, so
    // client calls and the signal subscription address this unique name.
    const char* lib() const { return g_dbus_connection_get_unique_name(m_bus.conn); }

    QString log() const
    {
        // Reads the file afresh on each call, so polling it inside waitFor() sees lines added in
        // the meantime. A file that cannot be opened gives an empty string, and a search in it
        // simply finds nothing.
        QFile f(m_logFile);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // An application with one service, a read-write-notify characteristic,
    // a second one without flags and a descriptor.
    vble_application* fullApplication()
    {
        // The caller owns the result and wraps it in Owned. Parents must be added before their
        // children, since adding to an unknown service or characteristic returns 22.
        vble_application* app = vble_create_application(m_adapter);
        vble_application_set_char_read_cb(app, onRead);
        vble_application_set_char_write_cb(app, onWrite);
        vble_application_set_desc_read_cb(app, onDescRead);
        vble_application_set_desc_write_cb(app, onDescWrite);
        vble_application_set_char_start_notify_cb(app, onStart);
        vble_application_set_char_stop_notify_cb(app, onStop);
        // The chain stops at the first step that does not return 0. By the properties read back
        // later, 0x18 is published as 'write' and 'notify', 0x41 as an empty flag list, and 0x02
        // on the descriptor as 'read'.
        if (vble_application_add_service(app, kService) != 0
            || vble_application_add_characteristic(app, kService, kChar, 0x18) != 0
            || vble_application_add_characteristic(app, kService, kChar2, 0x41) != 0
            || vble_application_add_descriptor(app, kService, kChar, kDesc, 0x02) != 0)
            qWarning("building the application failed");
        return app;
    }

private slots:
    void initTestCase()
    {
        QString err;
        QVERIFY2(m_bus.start(&err), qPrintable(err));
        QVERIFY2(m_client.open(m_bus.mock.address(), &err), qPrintable(err));
        m_logFile = krtest::sysroot() + "/tmp/vble.log";
        log_set_filename(m_logFile.toLocal8Bit().constData(), 1 << 24, 1);
        // The radio has to be on the mocked bus before the library looks for its default adapter,
        // or there would be nothing to find.
        QCOMPARE(m_bus.mock.addAdapter("hci0", "radio"), QStringLiteral("/org/bluez/hci0"));
        m_adapter = vble_adapter_get_default(m_bus.conn);
        QVERIFY(m_adapter);
        m_client.listen(lib());
        g_log_set_default_handler(onGlibLog, nullptr);
    }

    // Qt Test runs this before each test function and each data row, so call lists, criticals and
    // signal indexes start from empty every time.
    void init()
    {
        g_seen = Seen();
        g_criticals.clear();
        m_client.clearSignals();
    }

    void cleanupTestCase()
    {
        if (m_adapter)
            vble_adapter_free(m_adapter);
        m_client.close();
        m_bus.stop();
    }

    // Paths numbered by the entries before each insert; permissions become
    // flags; the objects answer their properties.
    void pathsFlagsAndProperties()
    {
        Owned owned{fullApplication()};
        vble_application* app = owned.app;
        QCOMPARE(QByteArray(vble_application_get_path(app)), QByteArray(kAppPath));
        // One snapshot is enough because each object is published, and logged, while
        // fullApplication() is still running.
        const QString text = log();
        QVERIFY(text.contains("[Application] successfully published application"));
        QVERIFY(text.contains(QStringLiteral("successfully published local service %1").arg(kService)));
        QVERIFY(text.contains(QStringLiteral("successfully published local characteristic %1").arg(kChar)));
        QVERIFY(text.contains(QStringLiteral("successfully published local descriptor %1").arg(kDesc)));

        // Each fetched property is a reference this test has to release, which is why v is
        // unreferenced before it is used again.
        GVariant* v = m_client.property(lib(), kCharPath, kCharIface, "Flags");
        QCOMPARE(printed(v), QStringLiteral("['write', 'notify']"));
        g_variant_unref(v);
        v = m_client.property(lib(), "/org/bluez/vbleapplication/service0/char1", kCharIface, "Flags");
        // An empty array has no elements to show its type, so GVariant prints it with a type
        // prefix: "@as []" here, "@ay []" for an empty value.
        QCOMPARE(printed(v), QStringLiteral("@as []"));
        g_variant_unref(v);
        v = m_client.property(lib(), kCharPath, kCharIface, "Descriptors");
        QCOMPARE(printed(v), QStringLiteral("[objectpath '%1']").arg(kDescPath));
        g_variant_unref(v);
        // An unset value looks different by route: GetManagedObjects leaves the key out, and
        // ReadValue answers org.bluez.Error.Failed.
        v = m_client.property(lib(), kCharPath, kCharIface, "Value"); // unset: empty
        QCOMPARE(printed(v), QStringLiteral("@ay []"));
        g_variant_unref(v);
        v = m_client.property(lib(), kCharPath, kCharIface, "Service");
        QCOMPARE(printed(v), QStringLiteral("objectpath '/org/bluez/vbleapplication/service0'"));
        g_variant_unref(v);
        v = m_client.property(lib(), "/org/bluez/vbleapplication/service0", "org.bluez.GattService1", "UUID");
        QCOMPARE(printed(v), QStringLiteral("'%1'").arg(kService));
        g_variant_unref(v);
        v = m_client.property(lib(), kDescPath, kDescIface, "Characteristic");
        QCOMPARE(printed(v), QStringLiteral("objectpath '%1'").arg(kCharPath));
        g_variant_unref(v);

        // A method the object does not have is answered, not left waiting.
        BusClient::Reply r;
        m_client.call(&r, lib(), kAppPath, "org.freedesktop.DBus.ObjectManager", "Frobnicate");
        QCOMPARE(r.errorName, QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"));
    }

    void managedObjects()
    {
        Owned owned{fullApplication()};
        vble_application* app = owned.app;
        BusClient::Reply r;
        m_client.call(&r, lib(), kAppPath, "org.freedesktop.DBus.ObjectManager", "GetManagedObjects");
        QVERIFY2(r.value, qPrintable(r.errorMessage));
        // The reply is a tuple, so the dictionary is its first child. That child is a new
        // reference, released separately from the reply.
        GVariant* objects = g_variant_get_child_value(r.value, 0);
        // One service, two characteristics and one descriptor make four; the application's root
        // object does not list itself.
        QCOMPARE(g_variant_n_children(objects), gsize(4));
        GVariant* service = g_variant_lookup_value(objects, "/org/bluez/vbleapplication/service0", nullptr);
        // Matched only up to the start of the path list, which leaves the order of the two
        // characteristics open; their count is checked below.
        QVERIFY2(printed(service).startsWith(QStringLiteral("{'org.bluez.GattService1': {'UUID': <'%1'>, "
                                                           "'Primary': <true>, 'Characteristics': <[objectpath")
                                                .arg(kService)),
                 qPrintable(printed(service)));
        GVariant* svcProps = g_variant_lookup_value(service, "org.bluez.GattService1", nullptr);
        // The lookup unwraps the variant around the property, so the child count below is the
        // number of paths and not 1 for the wrapper.
        GVariant* chars = g_variant_lookup_value(svcProps, "Characteristics", nullptr);
        QCOMPARE(g_variant_n_children(chars), gsize(2));
        g_variant_unref(chars);
        g_variant_unref(svcProps);
        g_variant_unref(service);

        // Without a value: no "Value"; the rest in order.
        GVariant* c = g_variant_lookup_value(objects, kCharPath, nullptr);
        // Printed dictionaries keep the order in which entries were added, so comparing the whole
        // text also pins the order of the properties.
        QCOMPARE(printed(c), QStringLiteral("{'org.bluez.GattCharacteristic1': {'UUID': <'%1'>, 'Service': "
                                            "<objectpath '/org/bluez/vbleapplication/service0'>, 'Flags': "
                                            "<['write', 'notify']>, 'Notifying': <false>, "
                                            "'Descriptors': <[objectpath '%2']>}}")
                                 .arg(kChar, kDescPath));
        g_variant_unref(c);
        GVariant* d = g_variant_lookup_value(objects, kDescPath, nullptr);
        QCOMPARE(printed(d), QStringLiteral("{'org.bluez.GattDescriptor1': {'UUID': <'%1'>, 'Characteristic': "
                                            "<objectpath '%2'>, 'Flags': <['read']>}}")
                                 .arg(kDesc, kCharPath));
        g_variant_unref(d);
        g_variant_unref(objects);

        // With a value: "Value" comes first.
        QCOMPARE(vble_application_set_char_value(app, kService, kChar, bytes("\x01\x02")), 0);
        BusClient::Reply r2;
        m_client.call(&r2, lib(), kAppPath, "org.freedesktop.DBus.ObjectManager", "GetManagedObjects");
        QVERIFY(r2.value);
        objects = g_variant_get_child_value(r2.value, 0);
        c = g_variant_lookup_value(objects, kCharPath, nullptr);
        QVERIFY2(printed(c).startsWith("{'org.bluez.GattCharacteristic1': {'Value': <[byte 0x01, 0x02]>, 'UUID'"),
                 qPrintable(printed(c)));
        g_variant_unref(c);
        g_variant_unref(objects);
        // The log writes values as plain hex, so the bytes 01 and 02 appear as 0102.
        QVERIFY(log().contains(QStringLiteral("set value <0102> to <%1>").arg(kChar)));
    }

    void readValue_data()
    {
        QTest::addColumn<QByteArray>("value");   // stored before the read (empty: none)
        QTest::addColumn<QByteArray>("refresh"); // set by the callback
        QTest::addColumn<QString>("error");      // returned by the callback
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("errorName");
        QTest::addColumn<QString>("errorMessage");
        QTest::newRow("accepted") << QByteArray("\x05\x06") << QByteArray() << QString() << QByteArray("\x05\x06")
                                  << QString() << QString();
        // The stored byte 05 is replaced by 07 08 09 during the callback, and the reply must carry
        // those three bytes.
        QTest::newRow("refreshed by the callback") << QByteArray("\x05") << QByteArray("\x07\x08\x09") << QString()
                                                   << QByteArray("\x07\x08\x09") << QString() << QString();
        // The callback accepts this read, yet there is nothing to send, so the application
        // supplies both error name and message.
        QTest::newRow("no value") << QByteArray() << QByteArray() << QString() << QByteArray()
                                  << QStringLiteral("org.bluez.Error.Failed") << QStringLiteral("no value");
        // The error name is the callback's own string, while the message is the application's
        // fixed text. The stored 05 is withheld.
        QTest::newRow("refused") << QByteArray("\x05") << QByteArray() << QStringLiteral("org.bluez.Error.NotPermitted")
                                 << QByteArray() << QStringLiteral("org.bluez.Error.NotPermitted")
                                 << QStringLiteral("read characteristic error");
    }

    void readValue()
    {
        QFETCH(QByteArray, value);
        QFETCH(QByteArray, refresh);
        QFETCH(QString, error);
        QFETCH(QByteArray, reply);
        QFETCH(QString, errorName);
        QFETCH(QString, errorMessage);
        Owned owned{fullApplication()};
        vble_application* app = owned.app;
        if (!value.isEmpty())
            vble_application_set_char_value(app, kService, kChar, bytes(value));
        g_seen.refresh = refresh;
        g_seen.readError = error;
        BusClient::Reply r;
        // The address given to the callback is derived from the device path: dev_00_11_22_33_44_55
        // becomes 00:11:22:33:44:55.
        m_client.call(&r, lib(), kCharPath, kCharIface, "ReadValue",
                      g_variant_new("(@a{sv})", byteOptions("/org/bluez/hci0/dev_00_11_22_33_44_55")));
        // The callback runs exactly once in each row, including those that end in an error.
        QCOMPARE(g_seen.calls, QStringList{"read 00:11:22:33:44:55"});
        QCOMPARE(r.errorName, errorName);
        QCOMPARE(r.errorMessage, errorMessage);
        if (errorName.isEmpty()) {
            QVERIFY(r.value);
            GVariant* v = g_variant_get_child_value(r.value, 0);
            QCOMPARE(fromAy(v), reply);
            g_variant_unref(v);
        }
    }

    // A write stores the value and notifies it whether or not notification
    // was started; a refused write changes nothing.
    void writeAndNotify()
    {
        Owned owned{fullApplication()};
        vble_application* app = owned.app;
        BusClient::Reply w;
        m_client.call(&w, lib(), kCharPath, kCharIface, "WriteValue",
                      g_variant_new("(@ay@a{sv})", ay("\x0a\x0b"), byteOptions(nullptr)));
        QVERIFY2(w.value, qPrintable(w.errorMessage));
        QCOMPARE(g_seen.calls, QStringList{"write -"});
        QCOMPARE(g_seen.written, QByteArray("\x0a\x0b"));
        // The array still belongs to the application, so it is read and not freed here.
        GByteArray* stored = vble_application_get_char_value(app, kService, kChar);
        QVERIFY(stored);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(stored->data), int(stored->len)), QByteArray("\x0a\x0b"));
        QVERIFY(!vble_application_char_is_notifying(app, kService, kChar));
        // The signal travels separately from the method reply, so it may not have arrived yet and
        // is waited for, up to 30 seconds.
        QVERIFY(krtest::waitFor([&] { return !m_client.signals_.isEmpty(); }, 30000));
        QCOMPARE(m_client.signals_[0].path, QString(kCharPath));
        QCOMPARE(m_client.signals_[0].iface, QString(kCharIface));
        QCOMPARE(printed(m_client.signals_[0].changed), QStringLiteral("{'Value': <[byte 0x0a, 0x0b]>}"));

        g_seen.writeError = QStringLiteral("org.bluez.Error.InvalidValueLength");
        BusClient::Reply refused;
        m_client.call(&refused, lib(), kCharPath, kCharIface, "WriteValue",
                      g_variant_new("(@ay@a{sv})", ay("\x0c"), byteOptions(nullptr)));
        // As with reads, the name comes from the callback and the message from the application.
        QCOMPARE(refused.errorName, QStringLiteral("org.bluez.Error.InvalidValueLength"));
        QCOMPARE(refused.errorMessage, QStringLiteral("write error"));
        // Fetched again rather than reusing the old pointer, since a write may replace the array.
        // Two bytes mean 0a 0b is still stored; the refused 0c would have left one.
        stored = vble_application_get_char_value(app, kService, kChar);
        QCOMPARE(int(stored->len), 2);
        g_seen.writeError.clear();

        BusClient::Reply s;
        m_client.call(&s, lib(), kCharPath, kCharIface, "StartNotify");
        QVERIFY(s.value);
        QVERIFY(vble_application_char_is_notifying(app, kService, kChar));
        GByteArray* note = bytes("\x2a");
        QCOMPARE(vble_application_notify(app, kService, kChar, note), 0);
        // Notifying only borrows the array, even when it succeeds, so the test frees it.
        g_byte_array_free(note, TRUE);
        BusClient::Reply c;
        // Confirm is answered with an empty success and reaches none of the recording callbacks,
        // so it leaves no entry in the list checked below.
        m_client.call(&c, lib(), kCharPath, kCharIface, "Confirm");
        QVERIFY(c.value);
        BusClient::Reply t;
        m_client.call(&t, lib(), kCharPath, kCharIface, "StopNotify");
        QVERIFY(t.value);
        QVERIFY(!vble_application_char_is_notifying(app, kService, kChar));
        // "write -" appears twice because the refused write also reached the callback; the refusal
        // is decided there.
        QCOMPARE(g_seen.calls,
                 (QStringList{"write -", "write -", QStringLiteral("start %1").arg(kChar), QStringLiteral("stop %1").arg(kChar)}));
        // Signals from one connection arrive in the order sent. Had the refused write notified,
        // index 1 would hold 0c instead of 2a.
        QVERIFY(krtest::waitFor([&] { return m_client.signals_.size() >= 2; }, 30000));
        QCOMPARE(m_client.signals_.size(), 2); // the refused write sent nothing
        QCOMPARE(printed(m_client.signals_[1].changed), QStringLiteral("{'Value': <[byte 0x2a]>}"));
        // The notified bytes are not stored.
        QCOMPARE(int(vble_application_get_char_value(app, kService, kChar)->len), 2);
        QVERIFY(log().contains(QStringLiteral("notified <2a> on <%1>").arg(kChar)));
    }

    void descriptorValue()
    {
        Owned owned{fullApplication()};
        QVERIFY(owned.app);
        BusClient::Reply none;
        // The callback accepts, but no value has been stored yet, so this first read must fail
        // with the descriptor's own message.
        m_client.call(&none, lib(), kDescPath, kDescIface, "ReadValue", g_variant_new("(@a{sv})", byteOptions(nullptr)));
        QCOMPARE(none.errorName, QStringLiteral("org.bluez.Error.Failed"));
        QCOMPARE(none.errorMessage, QStringLiteral("no value for descriptor"));
        BusClient::Reply w;
        // The length is given because the second byte is zero; without it the literal would be cut
        // to one byte.
        m_client.call(&w, lib(), kDescPath, kDescIface, "WriteValue",
                      g_variant_new("(@ay@a{sv})", ay(QByteArray("\x01\x00", 2)), byteOptions(nullptr)));
        QVERIFY(w.value);
        BusClient::Reply r;
        m_client.call(&r, lib(), kDescPath, kDescIface, "ReadValue", g_variant_new("(@a{sv})", byteOptions(nullptr)));
        QVERIFY(r.value);
        GVariant* got = g_variant_get_child_value(r.value, 0);
        QCOMPARE(fromAy(got), QByteArray("\x01\x00", 2));
        g_variant_unref(got);
        QCOMPARE(g_seen.calls, (QStringList{QStringLiteral("desc read %1").arg(kDesc),
                                            QStringLiteral("desc write %1").arg(kDesc),
                                            QStringLiteral("desc read %1").arg(kDesc)}));
        QVERIFY(m_client.signals_.isEmpty()); // no notification from a descriptor write
    }

    // Bad arguments warn, return 22 (or NULL) and change nothing.
    void softChecks()
    {
        // Starts from an empty application so that each missing parent can be tried in turn before
        // it is added.
        Owned owned{vble_create_application(m_adapter)};
        vble_application* app = owned.app;
        const char* upper = "0000180D-0000-1000-8000-00805F9B34FB";
        QCOMPARE(vble_application_add_characteristic(app, kService, kChar, 0x02), 22);
        // This looks for a whole message equal to the text, whereas the checks on the joined list
        // look for a fragment inside a longer message.
        QVERIFY(g_criticals.contains(QByteArray("service ") + kService + " does not exist"));
        QCOMPARE(vble_application_add_service(app, upper), 22);
        QVERIFY(g_criticals.join('\n').contains("is_valid_uuid(service_uuid)"));
        QCOMPARE(vble_application_add_service(app, kService), 0);
        // The service exists by now, so this failure is about the characteristic alone.
        QCOMPARE(vble_application_add_descriptor(app, kService, kChar, kDesc, 0), 22);
        QVERIFY(g_criticals.contains(QByteArray("characteristic ") + kChar + " does not exist"));
        GByteArray* b = bytes("\x01");
        // Because a refused set leaves ownership with the caller, the same array can go to the
        // notify call below and is then freed once.
        QCOMPARE(vble_application_set_char_value(app, kService, kChar, b), 22); // not taken
        QVERIFY(g_criticals.join('\n').contains(QByteArray("characteristic with uuid ") + kChar + " does not exist"));
        QCOMPARE(vble_application_notify(app, kService, kChar, b), 22);
        g_byte_array_free(b, TRUE);
        QCOMPARE(vble_application_add_characteristic(app, kService, kChar, 0x02), 0);
        vble_application_set_char_value(app, kService, kChar, bytes("\x03"));
        QVERIFY(vble_application_get_char_value(app, kService, kChar));
        // GLib's own check lets capitals pass; the lookup does not.
        QVERIFY(vble_application_get_char_value(app, upper, kChar) == nullptr);
        // kChar2 was not added to this application; an unknown characteristic counts as not
        // notifying.
        QVERIFY(!vble_application_char_is_notifying(app, kService, kChar2));
    }

    // Freeing withdraws every object from the bus.
    void freeUnregisters()
    {
        Owned owned{fullApplication()};
        vble_application* app = owned.app;
        // Shows that the object is there first, so that its absence after freeing means something.
        QVERIFY(m_client.introspect(lib(), kCharPath).contains(kCharIface));
        // Cleared before the explicit free, otherwise the guard's destructor would free the
        // application a second time.
        owned.app = nullptr;
        vble_application_free(app);
        QVERIFY(log().contains(QStringLiteral("freeing characteristic %1").arg(kCharPath)));
        for (const char* path : {kAppPath, "/org/bluez/vbleapplication/service0", kCharPath, kDescPath}) {
            const QString xml = m_client.introspect(lib(), path);
            // Introspection may still return a document for a path without objects, so the check
            // is for interface names and not for empty text.
            QVERIFY2(!xml.contains("interface name=\"org.bluez") && !xml.contains("ObjectManager"), path);
        }
        // The parent node lists its children, so this catches a path that lingers even with no
        // interface left on it.
        QVERIFY(!m_client.introspect(lib(), "/org/bluez").contains("vbleapplication"));
    }

    // The adapter hands the application's path to BlueZ's GATT manager.
    void registration()
    {
        Owned owned{fullApplication()};
        vble_application* app = owned.app;
        vble_adapter_register_application(m_adapter, app);
        // The mocked adapter has no RegisterApplication method yet, so the call fails. The
        // function itself returns nothing, and the outcome is seen only in the log.
        QVERIFY(krtest::waitFor([&] { return log().contains("failed to register application (error"); }, 30000));
        vble_adapter_unregister_application(m_adapter, app);
        QVERIFY(krtest::waitFor([&] { return log().contains("failed to unregister application (error"); }, 30000));

        // From here on the calls can succeed. Registering takes the application's path and an
        // options dictionary, "oa{sv}"; unregistering takes the path alone.
        QVERIFY(m_bus.mock.addMethod(krtest::MockBus::BluezName, "/org/bluez/hci0", "org.bluez.GattManager1",
                                     "RegisterApplication", "oa{sv}", "", ""));
        QVERIFY(m_bus.mock.addMethod(krtest::MockBus::BluezName, "/org/bluez/hci0", "org.bluez.GattManager1",
                                     "UnregisterApplication", "o", "", ""));
        vble_adapter_register_application(m_adapter, app);
        QVERIFY(krtest::waitFor([&] { return log().contains("[Adapter] successfully registered application"); }, 30000));
        vble_adapter_unregister_application(m_adapter, app);
        QVERIFY(krtest::waitFor([&] { return log().contains("[Adapter] successfully unregistered application"); }, 30000));
        const QList<krtest::MockCall> calls = m_bus.mock.getCalls(krtest::MockBus::BluezName, "/org/bluez/hci0",
                                                                  "RegisterApplication");
        // Only the second attempt counts, since the first was made before the method was added to
        // the mock.
        QCOMPARE(calls.size(), 1);
        // The first argument has D-Bus type "o", so it is unpacked as an object path and not as a
        // string.
        QCOMPARE(calls[0].args.value(0).value<QDBusObjectPath>().path(), QString(kAppPath));
    }
};

KR_TEST_MAIN_CORE(TestVbleApplication)
#include "tst_vbleapplication.moc"
