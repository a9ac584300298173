// The player skeleton finds "mixplayback" through Qt Multimedia's device
// list (the simulated device's hint), reads a file's samples and starts the
// output; without the device or the file it logs and does nothing.

#include "audiotestutil.h"
#include "vaudioplayer.h"
#include "vaudiorecorder.h"
#include "vwavfile.h"

#include <QApplication>
#include <QAudioOutput>
#include <QTimer>
#include <QtTest>

using namespace audiotest;

namespace {
// Follows the player from finding its device to a running timer. Each test builds a VAudioPlayer
// with this one format, captures its log and calls play with a good file, a missing one, or a good
// one while no device exists. The timer's state shows whether playback began.
QAudioFormat radioFormat()
{
    QAudioFormat f;
    f.setSampleRate(16000);
    f.setChannelCount(2);
    f.setSampleSize(16);
    f.setSampleType(QAudioFormat::SignedInt);
    f.setByteOrder(QAudioFormat::LittleEndian);
    f.setCodec(QStringLiteral("audio/pcm"));
    return f;
}
}

class TestVAudioPlayer : public QObject
{
    Q_OBJECT

private slots:
    void playsFromTheRadioDevice()
    {
        // Created before the player, because the device search logs during construction.
        LogCapture log;
        VAudioPlayer player(nullptr, radioFormat());
        QVERIFY2(player.hasOutput(), qPrintable(log.lines().join('\n')));
        QVERIFY(log.contains(QStringLiteral("preferred input device found: \"mixplayback\"")));
        const float samples[4] = {0.5f, -0.5f, 0.25f, 0.0f};
        const QString file = krtest::sysroot() + QStringLiteral("/tmp/p.wav");
        QCOMPARE(save_wav(samples, 4, 16000, QFile::encodeName(file).constData()), 0);
        player.play(file);
        // Four 16-bit samples are 8 bytes: the WAV header is left out and the single channel is
        // not doubled.
        QCOMPARE(player.data().size(), 8);
        QVERIFY(player.timer()->isActive());
        QCOMPARE(player.timer()->interval(), 20);
    }

    void missingFileIsLogged()
    {
        LogCapture log;
        VAudioPlayer player(nullptr, radioFormat());
        player.play(krtest::sysroot() + QStringLiteral("/tmp/none.wav"));
        QVERIFY(log.contains(QStringLiteral("can't open")));
        QVERIFY(!player.timer()->isActive());
    }

    void withoutTheDeviceNothingPlays()
    {
        // An ALSA configuration without the radio's devices.
        const QString conf = krtest::sysroot() + QStringLiteral("/tmp/empty-asound.conf");
        {
            QFile f(conf);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("# nothing\n");
        }
        const QByteArray saved = qgetenv("ALSA_CONFIG_PATH");
        qputenv("ALSA_CONFIG_PATH", QFile::encodeName(conf));
        LogCapture log;
        VAudioPlayer player(nullptr, radioFormat());
        // Restored straight after construction, when the device search is done, so later code sees
        // the normal devices again.
        qputenv("ALSA_CONFIG_PATH", saved);
        QVERIFY(!player.hasOutput());
        QVERIFY(log.contains(QStringLiteral("can't found playback device")));
        const float samples[2] = {0.5f, -0.5f};
        const QString file = krtest::sysroot() + QStringLiteral("/tmp/q.wav");
        // The file is valid, so only the missing output can keep the timer idle.
        QCOMPARE(save_wav(samples, 2, 16000, QFile::encodeName(file).constData()), 0);
        player.play(file);
        QVERIFY(!player.timer()->isActive());
        // Declared after its parent, the recorder is destroyed first and leaves the player's child
        // list. In the opposite order the player would delete an object on the stack.
        VAudioRecorder recorder(&player, QStringLiteral("unused"));
        QCOMPARE(recorder.parent(), &player);
    }
};

KR_TEST_MAIN_GUI(TestVAudioPlayer)
#include "tst_vaudioplayer.moc"
