// Mono 16-bit WAV writer and reader: the sample mapping, the header checks
// and files that are short, foreign or cannot be opened.

#include "krtest.h"
#include "vwavfile.h"

#include <QFile>
#include <QtTest>

#include <cstdint>
#include <vector>

namespace {

QString path(const char* name) { return krtest::sysroot() + QStringLiteral("/tmp/") + QLatin1String(name); }

// Builds the 44 bytes field by field in little-endian order, whatever the host's order. The RIFF
// size is derived as 36 + dataBytes: the header less its first 8 bytes, plus the data. Each tag
// must point to at least four characters, since exactly four are copied from it.
QByteArray header(uint16_t format, uint16_t channels, uint32_t rate, uint16_t frameBytes, uint16_t bits,
                  uint32_t dataBytes, const char* fmtTag = "fmt ", uint32_t fmtSize = 16, const char* riff = "RIFF",
                  const char* data = "data")
{
    QByteArray h;
    auto p32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) h.append(char(v >> (8 * i))); };
    auto p16 = [&](uint16_t v) { h.append(char(v)); h.append(char(v >> 8)); };
    h.append(riff, 4);
    p32(36 + dataBytes);
    h.append("WAVE", 4);
    h.append(fmtTag, 4);
    p32(fmtSize);
    p16(format);
    p16(channels);
    p32(rate);
    p32(rate * frameBytes);
    p16(frameBytes);
    p16(bits);
    h.append(data, 4);
    p32(dataBytes);
    return h;
}

// The QFile closes when this returns, so the bytes are flushed before a test opens the same path
// by name. Truncating matters because every row of refusesOtherFiles reuses in.wav.
void writeFile(const QString& p, const QByteArray& bytes)
{
    QFile f(p);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

class TestVWavFile : public QObject
{
    Q_OBJECT

private slots:
    void savesTheCanonicalLayout()
    {
        const float in[] = {1.0f, -1.0f, 0.0f, 2.5f, -7.0f, 0.5f};
        const QString p = path("out.wav");
        QCOMPARE(save_wav(in, 6, 16000, QFile::encodeName(p).constData()), 0);
        QFile f(p);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QCOMPARE(bytes.size(), 44 + 12);
        // Six samples of two bytes make the 12 data bytes declared here.
        QCOMPARE(bytes.left(44), header(1, 1, 16000, 2, 16, 12));
        const auto* s = reinterpret_cast<const int16_t*>(bytes.constData() + 44);
        QCOMPARE(s[0], int16_t(32767));
        // The expected values fit scaling by 32767, adding 0.5 and truncating toward zero: -32767
        // + 0.5 is -32766.5, which becomes -32766. Hence the two ends differ in size.
        QCOMPARE(s[1], int16_t(-32766));
        QCOMPARE(s[2], int16_t(0));
        QCOMPARE(s[3], int16_t(32767));  // clamped
        QCOMPARE(s[4], int16_t(-32766)); // clamped
        QCOMPARE(s[5], int16_t(16384));  // 16383.5 + 0.5
    }

    void loadsWhatWasSaved()
    {
        std::vector<float> in(1000);
        // A ramp from -1.0 to 0.99 in steps of 0.01, repeated five times, so both signs are
        // covered without clamping.
        for (std::size_t i = 0; i < in.size(); ++i)
            in[i] = float(i % 200) / 100.0f - 1.0f;
        const QByteArray p = QFile::encodeName(path("round.wav"));
        QCOMPARE(save_wav(in.data(), int(in.size()), 8000, p.constData()), 0);
        std::vector<float> out(1000);
        // count goes in as the room in out, in samples, and comes back as the number read.
        int count = 1000, rate = 0;
        QCOMPARE(load_wav(out.data(), &count, &rate, p.constData()), 0);
        QCOMPARE(count, 1000);
        QCOMPARE(rate, 8000);
        // The tolerance is four 16-bit steps (4 / 32768), enough for the rounding seen in
        // savesTheCanonicalLayout.
        for (std::size_t i = 0; i < in.size(); ++i)
            QVERIFY(std::abs(out[i] - in[i]) < 1.0f / 8192);
    }

    void refusesOtherFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("result");
        // Matches the 4 data bytes most rows declare, so only the field a row names is wrong.
        const QByteArray four(4, '\x01');
        QTest::newRow("stereo") << header(1, 2, 16000, 4, 16, 4) + four << -1;
        QTest::newRow("8-bit") << header(1, 1, 16000, 1, 8, 4) + four << -1;
        QTest::newRow("float format") << header(3, 1, 16000, 2, 16, 4) + four << -1;
        QTest::newRow("fmt chunk of 18") << header(1, 1, 16000, 2, 16, 4, "fmt ", 18) + four << -1;
        QTest::newRow("not RIFF") << header(1, 1, 16000, 2, 16, 4, "fmt ", 16, "RIFX") + four << -1;
        QTest::newRow("no fmt tag") << header(1, 1, 16000, 2, 16, 4, "junk") + four << -1;
        QTest::newRow("no data tag") << header(1, 1, 16000, 2, 16, 4, "fmt ", 16, "RIFF", "LIST") + four << -1;
        QTest::newRow("zero bytes a frame") << header(1, 1, 16000, 0, 16, 4) + four << -1;
        // Declares 8 data bytes while only 4 follow.
        QTest::newRow("shorter than announced") << header(1, 1, 16000, 2, 16, 8) + four << -1;
        // Byte 30 falls inside the byte rate field, before the frame size and the data tag.
        QTest::newRow("header cut short") << header(1, 1, 16000, 2, 16, 4).left(30) << -1;
        QTest::newRow("empty") << QByteArray() << -1;
        // 24 bytes are 12 samples, more than the room of 10; this has its own result, -2.
        QTest::newRow("too many samples") << header(1, 1, 16000, 2, 16, 24) + QByteArray(24, '\0') << -2;
        // 20 bytes are 10 samples, which just fit.
        QTest::newRow("exactly the room") << header(1, 1, 22050, 2, 16, 20) + QByteArray(20, '\0') << 0;
    }
    void refusesOtherFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, result);
        const QString p = path("in.wav");
        writeFile(p, bytes);
        float out[10] = {};
        // The rate starts at a value no header here holds, so a refused file that still set it
        // would show.
        int count = 10, rate = -5;
        QCOMPARE(load_wav(out, &count, &rate, QFile::encodeName(p).constData()), result);
        QCOMPARE(count, 10); // unchanged unless read, and the room was 10
        QCOMPARE(rate, result == 0 ? 22050 : -5);
    }

    void unopenablePathsFail()
    {
        const float in[2] = {0.1f, 0.2f};
        // No directory can be created under /proc, so this fails even for root.
        QCOMPARE(save_wav(in, 2, 16000, "/proc/no/such/dir/x.wav"), -1);
        float out[2];
        int count = 2, rate = 0;
        QCOMPARE(load_wav(out, &count, &rate, QFile::encodeName(path("missing.wav")).constData()), -1);
        QCOMPARE(count, 2);
    }
};

KR_TEST_MAIN_CORE(TestVWavFile)
#include "tst_vwavfile.moc"
