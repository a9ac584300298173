/*
 * Checks the helper functions by calling them directly on small inputs and comparing the exact
 * text or bytes they give back. The UUID test also checks what is logged: a handler installed
 * before the first test collects GLib's critical messages in a static list, which is cleared
 * before each check. Strings, lists and arrays returned by the helpers belong to the test, which
 * frees them with the matching GLib call.
 */
#include "krtest.h"
#include "utility.h"

// Hex text, UUID rules with their messages, variants, device paths, ISO 8601.
class TestVbleUtility : public QObject
{
    Q_OBJECT

private:
    static QStringList s_criticals;
    // GLib calls this as a plain C function with no object, so it is static and so is the list it
    // fills.
    static void captureCritical(const gchar*, GLogLevelFlags, const gchar* message, gpointer)
    {
        s_criticals << QString::fromUtf8(message);
    }

private slots:
    void initTestCase()
    {
        // The null domain catches messages logged without a log domain. The fatal and recursion
        // flags are in the mask because GLib adds them to a message's level when they apply, and a
        // handler is chosen only if its mask covers all the bits.
        g_log_set_handler(nullptr, GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION),
                          captureCritical, nullptr);
    }

    void uuid_data()
    {
        QTest::addColumn<QByteArray>("uuid");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("message");
        QTest::newRow("lower case") << QByteArray("00002a1c-0000-1000-8000-00805f9b34fb") << true << QString();
        // Well formed apart from its case, so it gets a message of its own.
        QTest::newRow("capitals") << QByteArray("00002A1C-0000-1000-8000-00805F9B34FB") << false
                                  << "00002A1C-0000-1000-8000-00805F9B34FB is not entirely lowercase";
        QTest::newRow("short form") << QByteArray("2a1c") << false << "2a1c is not a valid UUID";
        // The last dash is still there; the text has 33 characters instead of 36.
        QTest::newRow("no dashes") << QByteArray("00002a1c000010008000-00805f9b34fb") << false
                                   << "00002a1c000010008000-00805f9b34fb is not a valid UUID";
        QTest::newRow("not hex") << QByteArray("00002a1g-0000-1000-8000-00805f9b34fb") << false
                                 << "00002a1g-0000-1000-8000-00805f9b34fb is not a valid UUID";
        QTest::newRow("empty") << QByteArray("") << false << " is not a valid UUID";
        // A default QByteArray is null, unlike the empty one in the row above, and the test turns
        // that into a null pointer.
        QTest::newRow("null") << QByteArray() << false << "uuid is NULL";
    }

    void uuid()
    {
        QFETCH(QByteArray, uuid);
        QFETCH(bool, valid);
        QFETCH(QString, message);
        s_criticals.clear();
        // constData() of a null QByteArray points to an empty string, so the null pointer has to
        // be passed explicitly.
        QCOMPARE(bool(is_valid_uuid(uuid.isNull() ? nullptr : uuid.constData())), valid);
        if (valid)
            QVERIFY(s_criticals.isEmpty());
        else
            QCOMPARE(s_criticals, QStringList{message});
    }

    void lowercaseAndReplace()
    {
        QVERIFY(is_lowercase(""));
        // Digits, punctuation and the empty string have no capitals and so count as lower case.
        QVERIFY(is_lowercase("ab-12_:x"));
        QVERIFY(!is_lowercase("abC"));
        // A writable array and not a literal, because the characters are replaced in the caller's
        // buffer.
        char text[] = "a_b_c";
        QCOMPARE(replace_char(text, '_', ':'), text);
        QCOMPARE(QByteArray(text), QByteArray("a:b:c"));
    }

    void hex()
    {
        const guint8 in[] = {0x00, 0x7f, 0xa5, 0xff};
        // Eight digits and one spare byte, whose 'X' must survive to show that the function stops
        // after the digits.
        char out[9];
        memset(out, 'X', sizeof(out));
        // The last argument counts hex digits, not input bytes: four bytes make 8.
        bytes_to_hex(out, in, 8);
        QCOMPARE(QByteArray(out, 9), QByteArray("007fa5ffX")); // no terminator written
        // An odd count ends on the high half of a byte: 00 and then the 7 of 7f.
        bytes_to_hex(out, in, 3);
        QCOMPARE(QByteArray(out, 3), QByteArray("007"));

        GByteArray* a = g_byte_array_new();
        g_byte_array_append(a, in, 4);
        GString* s = g_byte_array_as_hex(a);
        QCOMPARE(QByteArray(s->str), QByteArray("007fa5ff"));
        g_string_free(s, TRUE);
        g_byte_array_set_size(a, 0);
        s = g_byte_array_as_hex(a);
        QCOMPARE(QByteArray(s->str), QByteArray(""));
        g_string_free(s, TRUE);
        g_byte_array_free(a, TRUE);
    }

    void variants()
    {
        const gchar* strv[] = {"one", "two", "three", nullptr};
        // A new GVariant has a floating reference; sinking it makes it the test's own, to be
        // released by the unref below. The -1 says that the array ends with a null pointer.
        GVariant* as = g_variant_ref_sink(g_variant_new_strv(strv, -1));
        GList* list = g_variant_string_array_to_list(as);
        QCOMPARE(g_list_length(list), 3u);
        QCOMPARE(QByteArray(static_cast<char*>(g_list_nth_data(list, 0))), QByteArray("one"));
        QCOMPARE(QByteArray(static_cast<char*>(g_list_nth_data(list, 2))), QByteArray("three"));
        // The strings are freed along with the list nodes, so the caller owns both.
        g_list_free_full(list, g_free);
        g_variant_unref(as);

        const guint8 raw[] = {1, 2, 3};
        GVariant* ay = g_variant_ref_sink(g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, raw, 3, 1));
        GByteArray* b = g_variant_get_byte_array(ay);
        QCOMPARE(b->len, 3u);
        QCOMPARE(int(b->data[2]), 3);
        g_byte_array_free(b, TRUE);
        g_variant_unref(ay);
    }

    void pathToAddress_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("address");
        QTest::newRow("device") << QByteArray("/org/bluez/hci0/dev_00_11_22_33_44_55") << QByteArray("00:11:22:33:44:55");
        // An address takes 17 characters, six pairs and five separators, so here the whole path is
        // the address. In the row above only the last 17 count.
        QTest::newRow("exactly 17") << QByteArray("AA_BB_CC_DD_EE_FF") << QByteArray("AA:BB:CC:DD:EE:FF");
        // With 15 characters there is no room for an address, and the path comes back as it is.
        QTest::newRow("short") << QByteArray("/org/bluez/hci0") << QByteArray("/org/bluez/hci0");
        QTest::newRow("empty") << QByteArray("") << QByteArray("");
    }

    void pathToAddress()
    {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, address);
        char* a = path_to_address(path.constData());
        QCOMPARE(QByteArray(a), address);
        // The result is freed in every row, so even an unchanged path must come back as a newly
        // allocated string.
        g_free(a);
    }

    void iso8601()
    {
        GDateTime* utc = g_date_time_new_utc(2024, 3, 5, 7, 8, 9);
        char* s = vble_date_time_format_iso8601(utc);
        QCOMPARE(QByteArray(s), QByteArray("2024-03-05T07:08:09Z"));
        g_free(s);
        g_date_time_unref(utc);

        // The offset is in seconds east of UTC: 19800 is five and a half hours. The half hour
        // shows that the minutes of the offset are written too.
        GTimeZone* east = g_time_zone_new_offset(5 * 3600 + 30 * 60);
        GDateTime* dt = g_date_time_new(east, 2024, 3, 5, 7, 8, 9);
        s = vble_date_time_format_iso8601(dt);
        QCOMPARE(QByteArray(s), QByteArray("2024-03-05T07:08:09+05:30"));
        g_free(s);
        g_date_time_unref(dt);
        g_time_zone_unref(east);

        GTimeZone* west = g_time_zone_new_offset(-8 * 3600);
        // The local fields must be printed as they are: converted to UTC this moment would read
        // 07:00 on 1 January 2025.
        dt = g_date_time_new(west, 2024, 12, 31, 23, 0, 0);
        s = vble_date_time_format_iso8601(dt);
        QCOMPARE(QByteArray(s), QByteArray("2024-12-31T23:00:00-08:00"));
        g_free(s);
        g_date_time_unref(dt);
        g_time_zone_unref(west);
    }

    void rounding()
    {
        // The second argument is the number of decimal places: 36.44 * 10 = 364.4 rounds to 364
        // and gives 36.4, while 364.6 rounds up to 365.
        QCOMPARE(vble_round_with_precision(36.44f, 1), 36.4f);
        QCOMPARE(vble_round_with_precision(36.46f, 1), 36.5f);
        // Negative values go to the nearest number and not simply downwards, which would give -2.
        QCOMPARE(vble_round_with_precision(-1.255f, 0), -1.0f);
    }
};

QStringList TestVbleUtility::s_criticals;

KR_TEST_MAIN_CORE(TestVbleUtility)
#include "tst_vbleutility.moc"
