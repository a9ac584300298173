// FT8 decoding without audio: power maps built from a vector's tones, the
// sync search and its candidate heap, soft bits, LDPC and the CRC check.
#include "krtest.h"

#include "ft8constants.h"
#include "ft8crc.h"
#include "ft8decode.h"
#include "ft8encode.h"
#include "ft8ldpc.h"
#include "ft8vectors.h"

#include <QRandomGenerator>

#include <cstring>
#include <vector>

using namespace ft8;
using namespace ft8test;

namespace {

constexpr int kBlocks = 92;
constexpr int kBins = 240;
constexpr uint8_t kFloor = 40;
constexpr int kLevel = 40; // 20 dB over the floor

struct Map {
    std::vector<uint8_t> bytes;
    waterfall_t wf {};

    explicit Map(int blocks = kBlocks, int bins = kBins)
        : bytes(size_t(blocks) * 2 * 2 * bins, kFloor)
    {
        wf.num_blocks = blocks;
        wf.num_bins = bins;
        wf.time_osr = 2;
        wf.freq_osr = 2;
        wf.mag = bytes.data();
    }

    uint8_t& at(int block, int t, int f, int bin)
    {
        return bytes[size_t(((block * 2 + t) * 2 + f) * wf.num_bins + bin)];
    }

    // Each symbol's tone `level` steps over the floor, at sub-steps (0, 0).
    void place(const uint8_t* tones, int timeOffset, int freqOffset, int level = kLevel)
    {
        for (int s = 0; s < kFT8Symbols; ++s) {
            const int block = timeOffset + s;
            if (block >= 0 && block < wf.num_blocks)
                at(block, 0, 0, freqOffset + tones[s]) = uint8_t(kFloor + level);
        }
    }
};

sync_candidate_t candidate(int timeOffset, int freqOffset)
{
    sync_candidate_t c {};
    c.time_offset = int16_t(timeOffset);
    c.freq_offset = int16_t(freqOffset);
    return c;
}

// Tones of a codeword as genft8 lays them out.
void tonesOf(const uint8_t* codeword, uint8_t* tones)
{
    int bit = 0;
    for (int s = 0; s < kFT8Symbols; ++s) {
        if (s < 7 || (s >= 36 && s < 43) || s >= 72) {
            tones[s] = kFT8_Costas_pattern[s < 7 ? s : (s < 43 ? s - 36 : s - 72)];
            continue;
        }
        int v = 0;
        for (int i = 0; i < 3; ++i, ++bit)
            v = (v << 1) | ((codeword[bit / 8] >> (7 - bit % 8)) & 1);
        tones[s] = kFT8_Gray_map[v];
    }
}

} // namespace

class TestFt8Decode : public QObject {
    Q_OBJECT

private slots:
    void decodesPlacedSignal_data()
    {
        QTest::addColumn<int>("timeOffset");
        QTest::addColumn<int>("freqOffset");
        QTest::newRow("inside the window") << 5 << 100;
        QTest::newRow("late start") << 23 << 10;
        // Blocks -10 .. -1 lie before the window: the first three data
        // symbols get soft bits 0 and the LDPC code restores them.
        QTest::newRow("before the window") << -10 << 200;
    }

    // The sync search finds a placed message at its offsets with the best
    // score, and it decodes to the vector's text and CRC.
    void decodesPlacedSignal()
    {
        QFETCH(int, timeOffset);
        QFETCH(int, freqOffset);
        const Ft8Vector v = ft8Vectors().first();
        uint8_t tones[kFT8Symbols];
        genft8(bytes(v.payload), tones);
        Map map;
        map.place(tones, timeOffset, freqOffset);

        sync_candidate_t heap[120];
        const int n = find_sync(&map.wf, 120, heap, 10);
        QVERIFY(n > 0);
        QCOMPARE(int(heap[0].time_offset), timeOffset);
        QCOMPARE(int(heap[0].freq_offset), freqOffset);
        QCOMPARE(int(heap[0].time_sub), 0);
        QCOMPARE(int(heap[0].freq_sub), 0);
        for (int i = 1; i < n; ++i)
            QVERIFY(heap[i - 1].score >= heap[i].score);

        decoded_message_t msg {};
        decode_result_t status {};
        QVERIFY(decode(&map.wf, &heap[0], &msg, 20, &status));
        QCOMPARE(status.ldpc_errors, 0);
        QCOMPARE(QString(msg.text), v.text);
        QCOMPARE(msg.hash, v.crc);
    }

    // Wrong tones on a few data symbols are corrected by the LDPC decoder.
    void correctsWrongSymbols()
    {
        const Ft8Vector v = ft8Vectors()[2];
        uint8_t tones[kFT8Symbols];
        genft8(bytes(v.payload), tones);
        for (int s : { 8, 20, 45, 60 })
            tones[s] = uint8_t((tones[s] + 3) % 8);
        Map map;
        map.place(tones, 3, 50);
        const sync_candidate_t c = candidate(3, 50);
        decoded_message_t msg {};
        decode_result_t status {};
        QVERIFY(decode(&map.wf, &c, &msg, 20, &status));
        QCOMPARE(QString(msg.text), v.text);
    }

    // Flipped soft bits are corrected by belief propagation.
    void bpCorrectsFlippedBits()
    {
        const Ft8Vector v = ft8Vectors()[5];
        float soft[kLdpcN];
        uint8_t expected[kLdpcN];
        for (int i = 0; i < kLdpcN; ++i) {
            expected[i] = (quint8(v.codeword[i / 8]) >> (7 - i % 8)) & 1;
            soft[i] = expected[i] ? 4.0f : -4.0f;
        }
        for (int i : { 3, 50, 97, 140, 170 })
            soft[i] = -soft[i] / 2;
        uint8_t plain[kLdpcN];
        int errors = -1;
        bp_decode(soft, 20, plain, &errors);
        QCOMPARE(errors, 0);
        QCOMPARE(QByteArray(reinterpret_cast<char*>(plain), kLdpcN),
            QByteArray(reinterpret_cast<char*>(expected), kLdpcN));

        int unusedErrors = -1;
        ldpc_decode(soft, 20, plain, &unusedErrors);
        QCOMPARE(unusedErrors, 0);
        QCOMPARE(QByteArray(reinterpret_cast<char*>(plain), kLdpcN),
            QByteArray(reinterpret_cast<char*>(expected), kLdpcN));
    }

    // Every data symbol on the tone of value 0: the all-zero word satisfies
    // every check but is never taken.
    void allZeroWordFails()
    {
        uint8_t tones[kFT8Symbols];
        const uint8_t zero[22] = {};
        tonesOf(zero, tones);
        Map map;
        map.place(tones, 4, 30);
        const sync_candidate_t c = candidate(4, 30);
        decoded_message_t msg {};
        decode_result_t status {};
        QVERIFY(!decode(&map.wf, &c, &msg, 20, &status));
        QVERIFY(status.ldpc_errors > 0);

        float soft[kLdpcN];
        for (float& s : soft)
            s = -5.0f;
        uint8_t plain[kLdpcN];
        int errors = 0;
        bp_decode(soft, 20, plain, &errors);
        QCOMPARE(errors, kLdpcM);
    }

    // A valid codeword whose CRC does not match: 0 LDPC errors, both CRC
    // values reported, and no message.
    void wrongCrcFails()
    {
        const Ft8Vector v = ft8Vectors()[1];
        uint8_t a91[12], codeword[22], tones[kFT8Symbols];
        add_crc(bytes(v.payload), a91);
        a91[10] ^= 0x10; // one CRC bit
        encode174(a91, codeword);
        tonesOf(codeword, tones);
        Map map;
        map.place(tones, 0, 80);
        const sync_candidate_t c = candidate(0, 80);
        decoded_message_t msg {};
        decode_result_t status {};
        QVERIFY(!decode(&map.wf, &c, &msg, 20, &status));
        QCOMPARE(status.ldpc_errors, 0);
        QCOMPARE(status.crc_calculated, v.crc);
        QCOMPARE(status.crc_extracted, quint16(v.crc ^ (0x10 << 3)));
    }

    // Symbols all outside the window give soft bits of zero variance: the
    // candidate fails instead of dividing by zero; a flat map fails the same.
    void noInformationFails()
    {
        Map map(20);
        const sync_candidate_t outside = candidate(23, 10);
        decoded_message_t msg {};
        decode_result_t status {};
        QVERIFY(!decode(&map.wf, &outside, &msg, 20, &status));
        const sync_candidate_t flat = candidate(0, 10);
        QVERIFY(!decode(&map.wf, &flat, &msg, 20, &status));
        // A candidate reaching past the map's bins is refused.
        const sync_candidate_t edge = candidate(0, kBins - 7);
        QVERIFY(!decode(&map.wf, &edge, &msg, 20, &status));
    }

    // Silence and noise give no candidate at the minimum score of 10.
    void silenceHasNoCandidate()
    {
        Map flat;
        sync_candidate_t heap[120];
        QCOMPARE(find_sync(&flat.wf, 120, heap, 10), 0);

        Map noise;
        QRandomGenerator rng(15);
        for (auto& b : noise.bytes)
            b = uint8_t(kFloor + rng.bounded(12));
        QCOMPARE(find_sync(&noise.wf, 120, heap, 10), 0);
    }

    // A full heap keeps the highest scores; a candidate that only equals the
    // lowest kept score is dropped, so the earlier one stays.
    void fullHeapDropsEqualScore()
    {
        Map map;
        const int levels[] = { 60, 100, 80, 60 };
        const int offsets[] = { 10, 40, 70, 100 };
        for (int i = 0; i < 4; ++i) {
            for (int s = 0; s < kFT8Symbols; ++s) {
                const bool sync = s < 7 || (s >= 36 && s < 43) || s >= 72;
                const int k = s < 7 ? s : (s < 43 ? s - 36 : s - 72);
                if (sync)
                    map.at(6 + s, 0, 0, offsets[i] + kFT8_Costas_pattern[k]) = uint8_t(kFloor + levels[i]);
            }
        }
        sync_candidate_t heap[3];
        QCOMPARE(find_sync(&map.wf, 3, heap, 50), 3);
        QCOMPARE(int(heap[0].score), 100);
        QCOMPARE(int(heap[0].freq_offset), 40);
        QCOMPARE(int(heap[1].score), 80);
        QCOMPARE(int(heap[1].freq_offset), 70);
        QCOMPARE(int(heap[2].score), 60);
        QCOMPARE(int(heap[2].freq_offset), 10);

        // With room for all four, both of score 60 are kept.
        sync_candidate_t big[8];
        QCOMPARE(find_sync(&map.wf, 8, big, 50), 4);
    }
};

KR_TEST_MAIN_CORE(TestFt8Decode)
#include "tst_ft8decode.moc"
