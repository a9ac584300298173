/*
 * Checks that the radio frame finder recovers good frames from a byte stream however the reads
 * split it, and that frame fields decode correctly. Synthetic frames are built, sealed with a CRC
 * and tagged with a seed in the hand-microphone word, then joined with junk, damaged or cut-short
 * frames. A fresh finder takes the stream in chunks and is drained after each one; the seeds that
 * come out show which frames were accepted and in what order. Further cases check that the buffer
 * is cut when no good frame turns up, and that samples and words read back as little-endian.
 */
#include "krtest.h"
#include "vcrc.h"
#include "vradioframe.h"

#include <QtEndian>
#include <QtTest>

#include <cstring>

using kr530::VRadioFrameSync;
using kr530::vradio_frame_t;

namespace {

// A good frame whose sample bytes and hand-microphone word carry `seed`.
void seal(vradio_frame_t& f)
{
    // The CRC covers the bytes before kCrc and is stored right behind them, so sealing has to be
    // the last step after an edit.
    qToLittleEndian<quint32>(vcrc::calCRC32_STM32(f.bytes, vradio_frame_t::kCrc), f.bytes + vradio_frame_t::kCrc);
}

vradio_frame_t makeFrame(quint32 seed)
{
    vradio_frame_t f;
    // Bytes not written below stay zero, so equal seeds give identical frames.
    std::memset(f.bytes, 0, sizeof f.bytes);
    uchar* p = f.bytes;
    qToLittleEndian<quint32>(vradio_frame_t::kHeaderWord, p);
    for (int i = vradio_frame_t::kSamples; i < vradio_frame_t::kStatus; ++i)
        p[i] = uchar((seed * 31u + quint32(i)) & 0x7F);   // never 0xAA: no header among the samples
    qToLittleEndian<quint32>(seed, p + vradio_frame_t::kHandMic);
    seal(f);
    return f;
}

QByteArray goodFrame(quint32 seed)
{
    const vradio_frame_t f = makeFrame(seed);
    return QByteArray(reinterpret_cast<const char*>(f.bytes), vradio_frame_t::kSize);
}

QByteArray badCrc(QByteArray f)
{
    // One flipped bit in the stored CRC leaves header and payload intact, so the CRC check alone
    // can reject the frame.
    f[vradio_frame_t::kCrc] = char(f[vradio_frame_t::kCrc] ^ 1);
    return f;
}

QByteArray frames(int count, quint32 firstSeed = 1)
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += goodFrame(firstSeed + quint32(i));
    return out;
}

struct Fed
{
    QList<quint32> seeds;   // hand-microphone words of the frames taken, in order
    size_t largest = 0;     // the largest buffer seen after a read
    int cuts = 0;
};

// Plays the stream as successive reads of `chunk` bytes, the last one possibly shorter.
Fed feed(const QByteArray& stream, int chunk)
{
    VRadioFrameSync sync;
    Fed fed;
    vradio_frame_t f;
    for (int pos = 0; pos < stream.size(); pos += chunk) {
        const int n = qMin(chunk, stream.size() - pos);
        if (sync.append(reinterpret_cast<const uint8_t*>(stream.constData() + pos), size_t(n)))
            ++fed.cuts;
        // One read may complete several frames, so the finder is drained before the next append.
        while (sync.next(&f)) {
            // A bad frame adds an extra 0xDEAD entry, which makes the comparison of seed lists
            // fail.
            if (!f.crcValid() || f.word(0) != vradio_frame_t::kHeaderWord)
                fed.seeds << 0xDEADu;
            fed.seeds << f.word(vradio_frame_t::kHandMic);
        }
        fed.largest = std::max(fed.largest, sync.size());
    }
    return fed;
}

QList<quint32> range(quint32 first, int count)
{
    QList<quint32> l;
    for (int i = 0; i < count; ++i)
        l << first + quint32(i);
    return l;
}

} // namespace

class TestVRadioFrame : public QObject
{
    Q_OBJECT
private slots:
    void framesFound_data();
    void framesFound();
    void bufferStaysBounded();
    void samplesAndFieldsReadLittleEndian();
};

void TestVRadioFrame::framesFound_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<int>("chunk");
    QTest::addColumn<QList<quint32>>("seeds");
    QTest::addColumn<int>("cuts");

    const QByteArray one = goodFrame(7);
    QTest::newRow("one frame, one read") << one << 8272 << QList<quint32>{7} << 0;
    QTest::newRow("one frame in 100-byte reads") << one << 100 << QList<quint32>{7} << 0;
    QTest::newRow("one frame byte by byte") << one << 1 << QList<quint32>{7} << 0;
    QTest::newRow("garbage in front (header at 3)") << QByteArray("\x01\x02\x03", 3) + one << 8272 << QList<quint32>{7} << 0;
    // The last three junk bytes and the frame's own first AA form a header three bytes early. The
    // real header overlaps it, so the search must resume inside the false one.
    QTest::newRow("garbage holding AA 55 in front") << QByteArray("\xAA\x55\x01\xAA\x55\x55", 6) + one << 512
                                                   << QList<quint32>{7} << 0;
    // The real header lies 304 bytes after the false one, so skipping a whole frame length on a
    // bad CRC would lose it.
    QTest::newRow("a false header, then a frame")
        << QByteArray("\xAA\x55\x55\xAA", 4) + QByteArray(300, '\x11') + one << 8272 << QList<quint32>{7} << 0;
    QTest::newRow("100 back to back, 8272-byte reads") << frames(100) << 8272 << range(1, 100) << 0;
    QTest::newRow("100 back to back, 115-byte reads") << frames(100) << 115 << range(1, 100) << 0;
    // More than the bound in one go: only the frame at the last header stays.
    QTest::newRow("100 back to back, one read") << frames(100) << frames(100).size() << QList<quint32>{100} << 1;
    QTest::newRow("bad CRC then good, back to back") << badCrc(goodFrame(3)) + goodFrame(4) << 8272
                                                     << QList<quint32>{4} << 0;
    QTest::newRow("good, bad, good") << goodFrame(1) + badCrc(goodFrame(2)) + goodFrame(3) << 4000
                                     << QList<quint32>{1, 3} << 0;
    // The cut frame's header lays claim to bytes of the next frame; seed 6 must survive that
    // failed check.
    QTest::newRow("truncated frame, then a whole one")
        << goodFrame(5).left(2000) + goodFrame(6) << 8272 << QList<quint32>{6} << 0;
    QTest::newRow("frame tail after its last byte") << goodFrame(8) + QByteArray(10, '\x00') << 8272
                                                    << QList<quint32>{8} << 0;
}

void TestVRadioFrame::framesFound()
{
    QFETCH(QByteArray, stream);
    QFETCH(int, chunk);
    QFETCH(QList<quint32>, seeds);
    QFETCH(int, cuts);
    const Fed fed = feed(stream, chunk);
    QCOMPARE(fed.seeds, seeds);
    QVERIFY(fed.largest <= size_t(VRadioFrameSync::kLimit));
    QCOMPARE(fed.cuts, cuts);
}

void TestVRadioFrame::bufferStaysBounded()
{
    // No header at all: the buffer keeps only what might start one.
    VRadioFrameSync sync;
    const QByteArray junk(40000, '\x11');
    size_t before = 0;
    QVERIFY(sync.append(reinterpret_cast<const uint8_t*>(junk.constData()), size_t(junk.size()), &before));
    QCOMPARE(before, size_t(40000));
    // Three bytes is the longest unfinished start of a four-byte header.
    QVERIFY(sync.size() <= 3);

    // Many headers but no good frame: the buffer is cut at the last header.
    QByteArray headers;
    for (int i = 0; i < 6; ++i)
        headers += QByteArray("\xAA\x55\x55\xAA", 4) + QByteArray(4000, '\x22');
    QVERIFY(sync.append(reinterpret_cast<const uint8_t*>(headers.constData()), size_t(headers.size())));
    // Each block is 4 + 4000 bytes, so a cut at the sixth header leaves 4004 of the 24024.
    QCOMPARE(sync.size(), size_t(4004));

    // And a good frame after all that is still found.
    const QByteArray f = goodFrame(9);
    vradio_frame_t out;
    int found = 0;
    sync.append(reinterpret_cast<const uint8_t*>(f.constData()), size_t(f.size()));
    // Another seed adds 100, so a total of 1 rules out missing, repeated and wrong frames at once.
    while (sync.next(&out))
        found += out.word(vradio_frame_t::kHandMic) == 9 ? 1 : 100;
    QCOMPARE(found, 1);
    // The 4004 bytes left over are shorter than a frame; the new frame's bytes fill them up, and
    // that mixture fails its CRC.
    QVERIFY(sync.badCrcCount() >= 1);
}

void TestVRadioFrame::samplesAndFieldsReadLittleEndian()
{
    vradio_frame_t frame = makeFrame(1);
    uchar* p = frame.bytes;
    const float i0 = 0.5f, q511 = -2.25f;
    quint32 bits;
    std::memcpy(&bits, &i0, 4);
    qToLittleEndian<quint32>(bits, p + vradio_frame_t::kSamples);
    std::memcpy(&bits, &q511, 4);
    // An I/Q pair takes 8 bytes, so Q of pair 511 starts at 8 * 511 + 4 = 4092, the last of 1024
    // floats: iq[1023].
    qToLittleEndian<quint32>(bits, p + vradio_frame_t::kSamples + 8 * 511 + 4);
    qToLittleEndian<quint32>(0x16u, p + vradio_frame_t::kStatus);
    // The edits above made the CRC from makeFrame stale.
    seal(frame);

    QVERIFY(frame.crcValid());
    float iq[1024];
    frame.samples(iq);
    QCOMPARE(iq[0], i0);
    QCOMPARE(iq[1023], q511);
    QCOMPARE(frame.word(vradio_frame_t::kStatus), 0x16u);
    frame.bytes[100] ^= 1;
    QVERIFY(!frame.crcValid());
}

KR_TEST_MAIN_CORE(TestVRadioFrame)
#include "tst_vradioframe.moc"
