/*
 * Feeds hand-made byte arrays to the parser and checks both the value that comes back and where
 * the read leaves the offset. The numeric readers share one table-driven test, which picks a
 * reader by name and runs it once on a fresh parser. The tests for short input and for strings set
 * the offset themselves, and there the order of calls matters, since a read starts where the one
 * before it stopped. The arrays stay the test's own and are freed after the parser that reads
 * them. The last test checks the arrays that are built from the clock.
 */
#include "krtest.h"
#include "parser.h"

#include <cmath>

// The byte reader over characteristic values: both byte orders, the medical
// float formats with their special values, and reads past the end.
class TestVbleParser : public QObject
{
    Q_OBJECT

private:
    // Copies the bytes into a new GByteArray that the caller must free. The size is passed on
    // explicitly, so zero bytes inside the data survive.
    static GByteArray* bytes(const QByteArray& b)
    {
        GByteArray* a = g_byte_array_new();
        g_byte_array_append(a, reinterpret_cast<const guint8*>(b.constData()), static_cast<guint>(b.size()));
        return a;
    }

private slots:
    void readers_data()
    {
        QTest::addColumn<QByteArray>("data");
        // The orders are GLib's values: 1234 is G_LITTLE_ENDIAN and 4321 is G_BIG_ENDIAN.
        QTest::addColumn<int>("order");
        QTest::addColumn<QString>("reader");
        // A double holds every 32-bit integer exactly, so one column serves the integer and the
        // float readers.
        QTest::addColumn<double>("expected");
        QTest::addColumn<int>("width");

        QTest::newRow("uint16 LE") << QByteArray("\x34\x12", 2) << 1234 << "uint16" << double(0x1234) << 2;
        QTest::newRow("uint16 BE") << QByteArray("\x34\x12", 2) << 4321 << "uint16" << double(0x3412) << 2;
        QTest::newRow("uint24 LE") << QByteArray("\x01\x02\x03", 3) << 1234 << "uint24" << double(0x030201) << 3;
        QTest::newRow("uint24 BE") << QByteArray("\x01\x02\x03", 3) << 4321 << "uint24" << double(0x010203) << 3;
        QTest::newRow("uint32 LE") << QByteArray("\x78\x56\x34\x12", 4) << 1234 << "uint32" << double(0x12345678) << 4;
        QTest::newRow("uint32 BE") << QByteArray("\x78\x56\x34\x12", 4) << 4321 << "uint32" << double(0x78563412) << 4;
        QTest::newRow("sint16 -2") << QByteArray("\xfe\xff", 2) << 1234 << "sint16" << -2.0 << 2;
        QTest::newRow("sint8 -1") << QByteArray("\xff", 1) << 1234 << "sint8" << -1.0 << 1;
        QTest::newRow("uint8 255") << QByteArray("\xff", 1) << 1234 << "uint8" << 255.0 << 1;
        // Little-endian 0xFF00016C: the top byte is the exponent, 0xFF = -1, and the low 24 bits
        // are the mantissa, 0x16C = 364, giving 364 * 10^-1 = 36.4.
        QTest::newRow("float 36.4") << QByteArray("\x6c\x01\x00\xff", 4) << 1234 << "float" << 36.4 << 4;
        QTest::newRow("float 36.4 BE") << QByteArray("\xff\x00\x01\x6c", 4) << 4321 << "float" << 36.4 << 4;
        QTest::newRow("float -1.0") << QByteArray("\xff\xff\xff\x00", 4) << 1234 << "float" << -1.0 << 4;
        // The special mantissas are expected as plain numbers, not as IEEE infinities or NaN:
        // 0x7FFFFE comes back as 8388606.
        QTest::newRow("float +inf") << QByteArray("\xfe\xff\x7f\x00", 4) << 1234 << "float" << 8388606.0 << 4;
        // The exponent of 5 must not scale a special value: the result stays 0x7FFFFF = 8388607.
        // The next two rows expect that same number for the mantissas 0x800000 and 0x800001.
        QTest::newRow("float NaN") << QByteArray("\xff\xff\x7f\x05", 4) << 1234 << "float" << 8388607.0 << 4;
        QTest::newRow("float NRes") << QByteArray("\x00\x00\x80\xfe", 4) << 1234 << "float" << 8388607.0 << 4;
        QTest::newRow("float reserved") << QByteArray("\x01\x00\x80\x00", 4) << 1234 << "float" << 8388607.0 << 4;
        QTest::newRow("float -inf") << QByteArray("\x02\x00\x80\x00", 4) << 1234 << "float" << 8388610.0 << 4;
        // The first mantissa after the special ones is an ordinary negative number again: 0x800003
        // - 0x1000000 = -8388605.
        QTest::newRow("float 0x800003") << QByteArray("\x03\x00\x80\x00", 4) << 1234 << "float" << -8388605.0 << 4;
        QTest::newRow("float exp +2") << QByteArray("\x05\x00\x00\x02", 4) << 1234 << "float" << 500.0 << 4;
        // The short format packs both parts into 16 bits: in 0xF16C the top nibble 0xF is the
        // exponent -1 and the low 12 bits 0x16C are 364.
        QTest::newRow("sfloat 36.4") << QByteArray("\x6c\xf1", 2) << 1234 << "sfloat" << 36.4 << 2;
        // The exponent nibble is signed, so 8 means -8 and 7, in the last row, is the largest
        // positive exponent.
        QTest::newRow("sfloat exp nibble 8") << QByteArray("\x01\x80", 2) << 1234 << "sfloat" << 1e-8 << 2;
        QTest::newRow("sfloat negative") << QByteArray("\xff\x0f", 2) << 1234 << "sfloat" << -1.0 << 2;
        QTest::newRow("sfloat exp 7") << QByteArray("\x02\x70", 2) << 1234 << "sfloat" << 2e7 << 2;
    }

    void readers()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, order);
        QFETCH(QString, reader);
        QFETCH(double, expected);
        QFETCH(int, width);

        GByteArray* a = bytes(data);
        vble_parser* p = parser_create(a, order);
        double got = 0;
        // A reader name that matches no branch leaves got at 0 and the offset unmoved; no row
        // expects 0, so a mistyped name fails.
        if (reader == "uint8") got = parser_get_uint8(p);
        else if (reader == "sint8") got = parser_get_sint8(p);
        else if (reader == "uint16") got = parser_get_uint16(p);
        else if (reader == "sint16") got = parser_get_sint16(p);
        else if (reader == "uint24") got = parser_get_uint24(p);
        else if (reader == "uint32") got = parser_get_uint32(p);
        else if (reader == "float") got = parser_get_float(p);
        else if (reader == "sfloat") got = parser_get_sfloat(p);
        // The tolerance is relative, because the expected values run from 1e-8 to above 10^9 and
        // powers of ten are not exact in binary.
        QVERIFY2(std::fabs(got - expected) <= std::fabs(expected) * 1e-9, qPrintable(QString::number(got, 'g', 12)));
        // A successful read moves the offset by exactly the size of its format.
        QCOMPARE(int(p->offset), width);
        parser_free(p);
        g_byte_array_free(a, TRUE);
    }

    // Too few bytes left: 0 (NULL, empty), the offset stays where it was.
    void pastTheEnd()
    {
        GByteArray* a = bytes(QByteArray("\x11\x22\x33", 3));
        vble_parser* p = parser_create(a, 1234);
        // One byte of three is left, too few for the readers up to the offset check below.
        parser_set_offset(p, 2);
        QCOMPARE(parser_get_uint16(p), guint16(0));
        QCOMPARE(parser_get_sint16(p), gint16(0));
        QCOMPARE(parser_get_uint24(p), guint32(0));
        QCOMPARE(parser_get_uint32(p), guint32(0));
        QCOMPARE(parser_get_float(p), 0.0);
        QCOMPARE(parser_get_sfloat(p), 0.0);
        QVERIFY(parser_get_date_time(p) == nullptr);
        // One check covers all the failed reads above, as none of them may move the offset.
        QCOMPARE(p->offset, 2u);
        QCOMPARE(parser_get_uint8(p), guint8(0x33)); // the last byte still reads
        QCOMPARE(p->offset, 3u);
        QCOMPARE(parser_get_uint8(p), guint8(0));
        QCOMPARE(parser_get_sint8(p), gint8(0));
        QCOMPARE(p->offset, 3u);
        // In 32 bits 0xFFFFFFFF + 4 is 3, which equals the array's length, so a bounds check that
        // adds first would let this read through.
        parser_set_offset(p, 0xFFFFFFFFu); // an offset near the top does not wrap
        QCOMPARE(parser_get_uint32(p), guint32(0));
        // Past the end the string reader still returns a GString, of length 0, which the caller
        // has to free.
        GString* s = parser_get_string(p);
        QCOMPARE(s->len, gsize(0));
        g_string_free(s, TRUE);
        parser_free(p);
        g_byte_array_free(a, TRUE);

        // Nothing was ever appended here, so the array may have no data block at all and the
        // length must be checked before a read.
        GByteArray* empty = g_byte_array_new();
        p = parser_create(empty, 4321);
        QCOMPARE(parser_get_uint8(p), guint8(0));
        parser_free(p);
        g_byte_array_free(empty, TRUE);
    }

    void stringFromOffset()
    {
        GByteArray* a = bytes(QByteArray("abCDE"));
        vble_parser* p = parser_create(a, 1234);
        parser_set_offset(p, 2);
        GString* s = parser_get_string(p);
        QCOMPARE(QByteArray(s->str, int(s->len)), QByteArray("CDE"));
        // Unlike the number readers, the string reader takes the rest of the array and leaves the
        // offset where it was.
        QCOMPARE(p->offset, 2u);
        g_string_free(s, TRUE);
        parser_free(p);
        QCOMPARE(a->len, 5u); // the array belongs to the caller
        g_byte_array_free(a, TRUE);
    }

    void dateTime()
    {
        // The year is two bytes, low one first: 0x07E8 = 2024. One byte each follows for month,
        // day, hour, minute and second. The 29th of February exists only because 2024 is a leap
        // year.
        GByteArray* a = bytes(QByteArray("\xe8\x07\x02\x1d\x17\x3b\x3a", 7)); // 2024-02-29 23:59:58
        vble_parser* p = parser_create(a, 1234);
        GDateTime* dt = parser_get_date_time(p);
        QVERIFY(dt);
        QCOMPARE(g_date_time_get_year(dt), 2024);
        QCOMPARE(g_date_time_get_month(dt), 2);
        QCOMPARE(g_date_time_get_day_of_month(dt), 29);
        QCOMPARE(g_date_time_get_hour(dt), 23);
        QCOMPARE(g_date_time_get_minute(dt), 59);
        QCOMPARE(g_date_time_get_second(dt), 58);
        QCOMPARE(p->offset, 7u);
        g_date_time_unref(dt);
        parser_free(p);
        g_byte_array_free(a, TRUE);

        // Fields no calendar has come from outside: NULL, no assertion.
        a = bytes(QByteArray("\xe8\x07\x0d\x20\x19\x3c\x3c", 7));
        // The year is still 2024, but the rest reads month 13, day 32, 25:60:60.
        p = parser_create(a, 1234);
        QVERIFY(parser_get_date_time(p) == nullptr);
        parser_free(p);
        g_byte_array_free(a, TRUE);
    }

    void currentTime()
    {
        // Taken before the calls under test, so the year they report can only be the same or,
        // across midnight on New Year's Eve, one later.
        GDateTime* before = g_date_time_new_now_local();
        GByteArray* ct = vble_get_current_time();
        GByteArray* dt = vble_get_date_time();
        QCOMPARE(ct->len, 10u);
        QCOMPARE(dt->len, 7u);
        const int year = ct->data[0] | (ct->data[1] << 8);
        QVERIFY(year == g_date_time_get_year(before) || year == g_date_time_get_year(before) + 1);
        QVERIFY(ct->data[2] >= 1 && ct->data[2] <= 12);
        QVERIFY(ct->data[3] >= 1 && ct->data[3] <= 31);
        QVERIFY(ct->data[4] <= 23 && ct->data[5] <= 59 && ct->data[6] <= 59);
        // The day of the week counts from 1 to 7.
        QVERIFY(ct->data[7] >= 1 && ct->data[7] <= 7);
        QCOMPARE(int(ct->data[9]), 1);
        // Only the two year bytes are compared, since the clock may move on between the two calls.
        QCOMPARE(QByteArray(reinterpret_cast<char*>(ct->data), 2), QByteArray(reinterpret_cast<char*>(dt->data), 2));
        g_byte_array_free(ct, TRUE);
        g_byte_array_free(dt, TRUE);
        g_date_time_unref(before);
    }
};

KR_TEST_MAIN_CORE(TestVbleParser)
#include "tst_vbleparser.moc"
