/*
 * Checks the two varicode tables against each other and against the functions that use them. The
 * transmit table holds a right-aligned code with its length, the receive table the same code
 * left-aligned in 16 bits, and bitsOf() turns codes into readable strings for comparison. Beyond
 * ASCII the two directions differ: the receive table has codes up to 255, while the bit stream
 * gives fixed runs or nothing.
 */
#include "krtest.h"
#include "varicode.h"

#include <set>

class TstVaricode : public QObject
{
    Q_OBJECT
private slots:
    void tablesAgree();
    void extendedCodes_data();
    void extendedCodes();
    void codesAreDecodable();
    void bitsStream_data();
    void bitsStream();
    void asciiLookup();
};

// Writes the lowest n bits, highest first, which is the order on the air. Leading zeros are kept
// and bits above n are ignored.
static QString bitsOf(uint32_t code, int n)
{
    QString s;
    for (int i = n - 1; i >= 0; --i)
        s += ((code >> i) & 1) ? '1' : '0';
    return s;
}

void TstVaricode::tablesAgree()
{
    // The receive entries 0-127 are the transmit codes, left-aligned.
    for (int i = 0; i < 128; ++i) {
        const VaricodeEntry e = gVaricode_LUT[i];
        QVERIFY2(e.bits > 0 && e.bits <= 10, qPrintable(QString::number(i)));
        // For 'e', code 3 with 2 bits gives 3 << 14 = 0xC000, the value checked again below.
        QCOMPARE(VARICODE_TABLE[i], uint32_t(e.code) << (16 - e.bits));
    }
    // The transmit table has one entry past ASCII, and it is empty.
    QCOMPARE(gVaricode_LUT[128].code, uint16_t(0));
    QCOMPARE(gVaricode_LUT[128].bits, uint16_t(0));
    QCOMPARE(VARICODE_TABLE['e'], 0xC000u);
    QCOMPARE(bitsOf(gVaricode_LUT[' '].code, gVaricode_LUT[' '].bits), QString("1"));
    QCOMPARE(bitsOf(gVaricode_LUT['a'].code, gVaricode_LUT['a'].bits), QString("1011"));
    QCOMPARE(bitsOf(gVaricode_LUT['\n'].code, gVaricode_LUT['\n'].bits), QString("11101"));
    QCOMPARE(bitsOf(gVaricode_LUT['\r'].code, gVaricode_LUT['\r'].bits), QString("11111"));
}

void TstVaricode::extendedCodes_data()
{
    QTest::addColumn<int>("ch");
    QTest::addColumn<QString>("bits");
    QTest::newRow("128") << 128 << "1110111101";
    QTest::newRow("129") << 129 << "1110111111";
    QTest::newRow("130") << 130 << "1111010101";
}

void TstVaricode::extendedCodes()
{
    QFETCH(int, ch);
    QFETCH(QString, bits);
    const uint32_t code = varicode_table_code(VARICODE_TABLE[ch]);
    QCOMPARE(bitsOf(code, bits.size()), bits);
    // Codes beyond ASCII also stay within the low 16 bits.
    QCOMPARE(VARICODE_TABLE[ch] & 0xFFFF0000u, 0u);
}

void TstVaricode::codesAreDecodable()
{
    // Every code of the 256 is distinct, starts and ends with 1 and holds no
    // "00", so the receiver can find each one between two zero bits.
    std::set<uint32_t> seen;
    for (int i = 0; i < VARICODE_TABLE_SIZE; ++i) {
        const uint32_t code = varicode_table_code(VARICODE_TABLE[i]);
        QVERIFY2(code != 0, qPrintable(QString::number(i)));
        // insert() reports false for a code that is already there, so a duplicate fails at the
        // index that repeats it.
        QVERIFY2(seen.insert(code).second, qPrintable(QString::number(i)));
        int n = 0;
        for (uint32_t v = code; v; v >>= 1)
            ++n;
        QVERIFY(n <= 12);
        QVERIFY(!bitsOf(code, n).contains("00"));
    }
}

void TstVaricode::bitsStream_data()
{
    QTest::addColumn<int>("ch");
    QTest::addColumn<QString>("bits");
    QTest::newRow("e") << int('e') << "1100";
    QTest::newRow("space") << int(' ') << "100";
    QTest::newRow("NUL") << 0 << "101010101100";
    QTest::newRow("DEL") << 127 << "111011010100";
    // 128 and 129 do not stream their receive codes: 128 is 1110111101 in the table but goes out
    // here as eight ones.
    QTest::newRow("128 eight ones") << 128 << "11111111";
    QTest::newRow("129 eight zeros") << 129 << "00000000";
    QTest::newRow("130 nothing") << 130 << "";
    QTest::newRow("255 nothing") << 255 << "";
}

void TstVaricode::bitsStream()
{
    QFETCH(int, ch);
    QFETCH(QString, bits);
    // Each element holds one bit as the number 0 or 1, not as a digit character. The longest ASCII
    // code takes 10 + 2 = 12 of the 20.
    char buf[20];
    const int n = varicode_get_bits_stream(uint32_t(ch), buf);
    QString got;
    for (int i = 0; i < n; ++i)
        got += buf[i] ? '1' : '0';
    QCOMPARE(got, bits);
}

void TstVaricode::asciiLookup()
{
    // Every ASCII code is streamed as its code and two zeros, and its code
    // leads back to it.
    for (int ch = 0; ch < 128; ++ch) {
        char buf[20];
        const int n = varicode_get_bits_stream(uint32_t(ch), buf);
        QCOMPARE(n, gVaricode_LUT[ch].bits + 2);
        QCOMPARE(int(buf[n - 1]), 0);
        QCOMPARE(int(buf[n - 2]), 0);
        uint32_t code = 0;
        // Rebuilds the right-aligned code without its two closing zeros: 'e' streams as 1, 1, 0, 0
        // and gives 3.
        for (int i = 0; i < n - 2; ++i)
            code = (code << 1) | uint32_t(buf[i]);
        char out = 0;
        QCOMPARE(varicode_get_ascii(code, &out), 1);
        QCOMPARE(int(out), ch);
    }
    char out = 0;
    // 1001 contains "00", so it can be no character's code, and the lookup must return 0.
    QCOMPARE(varicode_get_ascii(0b1001, &out), 0);
}

KR_TEST_MAIN_CORE(TstVaricode)
#include "tst_varicode.moc"
