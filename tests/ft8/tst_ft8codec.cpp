// FT8 codec without audio: packing and unpacking, CRC, the LDPC tables and
// the tone encoder, checked against the protocol's vectors.
#include "krtest.h"

#include "ft8constants.h"
#include "ft8crc.h"
#include "ft8encode.h"
#include "ft8ldpc.h"
#include "ft8pack.h"
#include "ft8text.h"
#include "ft8unpack.h"
#include "ft8vectors.h"

#include <QRandomGenerator>
#include <QSet>

#include <cstring>

using namespace ft8;
using namespace ft8test;

namespace {

// Where the decoder shows a message differently from how it was typed; an
// empty text means the type is not supported and the decode fails.
const QHash<QString, QString>& unpackDifferences()
{
    // Texts missing from this table are expected back unchanged, because ft8Vector() looks them up
    // with the text itself as the default. A new entry is needed only where the decoder's output
    // differs, trailing space included.
    static const QHash<QString, QString> diff = {
        { "W9XYZ <PJ4/K1ABC> -11", "W9XYZ <...> -11" }, // no table of hashed calls
        { "<PJ4/K1ABC> W9XYZ", "<...> W9XYZ " },        // hashed, and no extra: ends with a space
        { "CQ PJ4/K1ABC", "CQ PJ4/K1ABC " },           // no extra: ends with a space
        { "CQ 3DA0XYZ KG53", "CQ 3DA0XYZ " },           // non-standard call: no grid
        { "K1ABC W9XYZ 579 WI", "" },                   // type 3
        { "K1ABC RR73; W9XYZ <KH1/KH7Z> -08", "" },     // type 0.1
        { "K1ABC W9XYZ 6A WI", "" },                    // type 0.3
    };
    return diff;
}

// Texts pack77 packs: plain callsigns with a grid, a report or an
// acknowledgement, and free text. Each packs back to a payload that shows the
// same text; `exact` says it is the vector's very payload. Where it is not:
// the vector carries the locator RR73 where pack77 writes the acknowledgement
// RR73, and free text shorter than 13 characters is laid from the left where
// the vector's encoder lays it from the right.
const QHash<QString, bool>& packedTexts()
{
    static const QHash<QString, bool> texts = {
        { "CQ K1ABC FN42", true }, { "K1ABC W9XYZ EN37", true }, { "W9XYZ K1ABC -11", true },
        { "K1ABC W9XYZ R-09", true }, { "W9XYZ K1ABC RRR", true }, { "K1ABC W9XYZ 73", true },
        { "K1ABC W9XYZ RR73", false }, { "TNX BOB 73 GL", true }, { "W9XYZ K1ABC +00", true },
        { "W9XYZ K1ABC R+05", true }, { "JA1XYZ VK2ABC QF56", true }, { "CQ W9XYZ EN37", true },
        { "HELLO WORLD", false },
    };
    return texts;
}

// A standard message from its fields.
QByteArray type1(quint32 a28, bool sufA, quint32 b28, bool sufB, bool r, quint32 grid, quint8 i3 = 1)
{
    // The suffix flag sits directly below the 28-bit call, so a and b are 29 bits each. With the R
    // bit, 15 grid bits and 3 type bits that makes 29 + 29 + 1 + 15 + 3 = 77, packed from the top
    // bit of p[0].
    const quint32 a = (a28 << 1) | (sufA ? 1 : 0);
    const quint32 b = (b28 << 1) | (sufB ? 1 : 0);
    quint8 p[10];
    p[0] = quint8(a >> 21);
    p[1] = quint8(a >> 13);
    p[2] = quint8(a >> 5);
    // Byte 3 is shared: the low 5 bits of a, then the top 3 of b.
    p[3] = quint8((a << 3) | (b >> 26));
    p[4] = quint8(b >> 18);
    p[5] = quint8(b >> 10);
    p[6] = quint8(b >> 2);
    // Byte 7 holds the last 2 bits of b, the R flag and the top 5 grid bits. Grid 32403 (0x7E93)
    // splits into 0x1F here, 0xA4 in p[8] and 3 in the top two bits of p[9], which is 0xC8 with i3
    // = 1.
    p[7] = quint8((b << 6) | (r ? 0x20 : 0) | ((grid >> 10) & 0x1F));
    p[8] = quint8(grid >> 2);
    p[9] = quint8((grid << 6) | (i3 << 3));
    return QByteArray(reinterpret_cast<const char*>(p), 10);
}

// Type 0 with a subtype; `bits71` fills the 71 text bits (right-aligned in 9 bytes).
QByteArray type0(quint8 n3, const QByteArray& bits71 = QByteArray(9, '\0'))
{
    // The 72 input bits have one spare bit at the top, so everything moves left by one and the
    // first text bit lands in bit 7 of p[0]. For input starting 7F ED, p[0] becomes 0xFE | 1 =
    // 0xFF.
    quint8 p[10] = {};
    for (int i = 0; i < 9; ++i)
        p[i] = quint8((quint8(bits71[i]) << 1) | (i + 1 < 9 ? quint8(bits71[i + 1]) >> 7 : 0));
    // n3 straddles two bytes: its high bit takes the place the shift left free in p[8], its low
    // two bits open p[9]. For n3 = 6 that is 1 and 0x80. The i3 bits stay 0, which marks the
    // message as type 0.
    p[8] = quint8((p[8] & 0xFE) | ((n3 >> 2) & 1));
    p[9] = quint8((n3 & 3) << 6);
    return QByteArray(reinterpret_cast<const char*>(p), 10);
}

// Returns the text and passes the result code through rc, so callers must call this before they
// read rc.
QString unpacked(const QByteArray& payload, int* rc)
{
    char text[kMessageSize];
    // The filler makes sure that an empty text after a failed decode was written by unpack77 and
    // did not come from a buffer that happened to hold zeros.
    std::memset(text, 'x', sizeof text);
    *rc = unpack77(bytes(payload), text);
    return QString::fromLatin1(text);
}

// Set during static initialisation, before any test runs. They serve both as fields for type1()
// and as expected values in packing_data().
const quint32 kK1ABC = quint32(pack28("K1ABC"));
const quint32 kW9XYZ = quint32(pack28("W9XYZ"));

} // namespace

// Qt Test runs initTestCase() first and then the other slots. A slot with a _data partner runs
// once per row, and QFETCH reads the columns by name, so the names and types must agree in both.
class TestFt8Codec : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A failure here stops the remaining tests. Without vectors the data-driven tests would
        // have no rows to check, and crcAndZeroPayload() needs at least one element for first().
        QVERIFY2(ft8Vectors().size() >= 20, "FT8 vectors missing");
        QVERIFY2(!ft4Vectors().isEmpty(), "FT4 vectors missing");
        // 6257896 is the lowest value of a standard call; the values just below it are hashed
        // calls, as the rows "hashed call top" and "lowest standard call" show.
        QVERIFY(kK1ABC >= 6257896 && kW9XYZ >= 6257896);
    }

    void ft8Vector_data()
    {
        // Rows carry an index, since a Ft8Vector column would need a registered meta type. The
        // test looks the vector up again, so ft8Vectors() must return the same order both times.
        QTest::addColumn<int>("index");
        const auto v = ft8Vectors();
        for (int i = 0; i < v.size(); ++i)
            QTest::newRow(qPrintable(v[i].text)) << i;
    }

    // Payload, CRC, codeword, checks and tones of every vector; the text the
    // decoder shows; the payload pack77 makes where it packs that type.
    void ft8Vector()
    {
        QFETCH(int, index);
        const Ft8Vector v = ft8Vectors()[index];

        // 77 payload bits and 14 CRC bits make 91, which take 12 bytes with 5 bits left over.
        uint8_t a91[12];
        add_crc(bytes(v.payload), a91);
        QCOMPARE(extract_crc(a91), v.crc);
        uint8_t cleared[12] = {};
        // Repeats the CRC by hand: it covers 82 bits, the 77 of the payload and 5 zeros. Byte 9
        // holds only 5 payload bits, so the mask 0xF8 clears its low three, and the zeroed byte 10
        // supplies the other two.
        std::memcpy(cleared, v.payload.constData(), 10);
        cleared[9] &= 0xF8;
        QCOMPARE(ft8_crc(cleared, 82), v.crc);
        uint8_t codeword[22];
        encode174(a91, codeword);
        // All 22 bytes are compared, so the padding bits after the codeword have to match the
        // vector too.
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(codeword), 22), v.codeword);

        // ldpc_check takes one bit per byte, so the codeword is spread out with the highest bit of
        // each byte first. Its result counts the checks that fail.
        uint8_t bits[kLdpcN];
        for (int i = 0; i < kLdpcN; ++i)
            bits[i] = (codeword[i / 8] >> (7 - i % 8)) & 1;
        QCOMPARE(ldpc_check(bits), 0);

        uint8_t tones[kFT8Symbols];
        // genft8 starts from the bare payload and does its own CRC and encoding, so this covers
        // the whole chain independently of the steps above.
        genft8(bytes(v.payload), tones);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(tones), kFT8Symbols), v.tones);

        int rc = 0;
        const QString text = unpacked(v.payload, &rc);
        const QString expected = unpackDifferences().value(v.text, v.text);
        if (expected.isEmpty()) {
            // A refused type must both report a negative code and leave an empty text behind.
            QVERIFY2(rc < 0, qPrintable(text));
            QCOMPARE(text, QString());
        } else {
            QCOMPARE(rc, 0);
            QCOMPARE(text, expected);
        }

        if (packedTexts().contains(v.text)) {
            uint8_t payload[10];
            QCOMPARE(pack77(v.text.toLatin1().constData(), payload), 0);
            const QByteArray packed(reinterpret_cast<const char*>(payload), 10);
            if (packedTexts().value(v.text))
                QCOMPARE(packed, v.payload);
            // Runs for exact and inexact entries alike; for the inexact ones it is the only check
            // on what the packed bits mean.
            QCOMPARE(unpacked(packed, &rc), v.text);
        }
    }

    void ft4Vector_data()
    {
        QTest::addColumn<int>("index");
        const auto v = ft4Vectors();
        for (int i = 0; i < v.size(); ++i)
            QTest::newRow(qPrintable(v[i].text)) << i;
    }

    // The caller scrambles the payload; genft4 then gives the protocol's tones.
    void ft4Vector()
    {
        QFETCH(int, index);
        const Ft4Vector v = ft4Vectors()[index];
        QByteArray scrambled = v.payload;
        for (int i = 0; i < 10; ++i)
            scrambled[i] = char(quint8(scrambled[i]) ^ kFT4_XOR_sequence[i]);
        scrambled[9] = char(quint8(scrambled[9]) & 0xF8); // only 77 bits are scrambled
        QByteArray expected = v.scrambled;
        // The vector's three spare bits are masked as well, so that the comparison covers the 77
        // payload bits alone.
        expected[9] = char(quint8(expected[9]) & 0xF8);
        QCOMPARE(scrambled, expected);

        uint8_t tones[kFT4Symbols];
        genft4(bytes(v.scrambled), tones);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(tones), kFT4Symbols), v.tones);
    }

    // Each bit in three checks, each check of six or seven bits, both tables
    // describing the same graph; random messages encode to valid codewords.
    void ldpcTablesConsistent()
    {
        // Counts the bit-to-check connections from the side of the checks.
        int edges = 0;
        for (int m = 0; m < kLdpcM; ++m) {
            const int rows = kFT8_LDPC_num_rows[m];
            QVERIFY(rows == 6 || rows == 7);
            for (int i = 0; i < 7; ++i) {
                const int n = kFT8_LDPC_Nm[m][i];
                // A check of six bits leaves its seventh slot unused. Bit numbers in the table
                // start at 1, so 0 can serve as the filler.
                if (i >= rows) {
                    QCOMPARE(n, 0);
                    continue;
                }
                QVERIFY(n >= 1 && n <= kLdpcN);
                int seen = 0;
                // Looks the connection up in the opposite direction. Both tables count from 1
                // while the loops count from 0, hence n - 1 as the index and m + 1 as the value.
                // It must turn up exactly once in the bit's row.
                for (int j = 0; j < 3; ++j)
                    seen += kFT8_LDPC_Mn[n - 1][j] == m + 1;
                QVERIFY2(seen == 1, qPrintable(QString("check %1 bit %2").arg(m).arg(n)));
                ++edges;
            }
        }
        // kFT8_LDPC_Mn has three slots per bit, so the checks must account for the same total, 174
        // * 3 = 522.
        QCOMPARE(edges, kLdpcN * 3);
        for (int n = 0; n < kLdpcN; ++n) {
            // A set drops duplicates, so a size of 3 means the bit's three checks are all
            // different.
            QSet<int> checks;
            for (int j = 0; j < 3; ++j) {
                const int m = kFT8_LDPC_Mn[n][j];
                QVERIFY(m >= 1 && m <= kLdpcM);
                checks.insert(m);
            }
            QCOMPARE(checks.size(), 3);
        }

        // The fixed seed gives the same payloads on each run, so a failure can be reproduced. The
        // three bits past the 77th are random as well, so add_crc also meets payloads whose spare
        // bits are set.
        QRandomGenerator rng(570);
        for (int trial = 0; trial < 200; ++trial) {
            uint8_t payload[10];
            for (auto& b : payload)
                b = quint8(rng.bounded(256));
            uint8_t a91[12], codeword[22], bits[kLdpcN];
            add_crc(payload, a91);
            encode174(a91, codeword);
            for (int i = 0; i < kLdpcN; ++i)
                bits[i] = (codeword[i / 8] >> (7 - i % 8)) & 1;
            QCOMPARE(ldpc_check(bits), 0);
        }
    }

    // The all-zero payload: CRC 0, the all-zero codeword, tone 0 on every data
    // symbol of both modes; a changed payload bit always changes the CRC.
    void crcAndZeroPayload()
    {
        const uint8_t zero[10] = {};
        uint8_t a91[12], codeword[22];
        add_crc(zero, a91);
        QCOMPARE(extract_crc(a91), quint16(0));
        encode174(a91, codeword);
        for (auto b : codeword)
            QCOMPARE(int(b), 0);
        uint8_t zeroBits[kLdpcN] = {};
        QCOMPARE(ldpc_check(zeroBits), 0);

        uint8_t tones8[kFT8Symbols];
        genft8(zero, tones8);
        for (int s = 0; s < kFT8Symbols; ++s) {
            // The sync groups fill symbols 0-6, 36-42 and 72-78 and have tones of their own
            // whatever the payload. The 58 symbols between them carry 3 bits each, 174 in all.
            const bool sync = s < 7 || (s >= 36 && s < 43) || s >= 72;
            if (!sync)
                QCOMPARE(int(tones8[s]), int(kFT8_Gray_map[0]));
        }
        // The loop above only shows that data symbols go through the Gray map; this settles that
        // value 0 really is tone 0.
        QCOMPARE(int(kFT8_Gray_map[0]), 0);

        uint8_t tones4[kFT4Symbols];
        genft4(zero, tones4);
        QCOMPARE(int(tones4[0]), 0);
        QCOMPARE(int(tones4[104]), 0);
        // Symbols 1-4 and 100-103 are sync groups too, so the loop starts at 5 and ends at 99.
        // Without the two middle groups, 87 data symbols of 2 bits remain, again 174 bits.
        for (int s = 5; s < 100; ++s) {
            if ((s >= 34 && s <= 37) || (s >= 67 && s <= 70))
                continue;
            QCOMPARE(int(tones4[s]), 0);
        }

        // FT4 end symbols stay 0 for any payload.
        const uint8_t ones[10] = { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF8 };
        genft4(ones, tones4);
        QCOMPARE(int(tones4[0]), 0);
        QCOMPARE(int(tones4[104]), 0);

        const auto v = ft8Vectors().first();
        // Bits count from the top of byte 0. The last one, 76, is 0x80 >> 4 = 0x08 in byte 9, the
        // lowest bit that still belongs to the payload.
        for (int bit = 0; bit < 77; ++bit) {
            QByteArray p = v.payload;
            p[bit / 8] = char(quint8(p[bit / 8]) ^ (0x80 >> (bit % 8)));
            uint8_t m[12];
            add_crc(bytes(p), m);
            QVERIFY2(extract_crc(m) != v.crc, qPrintable(QString::number(bit)));
        }
    }

    void unpackEdgeCases_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<int>("rc");
        QTest::addColumn<QString>("text");

        const quint32 FN42 = quint32(packgrid("FN42"));
        QTest::newRow("DE") << type1(0, false, kK1ABC, false, false, FN42) << 0 << "DE K1ABC FN42";
        QTest::newRow("QRZ") << type1(1, false, kK1ABC, false, false, FN42) << 0 << "QRZ K1ABC FN42";
        QTest::newRow("CQ") << type1(2, false, kK1ABC, false, false, FN42) << 0 << "CQ K1ABC FN42";
        // Values 3 to 1002 mean CQ with a three-digit number, stored as 3 + number: 13 gives 010
        // and 1002 gives 999.
        QTest::newRow("CQ 010") << type1(13, false, kK1ABC, false, false, FN42) << 0 << "CQ 010 K1ABC FN42";
        QTest::newRow("CQ 999") << type1(1002, false, kK1ABC, false, false, FN42) << 0 << "CQ 999 K1ABC FN42";
        // CQ with letters starts at 1003 and counts in base 27 with blank as 0 and A as 1. DX is 4
        // * 27 + 24 = 132, and ZZZZ is 531440, which puts the top of the range at 532443.
        QTest::newRow("CQ one letter") << type1(1003 + 1, false, kK1ABC, false, false, FN42) << 0
                                       << "CQ A K1ABC FN42";
        QTest::newRow("CQ DX") << type1(1003 + 4 * 27 + 24, false, kK1ABC, false, false, FN42) << 0
                               << "CQ DX K1ABC FN42";
        QTest::newRow("CQ four letters") << type1(532443, false, kK1ABC, false, false, FN42) << 0
                                         << "CQ ZZZZ K1ABC FN42";
        // One past ZZZZ. The code tells which call failed: -1 for the first, and -2 in the next
        // row, where the second call holds the last value before the hashes.
        QTest::newRow("gap after CQ letters") << type1(532444, false, kK1ABC, false, false, FN42) << -1 << "";
        QTest::newRow("gap before hashes") << type1(kK1ABC, false, 2063591, false, false, FN42) << -2 << "";
        QTest::newRow("/R") << type1(kK1ABC, true, kW9XYZ, false, false, FN42) << 0 << "K1ABC/R W9XYZ FN42";
        // The suffix bit is the same as for /R; message type 2 makes it read as /P.
        QTest::newRow("/P") << type1(2, false, kK1ABC, true, false, FN42, 2) << 0 << "CQ K1ABC/P FN42";
        QTest::newRow("R grid") << type1(kK1ABC, false, kW9XYZ, false, true, FN42) << 0 << "K1ABC W9XYZ R FN42";
        // Locators AA00 to RR99 take the values 0 to 32399 (18 * 18 * 100). This row pins the text
        // for the value just after them, which starts again at AA00.
        QTest::newRow("grid 32400") << type1(kK1ABC, false, kW9XYZ, false, false, 32400) << 0
                                    << "K1ABC W9XYZ AA00";
        // The third field is empty here, but the space before it stays in the text.
        QTest::newRow("grid 32401") << type1(kK1ABC, false, kW9XYZ, false, false, 32401) << 0 << "K1ABC W9XYZ ";
        QTest::newRow("RRR") << type1(kK1ABC, false, kW9XYZ, false, false, 32402) << 0 << "K1ABC W9XYZ RRR";
        QTest::newRow("RR73") << type1(kK1ABC, false, kW9XYZ, false, false, 32403) << 0 << "K1ABC W9XYZ RR73";
        QTest::newRow("73") << type1(kK1ABC, false, kW9XYZ, false, false, 32404) << 0 << "K1ABC W9XYZ 73";
        // Reports are stored as 32435 plus the value in dB, so -15 is 32420. The largest 15-bit
        // value, 32767, gives +332.
        QTest::newRow("report 0") << type1(kK1ABC, false, kW9XYZ, false, false, 32435) << 0 << "K1ABC W9XYZ +00";
        QTest::newRow("report -15") << type1(kK1ABC, false, kW9XYZ, false, false, 32420) << 0
                                    << "K1ABC W9XYZ -15";
        QTest::newRow("report R-15") << type1(kK1ABC, false, kW9XYZ, false, true, 32420) << 0
                                     << "K1ABC W9XYZ R-15";
        QTest::newRow("report 100") << type1(kK1ABC, false, kW9XYZ, false, false, 32535) << 0
                                    << "K1ABC W9XYZ +100";
        QTest::newRow("report R+332") << type1(kK1ABC, false, kW9XYZ, false, true, 32767) << 0
                                      << "K1ABC W9XYZ R+332";
        // Hashed calls run from 2063592 to 6257895, which is 2^22 values; this row and the next
        // cover both ends.
        QTest::newRow("hashed call") << type1(kK1ABC, false, 2063592, false, false, 32435) << 0
                                     << "K1ABC <...> +00";
        QTest::newRow("hashed call top") << type1(6257895, false, kW9XYZ, false, false, 32401) << 0
                                         << "<...> W9XYZ ";
        // Offset 0 within the standard calls: the first symbol of each position gives a blank, two
        // zeros and three blanks, and 00 is what remains after trimming.
        QTest::newRow("lowest standard call") << type1(kK1ABC, false, 6257896, false, false, FN42) << 0
                                              << "K1ABC 00 FN42";
        // 0x18 is 3 << 3, so only the type field is set.
        QTest::newRow("type 3") << QByteArray::fromHex("00000000000000000018") << -1 << "";
        QTest::newRow("type 5") << type1(kK1ABC, false, kW9XYZ, false, false, FN42, 5) << -1 << "";
        QTest::newRow("type 7") << type1(kK1ABC, false, kW9XYZ, false, false, FN42, 7) << -1 << "";
        QTest::newRow("type 0.1") << type0(1) << -1 << "";
        QTest::newRow("type 0.6") << type0(6) << -1 << "";
        // Blank free text is a success with an empty text, so only the code 0 tells it from the
        // refused types above.
        QTest::newRow("13 spaces") << type0(0) << 0 << "";
        // Telemetry is shown as 18 hex digits, 72 bits for the 71 carried, so the first digit
        // cannot exceed 7.
        QTest::newRow("telemetry zero") << type0(5) << 0 << "000000000000000000";
        QTest::newRow("telemetry digits")
            << type0(5, QByteArray::fromHex("7fedcba9876543210f")) << 0 << "7FEDCBA9876543210F";
    }

    void unpackEdgeCases()
    {
        QFETCH(QByteArray, payload);
        QFETCH(int, rc);
        QFETCH(QString, text);
        int got = 0;
        QCOMPARE(unpacked(payload, &got), text);
        QCOMPARE(got, rc);
    }

    // The fields of type 4: the call is shown, its partner hashed.
    void unpackNonstandardFields()
    {
        for (const Ft8Vector& v : ft8Vectors()) {
            if (v.i3 != 4)
                continue;
            char f1[kFieldSize], f2[kFieldSize], f3[kFieldSize];
            QCOMPARE(unpack77_fields(bytes(v.payload), f1, f2, f3), 0);
            QCOMPARE(QString(f1), QString("CQ"));
            // The call must end the text or be followed by a space, so one cut short at its end
            // does not pass: PJ4/K1AB would fail against CQ PJ4/K1ABC.
            QVERIFY(v.text.endsWith(QString(f2)) || v.text.contains(QString(f2) + ' '));
        }
    }

    void packing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        // pack28 gets the rest of the message here and must look only at the leading word.
        QTest::newRow("DE") << "DE K1ABC" << 0;
        QTest::newRow("QRZ") << "QRZ K1ABC" << 1;
        QTest::newRow("CQ") << "CQ K1ABC" << 2;
        QTest::newRow("digit second") << "W9XYZ" << int(kW9XYZ);
        QTest::newRow("digit third") << "K1ABC" << int(kK1ABC);
        QTest::newRow("no digit") << "HELLO" << -1;
        QTest::newRow("lower case") << "k1abc" << -1;
        QTest::newRow("too long") << "K1ABCDEFG" << -1;
        QTest::newRow("six spaces") << "      " << -1;
        // Seven-character 3DA0 calls and calls starting 3X do not fit the six-place layout and
        // share the value of a substitute: 3D0XYZ, and QA1BC for 3XA1BC. The expected value is
        // therefore the substitute packed by the same function.
        QTest::newRow("3DA0") << "3DA0XYZ" << pack28("3D0XYZ");
        QTest::newRow("3X") << "3XA1BC" << pack28("QA1BC");
    }

    void packing()
    {
        QFETCH(QString, text);
        QFETCH(int, value);
        QCOMPARE(pack28(text.toLatin1().constData()), value);
    }

    // A text longer than any message is refused; a long free text keeps its
    // first 13 characters; RR73 packs as the acknowledgement.
    void packingBounds()
    {
        uint8_t payload[10];
        // payload is uninitialised at this point, so the zeros checked next must have been written
        // by pack77 even though it refuses the text.
        QCOMPARE(pack77(QByteArray(200, 'A').constData(), payload), -1);
        for (auto b : payload)
            QCOMPARE(int(b), 0);

        QCOMPARE(pack77("ABCDEFGHIJKLMNOPQRSTUVWX", payload), 0);
        int rc = 0;
        QCOMPARE(unpacked(QByteArray(reinterpret_cast<const char*>(payload), 10), &rc),
            QString("ABCDEFGHIJKLM"));

        QCOMPARE(pack77("K1ABC W9XYZ RR73", payload), 0);
        // The text reads the same in both forms, so the byte has to decide. The acknowledgement
        // gives 32403 >> 2 = 8100, low byte 0xA4; the locator RR73 would be 32373, low byte 0x9D.
        QCOMPARE(quint8(payload[8]), quint8(32403 >> 2)); // the acknowledgement, not the locator
        QCOMPARE(unpacked(QByteArray(reinterpret_cast<const char*>(payload), 10), &rc),
            QString("K1ABC W9XYZ RR73"));
        // A plain call passes; a hyphen, a slash or a length of 12 characters is refused.
        QCOMPARE(chkcall("K1ABC"), 1);
        QCOMPARE(chkcall("K1-ABC"), 0);
        QCOMPARE(chkcall("PJ4/K1ABC"), 0);
        QCOMPARE(chkcall("ABCDEFGHIJKL"), 0);
    }

    void digits_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("sign");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0 << 2 << true << "+00";
        QTest::newRow("minus 15") << -15 << 2 << true << "-15";
        QTest::newRow("three places") << 10 << 3 << false << "010";
        // The width is a minimum, not a limit, so 100 keeps its three digits. The sign flag only
        // adds the plus: the next row shows a minus without it.
        QTest::newRow("100 in two places") << 100 << 2 << true << "+100";
        QTest::newRow("minus 332") << -332 << 2 << false << "-332";
        QTest::newRow("int min") << INT_MIN << 2 << true << "-2147483648";
    }

    void digits()
    {
        QFETCH(int, value);
        QFETCH(int, width);
        QFETCH(bool, sign);
        QFETCH(QString, text);
        // The longest result, -2147483648, needs 12 bytes with its terminator.
        char out[16];
        char* end = int_to_dd(out, value, width, sign);
        QCOMPARE(QString(out), text);
        // The returned pointer stands on the terminator, which lets a caller go on writing from
        // there.
        QCOMPARE(int(end - out), text.size());
        // INT_MIN is not read back because its magnitude, 2147483648, does not fit in an int.
        if (value != INT_MIN)
            QCOMPARE(dd_to_int(out, int(text.size())), value);
    }

    void textHelpers()
    {
        // Table 0 ends at index 41; an index past the end gives an underscore.
        QCOMPARE(charn(41, 0), '?');
        QCOMPARE(charn(42, 0), '_');
        QCOMPARE(charn(37, 5), '/');
        QCOMPARE(nchar('/', 5), 37);
        QCOMPARE(nchar('a', 1), -1);
        // The length limits the reading, so the 12 after -09 is ignored. In the next line the text
        // ends before the length does, and reading stops there.
        QCOMPARE(dd_to_int("-0912", 3), -9);
        QCOMPARE(dd_to_int("+5", 3), 5);
        char s[] = "  AB  ";
        QCOMPARE(QString(trim(s)), QString("AB"));
        char f[32];
        // Lower case becomes upper case, and each run of spaces shrinks to one.
        fmtmsg(f, "cq  k1abc   fn42");
        QCOMPARE(QString(f), QString("CQ K1ABC FN42"));
    }
};

KR_TEST_MAIN_CORE(TestFt8Codec)
#include "tst_ft8codec.moc"
