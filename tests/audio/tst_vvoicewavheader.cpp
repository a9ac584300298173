// A voice message's header repair: whatever sizes a recording that ended
// early left in the header, afterwards they declare the whole frames the
// file holds; a file without such a header is left as it was.

#include "krtest.h"
#include "vvoicewavheader.h"

#include <QFile>
#include <QtTest>

#include <cstdint>

namespace {

// A canonical header of the radio's format (16-bit mono, 16000 Hz) with the
// given sizes, followed by `dataBytes` bytes of samples.
QByteArray message(uint32_t riffSize, uint32_t declaredData, int dataBytes, uint16_t frameBytes = 2,
                   const char* riff = "RIFF", const char* dataId = "data")
{
    QByteArray h;
    auto p32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) h.append(char(v >> (8 * i))); };
    auto p16 = [&](uint16_t v) { h.append(char(v)); h.append(char(v >> 8)); };
    h.append(riff, 4);
    p32(riffSize);
    h.append("WAVEfmt ", 8);
    p32(16);
    p16(1);
    p16(uint16_t(frameBytes / 2));
    p32(16000);
    p32(16000u * frameBytes);
    p16(frameBytes);
    p16(16);
    h.append(dataId, 4);
    p32(declaredData);
    for (int i = 0; i < dataBytes; ++i)
        h.append(char(i * 7 + 1));
    return h;
}

QByteArray withoutSizes(QByteArray b)
{
    if (b.size() >= VVoiceWavHeader::kSize) {
        b.replace(4, 4, QByteArray(4, '\0'));
        b.replace(40, 4, QByteArray(4, '\0'));
    }
    return b;
}

} // namespace

class TestVVoiceWavHeader : public QObject
{
    Q_OBJECT

private slots:
    void matchSizesToData_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("matched");
        QTest::addColumn<qint64>("data");   // the data size declared after the repair

        // The sizes a media pipeline leaves until the end of its stream.
        QTest::newRow("too large") << message(0x7FFF0000u + 36, 0x7FFF0000u, 1000) << true << qint64(1000);
        QTest::newRow("too small") << message(36 + 10, 10, 1000) << true << qint64(1000);
        QTest::newRow("zero") << message(0, 0, 1000) << true << qint64(1000);
        QTest::newRow("right") << message(36 + 1000, 1000, 1000) << true << qint64(1000);
        QTest::newRow("header only") << message(0x7FFF0000u, 0x7FFF0000u, 0) << true << qint64(0);
        QTest::newRow("odd length") << message(0, 0, 1001) << true << qint64(1000);
        QTest::newRow("one byte") << message(0, 0, 1) << true << qint64(0);
        QTest::newRow("riff size off") << message(36 + 2000, 1000, 1000) << true << qint64(1000);
        QTest::newRow("data size off") << message(36 + 1000, 0xFFFFFFFFu, 1000) << true << qint64(1000);
        QTest::newRow("stereo frames") << message(0, 0, 1002, 4) << true << qint64(1000);
        QTest::newRow("no frame size") << message(0, 0, 1001, 0) << true << qint64(1001);
        QTest::newRow("truncated header") << message(0, 0, 0).left(30) << false << qint64(0);
        QTest::newRow("one byte short") << message(0, 0, 0).left(43) << false << qint64(0);
        QTest::newRow("empty") << QByteArray() << false << qint64(0);
        QTest::newRow("not RIFF") << message(0, 0, 1000, 2, "RIFX") << false << qint64(0);
        QTest::newRow("no data chunk") << message(0, 0, 1000, 2, "RIFF", "LIST") << false << qint64(0);
    }
    void matchSizesToData()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, matched);
        QFETCH(qint64, data);
        const QString path = krtest::sysroot() + QStringLiteral("/tmp/voice_msg01");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(f.write(file), qint64(file.size()));
        }
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QCOMPARE(VVoiceWavHeader::matchSizesToData(&f), matched);
        f.close();
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray after = f.readAll();
        // Only the two sizes ever change; a file refused is not touched.
        QCOMPARE(after.size(), file.size());
        if (!matched) {
            QCOMPARE(after, file);
            return;
        }
        QCOMPARE(withoutSizes(after), withoutSizes(file));
        VVoiceWavHeader h;
        QVERIFY(h.parse(after));
        QCOMPARE(qint64(h.dataSize), data);
        QCOMPARE(qint64(h.chunkSize), data + VVoiceWavHeader::kSize - 8);
    }

    // The header a recording left empty gets: the radio's format, declaring
    // the given data.
    void canonicalHeader()
    {
        const QByteArray bytes = VVoiceWavHeader::canonical(VVoiceWavHeader::kRate, 1, 64000);
        QCOMPARE(bytes.size(), VVoiceWavHeader::kSize);
        VVoiceWavHeader h;
        QVERIFY(h.parse(bytes));
        QCOMPARE(h.formatProblem(), QString());
        QCOMPARE(h.dataSize, 64000);
        QCOMPARE(h.chunkSize, 64000u + VVoiceWavHeader::kSize - 8);
        QCOMPARE(h.lengthSeconds(), 2);
        VVoiceWavHeader empty;
        QVERIFY(empty.parse(VVoiceWavHeader::canonical(VVoiceWavHeader::kRate, 1, 0)));
        QCOMPARE(empty.dataSize, 0);
        QCOMPARE(empty.chunkSize, uint32_t(VVoiceWavHeader::kSize - 8));
    }
};

KR_TEST_MAIN_CORE(TestVVoiceWavHeader)
#include "tst_vvoicewavheader.moc"
