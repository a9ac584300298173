/*
 * Exercises an LE advertisement from the outside: the library exports it on its own bus
 * connection, while a separate client reads its properties, calls its methods and introspects its
 * path. One adapter and one log file, set up in initTestCase(), serve all cases, and each case
 * creates and frees its own advertisement. They share a single object path, so an advertisement
 * has to be withdrawn before the next case can export its own. The calls to BlueZ's advertising
 * manager finish asynchronously, and their outcome is read from the log.
 */
#include "adapter.h"
#include "advertisement.h"
#include "logger.h"

#include "blebus.h"
#include "busclient.h"

#include <QDBusObjectPath>
#include <QFile>

// The LE advertisement object on the mocked bus, read by the test's second
// connection as BlueZ would, and the adapter's advertising calls.
namespace {

const char kPath[] = "/org/bluez/vbleadvertisement";
const char kIface[] = "org.bluez.LEAdvertisement1";
const char kUuidA[] = "0000180d-0000-1000-8000-00805f9b34fb";
const char kUuidB[] = "0000180f-0000-1000-8000-00805f9b34fb";

// The caller owns the array and frees it. The bytes are copied in, so a temporary QByteArray may
// go away after the call. One built from a string literal ends at the first zero byte: "\x01\x02"
// gives two bytes.
GByteArray* bytes(const QByteArray& b)
{
    GByteArray* out = g_byte_array_new();
    g_byte_array_append(out, reinterpret_cast<const guint8*>(b.constData()), guint(b.size()));
    return out;
}

// The array borrows its strings: it has no free function, so g_ptr_array_free(a, TRUE) releases
// the pointer table and leaves the strings alone, which suits the static UUID constants.
GPtrArray* uuids(std::initializer_list<const char*> list)
{
    GPtrArray* a = g_ptr_array_new();
    for (const char* u : list)
        g_ptr_array_add(a, const_cast<char*>(u));
    return a;
}

} // namespace

class TestVbleAdvertisement : public QObject
{
    Q_OBJECT

    BleBus m_bus;
    BusClient m_client;
    vble_adapter* m_adapter = nullptr;
    QString m_logFile;

    const char* lib() const { return g_dbus_connection_get_unique_name(m_bus.conn); }

    // Reads the whole file anew on each call, lines of earlier cases included, so a contains()
    // check only proves something for text that no earlier step wrote. A file that can't be opened
    // reads as empty, and waitFor() just polls again.
    QString log() const
    {
        QFile f(m_logFile);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // Gives the value in GVariant text form, so one comparison covers type and content. Strings
    // print with their quotes, so an empty result means that no value came back, not that the
    // property is an empty string.
    QString prop(const char* name, QString* errorName = nullptr)
    {
        GVariant* v = m_client.property(lib(), kPath, kIface, name, errorName);
        const QString text = v ? printed(v) : QString();
        if (v)
            g_variant_unref(v);
        return text;
    }

    // Judged by introspecting the path from the client's side, so it tells what the bus sees
    // rather than what the library believes.
    bool registered() { return m_client.introspect(lib(), kPath).contains(kIface); }

private slots:
    // The order matters: the client needs the address of a started bus, and the mock must have
    // hci0 before the library is asked for its default adapter.
    void initTestCase()
    {
        QString err;
        QVERIFY2(m_bus.start(&err), qPrintable(err));
        QVERIFY2(m_client.open(m_bus.mock.address(), &err), qPrintable(err));
        m_logFile = krtest::sysroot() + "/tmp/vble.log";
        log_set_filename(m_logFile.toLocal8Bit().constData(), 1 << 24, 1);
        QCOMPARE(m_bus.mock.addAdapter("hci0", "radio"), QStringLiteral("/org/bluez/hci0"));
        m_adapter = vble_adapter_get_default(m_bus.conn);
        QVERIFY(m_adapter);
    }

    // The adapter is freed while the bus connection it was created on is still up. It is null if
    // the setup failed early.
    void cleanupTestCase()
    {
        if (m_adapter)
            vble_adapter_free(m_adapter);
        m_client.close();
        m_bus.stop();
    }

    void freshAdvertisement()
    {
        vble_advertisement* ad = vble_advertisement_create();
        QCOMPARE(QByteArray(vble_advertisement_get_path(ad)), QByteArray(kPath));
        vble_advertisement_register(ad, m_adapter);
        QCOMPARE(prop("Type"), QStringLiteral("'peripheral'"));
        // GVariant prints a type prefix for empty containers, since their type can't be told from
        // the content: "@as []" is an empty string array.
        QCOMPARE(prop("ServiceUUIDs"), QStringLiteral("@as []"));
        QCOMPARE(prop("ManufacturerData"), QStringLiteral("@a{qv} {}"));
        QCOMPARE(prop("ServiceData"), QStringLiteral("@a{sv} {}"));
        // No name: an error answer, and GetAll leaves it out.
        QString errorName;
        QCOMPARE(prop("LocalName", &errorName), QString());
        QCOMPARE(errorName, QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
        BusClient::Reply all;
        m_client.call(&all, lib(), kPath, "org.freedesktop.DBus.Properties", "GetAll", g_variant_new("(s)", kIface));
        QVERIFY2(all.value, qPrintable(all.errorMessage));
        QVERIFY(!printed(all.value).contains("LocalName"));
        QVERIFY(printed(all.value).contains("'Type': <'peripheral'>"));
        vble_advertisement_unregister(ad, m_adapter);
        QVERIFY(!registered());
        vble_advertisement_free(ad);
    }

    // What later reads return after the setters, registered or not.
    void setters()
    {
        vble_advertisement* ad = vble_advertisement_create();
        vble_advertisement_register(ad, m_adapter);
        vble_advertisement_set_local_name(ad, "KR570");
        GByteArray* first = bytes("\x01\x02");
        GByteArray* second = bytes("\x03");
        // The key goes out as a uint16, so 0x1004C (65612) keeps its low 16 bits, 0x4C, and is
        // read back as 76. The second call uses the same key and replaces the first value, leaving
        // one entry with the byte 0x03.
        vble_advertisement_set_manufacturer_data(ad, 0x1004C, first);
        vble_advertisement_set_manufacturer_data(ad, 0x1004C, second);
        vble_advertisement_set_service_data(ad, kUuidA, first);
        g_byte_array_free(first, TRUE); // the advertisement keeps copies
        g_byte_array_free(second, TRUE);
        GPtrArray* two = uuids({kUuidA, kUuidB});
        vble_advertisement_set_services(ad, two);
        g_ptr_array_free(two, TRUE);
        QCOMPARE(prop("LocalName"), QStringLiteral("'KR570'"));
        QCOMPARE(prop("ManufacturerData"), QStringLiteral("{uint16 76: <[byte 0x03]>}"));
        QCOMPARE(prop("ServiceData"), QStringLiteral("{'%1': <[byte 0x01, 0x02]>}").arg(kUuidA));
        QCOMPARE(prop("ServiceUUIDs"), QStringLiteral("['%1', '%2']").arg(kUuidA, kUuidB));
        GPtrArray* none = uuids({});
        vble_advertisement_set_services(ad, none);
        g_ptr_array_free(none, TRUE);
        QCOMPARE(prop("ServiceUUIDs"), QStringLiteral("@as []"));
        // A null name removes the property again: reading it gives the same error as on a fresh
        // advertisement.
        vble_advertisement_set_local_name(ad, nullptr);
        QString errorName;
        prop("LocalName", &errorName);
        QCOMPARE(errorName, QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
        // Freed while registered: the object goes with it.
        vble_advertisement_free(ad);
        QVERIFY(!registered());
    }

    // BlueZ's "Release" and anything unknown are answered, not left waiting.
    void methodsAnswered()
    {
        vble_advertisement* ad = vble_advertisement_create();
        vble_advertisement_register(ad, m_adapter);
        BusClient::Reply release;
        m_client.call(&release, lib(), kPath, kIface, "Release");
        QVERIFY2(release.value, qPrintable(release.errorMessage));
        QCOMPARE(printed(release.value), QStringLiteral("()"));
        BusClient::Reply unknown;
        m_client.call(&unknown, lib(), kPath, kIface, "Rewind");
        QCOMPARE(unknown.errorName, QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"));
        QVERIFY(log().contains("[Advertisement] advertisement method called"));
        vble_advertisement_free(ad);
    }

    // Without BlueZ's advertising manager the failure lines; with it, the
    // object is advertised and withdrawn when BlueZ agrees.
    void advertising()
    {
        vble_advertisement* ad = vble_advertisement_create();
        // No earlier case starts or stops advertising, so the failure lines awaited below can only
        // come from these two calls.
        vble_adapter_start_advertising(m_adapter, ad);
        QVERIFY(krtest::waitFor([&] { return log().contains("failed to register advertisement (error"); }, 30000));
        vble_adapter_stop_advertising(m_adapter, ad);
        QVERIFY(krtest::waitFor([&] { return log().contains("failed to unregister advertisement (error"); }, 30000));
        QVERIFY(registered()); // BlueZ did not agree: still there

        const QString adapterPath = "/org/bluez/hci0";
        // The methods have an empty body and no return value, so from here on the mock answers
        // both calls with success.
        QVERIFY(m_bus.mock.addMethod(krtest::MockBus::BluezName, adapterPath, "org.bluez.LEAdvertisingManager1",
                                     "RegisterAdvertisement", "oa{sv}", "", ""));
        QVERIFY(m_bus.mock.addMethod(krtest::MockBus::BluezName, adapterPath, "org.bluez.LEAdvertisingManager1",
                                     "UnregisterAdvertisement", "o", "", ""));
        vble_adapter_start_advertising(m_adapter, ad);
        QVERIFY(krtest::waitFor([&] { return log().contains("[Adapter] started advertising (00:01:02:03:04:05)"); },
                                30000));
        QVERIFY(registered());
        const QList<krtest::MockCall> calls = m_bus.mock.getCalls(krtest::MockBus::BluezName, adapterPath,
                                                                  "RegisterAdvertisement");
        // One recorded call although advertising was started twice: the attempt made before the
        // method existed is not in the mock's list.
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].args.value(0).value<QDBusObjectPath>().path(), QString(kPath));
        vble_adapter_stop_advertising(m_adapter, ad);
        QVERIFY(krtest::waitFor([&] { return log().contains("[Adapter] stopped advertising"); }, 30000));
        QVERIFY(!registered());
        vble_advertisement_free(ad);
    }
};

// The moc file is included at the end because the Q_OBJECT class is defined in this source file
// and not in a header.
KR_TEST_MAIN_CORE(TestVbleAdvertisement)
#include "tst_vbleadvertisement.moc"
