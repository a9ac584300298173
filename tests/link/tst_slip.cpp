/*
 * Pins the byte-level contract of slip_encode() and slip_decode(), first each on its own against
 * fixed byte rows, then one feeding the other. The encoder escapes END and ESC, closes with one
 * END and returns the length written. The decoder skips leading ENDs, stops at the next one or at
 * the given length, and returns the number of decoded bytes or -1. The caller supplies the output
 * buffers, so their sizes are part of what is tested.
 */
#include "krtest.h"
#include "slip.h"

#include <QtTest>

#include <vector>

// SLIP encoding and decoding of the report stream.
class TestSlip : public QObject
{
    Q_OBJECT
private slots:
    void decode_data();
    void decode();
    void decodeNeverReadsPastInput();
    void encode_data();
    void encode();
    void roundTripEveryByte();
};

void TestSlip::decode_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("output");

    QTest::newRow("plain") << QByteArray::fromHex("010203") << 3 << QByteArray::fromHex("010203");
    QTest::newRow("empty") << QByteArray() << 0 << QByteArray();
    QTest::newRow("esc-end") << QByteArray::fromHex("01dbdc02") << 3 << QByteArray::fromHex("01c002");
    QTest::newRow("esc-esc") << QByteArray::fromHex("dbdd") << 1 << QByteArray::fromHex("db");
    // The ESC is dropped and the byte after it is kept, so two bytes in give one byte out and no
    // error.
    QTest::newRow("esc-other kept as data") << QByteArray::fromHex("db41") << 1 << QByteArray::fromHex("41");
    QTest::newRow("end first skipped") << QByteArray::fromHex("c00102") << 2 << QByteArray::fromHex("0102");
    QTest::newRow("ends first skipped") << QByteArray::fromHex("c0c0c005") << 1 << QByteArray::fromHex("05");
    QTest::newRow("end last stops") << QByteArray::fromHex("0102c0") << 2 << QByteArray::fromHex("0102");
    QTest::newRow("end mid stops") << QByteArray::fromHex("01c00203") << 1 << QByteArray::fromHex("01");
    // A run of ENDs is an empty frame with result 0, which is distinct from the -1 of a broken
    // escape.
    QTest::newRow("only ends") << QByteArray::fromHex("c0c0") << 0 << QByteArray();
    QTest::newRow("esc last") << QByteArray::fromHex("0102db") << -1 << QByteArray();
    QTest::newRow("esc alone") << QByteArray::fromHex("db") << -1 << QByteArray();
    // An ESC at the end fails the whole input, even though the escape before it was decoded
    // properly.
    QTest::newRow("escaped end then esc last") << QByteArray::fromHex("dbdcdb") << -1 << QByteArray();
}

void TestSlip::decode()
{
    QFETCH(QByteArray, input);
    QFETCH(int, result);
    QFETCH(QByteArray, output);
    // Decoding never lengthens the data, so the input size is enough. The extra byte keeps the
    // buffer from being empty for the empty row.
    std::vector<char> buf(size_t(input.size()) + 1, '\x55');
    const int n = slip_decode(input.constData(), buf.data(), input.size());
    QCOMPARE(n, result);
    // After -1 the buffer contents are not compared; only the result counts.
    if (n >= 0)
        QCOMPARE(QByteArray(buf.data(), n), output);
}

void TestSlip::decodeNeverReadsPastInput()
{
    // The bytes beyond len are an END and data that must not be taken in:
    // a decoder reading on would return 3 or treat the ESC as complete.
    const QByteArray wire = QByteArray::fromHex("0102dbdc07c0");
    char out[8];
    QCOMPARE(slip_decode(wire.constData(), out, 3), -1);        // "01 02 db": ESC is last
    // With a length of 2 the ESC lies outside the input, so the same bytes now decode without
    // error.
    QCOMPARE(slip_decode(wire.constData(), out, 2), 2);
    // Heap copy of exactly len bytes: AddressSanitizer catches any overread.
    std::vector<char> exact(wire.constData(), wire.constData() + 4);
    QCOMPARE(slip_decode(exact.data(), out, int(exact.size())), 3);
    QCOMPARE(QByteArray(out, 3), QByteArray::fromHex("0102c0"));
}

void TestSlip::encode_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("wire");
    QTest::newRow("plain") << QByteArray::fromHex("0102") << QByteArray::fromHex("0102c0");
    QTest::newRow("empty") << QByteArray() << QByteArray::fromHex("c0");
    QTest::newRow("end") << QByteArray::fromHex("c0") << QByteArray::fromHex("dbdcc0");
    QTest::newRow("esc") << QByteArray::fromHex("db") << QByteArray::fromHex("dbddc0");
    QTest::newRow("end first and last") << QByteArray::fromHex("c001c0") << QByteArray::fromHex("dbdc01dbdcc0");
    // DC and DD have a meaning only after an ESC, so on their own they go out as they are.
    QTest::newRow("esc-like bytes untouched") << QByteArray::fromHex("dcdd") << QByteArray::fromHex("dcddc0");
}

void TestSlip::encode()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, wire);
    // Each byte may double and one END follows, so this is the least size that fits any input.
    std::vector<char> out(size_t(input.size()) * 2 + 1);
    const int n = slip_encode(input.constData(), out.data(), input.size());
    QCOMPARE(QByteArray(out.data(), n), wire);
}

void TestSlip::roundTripEveryByte()
{
    // The worst case doubles every byte: 2 * len + 1 must be enough.
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    // The input is now 556 bytes, of which 302 need an escape (one END and one ESC from the loop,
    // 300 ENDs here). The frame is 556 + 302 + 1 = 859 bytes, within the bound of 1113.
    all.append(QByteArray(300, char(0xC0)));
    std::vector<char> wire(size_t(all.size()) * 2 + 1);
    const int n = slip_encode(all.constData(), wire.data(), all.size());
    QVERIFY(n <= all.size() * 2 + 1);
    QCOMPARE(wire[size_t(n - 1)], char(0xC0));
    std::vector<char> back(static_cast<size_t>(n));
    // The closing END is left out, so the decoder has to finish by length alone.
    QCOMPARE(slip_decode(wire.data(), back.data(), n - 1), all.size());
    QCOMPARE(QByteArray(back.data(), all.size()), all);
}

KR_TEST_MAIN_CORE(TestSlip)
#include "tst_slip.moc"
