/*
 * Feeds byte streams to a BaseCommFramer and checks which reports come out and how its counters
 * move. A record is filled, given its CRC and SLIP-encoded, then handed over with append() in one
 * or more reads, and next() takes the finished reports out. The CRC routine is also pinned on its
 * own, by fixed answers and a bitwise loop, because a sender and receiver sharing one routine
 * could agree on a wrong result. Each run of a framing test makes its own framer, so the counters
 * start afresh and no leftover bytes carry over.
 */
#include "basecommframer.h"
#include "krtest.h"
#include "rawreport.h"
#include "slip.h"
#include "vcrc.h"

#include <QtTest>

#include <cstring>
#include <vector>

// The board's word-wise CRC-32 and the cutting of reports out of the stream.
class TestReportFraming : public QObject
{
    Q_OBJECT
private slots:
    void crcKnownAnswers_data();
    void crcKnownAnswers();
    void crcMatchesBitwiseDefinition();
    void streams_data();
    void streams();
    void escapeHeavyReportIsAccepted();
    void handBuiltReport_data();
    void handBuiltReport();
    void bufferStaysBounded_data();
    void bufferStaysBounded();
    void badFrameNeverOverwritesDelivery();

private:
    static basecomm_pack report(quint32 header, quint8 fill);
    static QByteArray frame(quint32 header, quint8 fill, bool endFirst = false);
};

basecomm_pack TestReportFraming::report(quint32 header, quint8 fill)
{
    basecomm_pack r;
    // The fill decides how much escaping the frame needs: 0x11 goes out plain, while 0xC0 and 0xDB
    // take two bytes each. It also lands in the crc field, so the record is not valid until
    // encodeReport() has put the real CRC there.
    std::memset(&r, fill, sizeof r);
    r.header = header;
    return r;
}

QByteArray TestReportFraming::frame(quint32 header, quint8 fill, bool endFirst)
{
    basecomm_pack r = report(header, fill);
    return BaseCommFramer::encodeReport(&r, endFirst);
}

void TestReportFraming::crcKnownAnswers_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<quint32>("crc");
    // With no words the start value comes back unchanged, which also shows that there is no final
    // inversion.
    QTest::newRow("no words") << QByteArray() << 0xFFFFFFFFu;
    QTest::newRow("one zero word") << QByteArray(4, '\0') << 0xC704DD7Bu;
    // The start value XORed with all ones is 0, and shifting 0 never brings up a top bit, so the
    // result stays 0.
    QTest::newRow("one ones word") << QByteArray(4, '\xff') << 0x00000000u;
    // Words 0x31323334 0x35363738 stored little-endian: CRC-32/MPEG-2 of "12345678".
    QTest::newRow("mpeg2 order") << QByteArray("43218765") << 0x49E3C2FBu;
    // Only whole words count: 11 / 4 gives 2, so the last 3 bytes leave the result as in the row
    // above.
    QTest::newRow("trailing bytes ignored") << QByteArray("43218765xyz") << 0x49E3C2FBu;
}

void TestReportFraming::crcKnownAnswers()
{
    QFETCH(QByteArray, bytes);
    QFETCH(quint32, crc);
    QCOMPARE(vcrc::calCRC32_STM32(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size()), crc);
    // This overload takes a count of words, not bytes, so only rows made of whole words can be put
    // to it. Copying into a vector of quint32 gives it properly aligned input.
    if (bytes.size() > 0 && bytes.size() % 4 == 0) {
        std::vector<quint32> words(size_t(bytes.size() / 4));
        std::memcpy(words.data(), bytes.constData(), size_t(bytes.size()));
        QCOMPARE(vcrc::calCRC32_STM32(words.data(), int(words.size())), crc);
    }
}

void TestReportFraming::crcMatchesBitwiseDefinition()
{
    // Bit by bit over each word, most significant bit first.
    quint32 seed = 12345;
    // 137 words are 548 bytes, the same 548 that escapeHeavyReportIsAccepted() counts as doubled.
    // The fixed seed and the unsigned wrap-around produce the same words in every run.
    std::vector<quint32> words(137);
    for (quint32& w : words) {
        seed = seed * 1103515245u + 12345u;
        w = seed;
    }
    quint32 crc = 0xFFFFFFFFu;
    for (quint32 w : words) {
        // The whole word enters at once, and the polynomial is applied whenever the bit shifted
        // out at the top was 1. Nothing is reflected.
        crc ^= w;
        for (int b = 0; b < 32; ++b)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : (crc << 1);
    }
    QCOMPARE(vcrc::calCRC32_STM32(words.data(), int(words.size())), crc);
}

void TestReportFraming::streams_data()
{
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<QList<quint32>>("headers");   // reports delivered, in order
    QTest::addColumn<int>("badLength");
    QTest::addColumn<int>("badCrc");

    const QByteArray a = frame(1, 0x11), b = frame(2, 0xC0), c = frame(3, 0xDB);
    QTest::newRow("one report") << QList<QByteArray>{a} << QList<quint32>{1} << 0 << 0;
    QTest::newRow("split across reads")
        << QList<QByteArray>{a.left(7), a.mid(7, 500), a.mid(507)} << QList<quint32>{1} << 0 << 0;
    // The header bytes 02 00 00 00 need no escape and the first fill byte does, so the first read
    // is five bytes long and ends on the ESC. The framer has to keep that half until the next
    // read.
    QTest::newRow("split inside an escape")
        << QList<QByteArray>{b.left(b.indexOf(char(0xDB)) + 1), b.mid(b.indexOf(char(0xDB)) + 1)}
        << QList<quint32>{2} << 0 << 0;
    QTest::newRow("several in one read") << QList<QByteArray>{a + b + c} << QList<quint32>{1, 2, 3} << 0 << 0;
    // The 17 noise bytes and the END after them make a frame of the wrong length. It costs one
    // badLength and leaves b whole.
    QTest::newRow("garbage between frames")
        << QList<QByteArray>{a + QByteArray("noise on the line") + QByteArray(1, char(0xC0)) + b}
        << QList<quint32>{1, 2} << 1 << 0;
    QByteArray badCrc = frame(9, 0x22);
    // 0x22 becomes 0x23, which is neither END nor ESC, so the length still fits and only the CRC
    // fails.
    badCrc[10] = char(badCrc[10] ^ 0x01);
    QTest::newRow("corrupt frame then good") << QList<QByteArray>{badCrc, a} << QList<quint32>{1} << 0 << 1;
    QTest::newRow("frames opened with END")
        << QList<QByteArray>{frame(1, 0x11, true), frame(2, 0xC0, true), frame(3, 0xDB, true)}
        << QList<quint32>{1, 2, 3} << 0 << 0;
    // The closing END of the first frame meets the opening END of the second. The empty frame
    // between them must not count as a bad length.
    QTest::newRow("END-opened frames in one read")
        << QList<QByteArray>{frame(1, 0x11, true) + frame(2, 0x33, true)} << QList<quint32>{1, 2} << 0 << 0;
    QByteArray escLast = frame(4, 0x44);
    // An ESC right before the END has nothing to escape. Such a frame counts under badLength, not
    // badCrc, and the one after it is still delivered.
    escLast.insert(escLast.size() - 1, char(0xDB));
    QTest::newRow("ESC before END") << QList<QByteArray>{escLast, c} << QList<quint32>{3} << 1 << 0;
    QTest::newRow("short frame") << QList<QByteArray>{a.mid(1), b} << QList<quint32>{2} << 1 << 0;
    // The END between two reports was lost: one frame of twice the length.
    QTest::newRow("END lost between reports")
        << QList<QByteArray>{a.left(a.size() - 1) + b} << QList<quint32>{} << 1 << 0;
    // An unfinished frame is no error: it is neither delivered nor counted while its END is
    // outstanding.
    QTest::newRow("tail waits for its END")
        << QList<QByteArray>{a + b.left(100)} << QList<quint32>{1} << 0 << 0;
}

void TestReportFraming::streams()
{
    QFETCH(QList<QByteArray>, reads);
    QFETCH(QList<quint32>, headers);
    QFETCH(int, badLength);
    QFETCH(int, badCrc);

    BaseCommFramer framer;
    QList<quint32> got;
    for (const QByteArray& r : reads) {
        framer.append(r.constData(), r.size());
        basecomm_pack out;
        // One read may complete several reports or none, so next() is called until it returns
        // false before more bytes go in.
        while (framer.next(&out)) {
            QCOMPARE(out.crc, BaseCommFramer::reportCrc(out));
            got << out.header;
        }
    }
    QCOMPARE(got, headers);
    QCOMPARE(int(framer.counters().badLength), badLength);
    QCOMPARE(int(framer.counters().badCrc), badCrc);
    QCOMPARE(int(framer.counters().good), headers.size());
}

void TestReportFraming::escapeHeavyReportIsAccepted()
{
    // Every byte escaped: 1104 bytes on the wire before the END.
    basecomm_pack r;
    // The header is filled as well, so each byte ahead of the CRC takes two on the wire, and the
    // framer's length limit has to leave room for that.
    std::memset(&r, 0xC0, sizeof r);
    QByteArray wire = BaseCommFramer::encodeReport(&r);
    // The CRC is computed into the record; re-encode with a CRC whose bytes
    // are also escapes is not possible in general, so count what we have.
    QVERIFY(wire.size() >= 2 * 548 + 1);
    BaseCommFramer framer;
    framer.append(wire.constData(), wire.size());
    basecomm_pack out;
    QVERIFY(framer.next(&out));
    // encodeReport() stored the CRC in r, so the whole record can be compared, CRC included.
    QCOMPARE(std::memcmp(&out, &r, sizeof r), 0);
}

void TestReportFraming::handBuiltReport_data()
{
    QTest::addColumn<bool>("keyBitFlipped");   // after the CRC was computed
    QTest::newRow("as the board sends it") << false;
    QTest::newRow("one bit of the key flipped") << true;
}

void TestReportFraming::handBuiltReport()
{
    // A report laid out byte by byte as the board sends it, its CRC and
    // SLIP done by the test's own code, never by the framer's.
    QFETCH(bool, keyBitFlipped);
    QByteArray raw(krtest::ReportSize, '\0');
    // Stored low byte first this is 5A DB C0 A5, so the header alone already needs both kinds of
    // escape.
    krtest::putLe(raw, 0, 0xA5C0DB5Au);
    for (int i = 0; i < 512; ++i)
        raw[4 + i] = char(i & 0xFF);   // every byte value, END and ESC among them
    krtest::putLe(raw, 516, BasebandStatus::Transmitting | BasebandStatus::PowerKey);
    raw[520] = char(87);     // receive level
    raw[521] = char(50);     // forward power
    raw[522] = char(0xC0);   // SWR 19.2
    raw[524] = char(138);    // voltage 1
    raw[526] = char(64);     // battery
    raw[528] = char(12);     // tuner capacitor
    krtest::putLe(raw, 532, 0xDB07, 2);   // power-down countdown
    raw[540] = char(0x5E);   // reserved: covered by the CRC all the same
    krtest::putLe(raw, 544, 0x000000C3u); // hand-microphone key
    // The CRC goes in after the last field is set; a field changed later makes the report invalid,
    // as the next step does on purpose.
    krtest::putLe(raw, krtest::ReportCrcOffset, krtest::rawReportCrc(raw));
    // 0xC3 becomes 0xC7, which needs no escape either, so the frame keeps its length and badCrc is
    // the one counter that moves.
    if (keyBitFlipped)
        raw[544] = char(raw[544] ^ 0x04);
    const QByteArray wire = krtest::rawSlipFrame(raw);
    QVERIFY(wire.size() > krtest::ReportSize + 1);   // escapes were needed

    BaseCommFramer framer;
    framer.append(wire.constData(), wire.size());
    basecomm_pack out;
    std::memset(&out, 0, sizeof out);
    QCOMPARE(framer.next(&out), !keyBitFlipped);
    QCOMPARE(int(framer.counters().badCrc), keyBitFlipped ? 1 : 0);
    QCOMPARE(int(framer.counters().badLength), 0);
    if (keyBitFlipped)
        return;
    QCOMPARE(out.header, 0xA5C0DB5Au);
    // Each spectrum position holds its own index modulo 256, so a byte lost or added while
    // unescaping would shift the values and show up here.
    QCOMPARE(int(out.spectrum[0xC0]), 0xC0);
    QCOMPARE(int(out.spectrum[0xDB]), 0xDB);
    QCOMPARE(out.status, quint32(BasebandStatus::Transmitting | BasebandStatus::PowerKey));
    QCOMPARE(int(out.rxlevel), 87);
    QCOMPARE(int(out.fwdpower), 50);
    QCOMPARE(int(out.swr), 0xC0);
    QCOMPARE(int(out.voltage1), 138);
    QCOMPARE(int(out.battery), 64);
    QCOMPARE(int(out.tuner_c), 12);
    QCOMPARE(int(out.powerdown_count), 0xDB07);
    QCOMPARE(out.hmic_key, 0x000000C3u);
    QCOMPARE(out.crc, krtest::getLe(raw, krtest::ReportCrcOffset));
}

void TestReportFraming::bufferStaysBounded_data()
{
    QTest::addColumn<QByteArray>("chunk");
    // No END ever arrives, so the framer can keep its bound only by giving up bytes.
    QTest::newRow("noise without END") << QByteArray(4000, 'x');
    // From the second chunk on, the leading END closes the 3999 noise bytes of the chunk before
    // it.
    QTest::newRow("END at start then noise") << (QByteArray(1, char(0xC0)) + QByteArray(3999, 'y'));
}

void TestReportFraming::bufferStaysBounded()
{
    QFETCH(QByteArray, chunk);
    BaseCommFramer framer;
    for (int i = 0; i < 200; ++i) {
        framer.append(chunk.constData(), chunk.size());
        // The noise never yields a report, so nothing is written through the null pointer.
        QVERIFY(!framer.next(nullptr));
        QVERIFY2(framer.size() <= BaseCommFramer::MaxFrameLength, qPrintable(QString::number(framer.size())));
    }
    const auto c = framer.counters();
    QVERIFY(c.bytesDropped > 0 || c.badLength > 0);
    QCOMPARE(int(c.good), 0);
    // The line recovers as soon as good frames come again.
    const QByteArray good = QByteArray(1, char(0xC0)) + frame(7, 0x01);
    // The END in front closes whatever noise is still held. Without it the noise would run into
    // the report and spoil its length.
    framer.append(good.constData(), good.size());
    basecomm_pack out;
    QVERIFY(framer.next(&out));
    QCOMPARE(out.header, 7u);
}

void TestReportFraming::badFrameNeverOverwritesDelivery()
{
    BaseCommFramer framer;
    QByteArray bad = frame(5, 0x55);
    // 0x55 becomes 0x45, again no END or ESC, so the frame passes the length check and is refused
    // for its CRC.
    bad[20] = char(bad[20] ^ 0x10);
    framer.append(bad.constData(), bad.size());
    // The caller's record starts with a recognisable header, so a framer that unpacked into it
    // before checking the CRC would be caught.
    basecomm_pack out = report(99, 0x99);
    QVERIFY(!framer.next(&out));
    QCOMPARE(out.header, 99u);   // untouched
    QCOMPARE(int(framer.counters().badCrc), 1);
}

KR_TEST_MAIN_CORE(TestReportFraming)
#include "tst_reportframing.moc"
