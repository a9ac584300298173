// The voice-message player on the simulated playback device: key labels
// from the files' headers, when the transmitter is keyed and released, the
// samples that reach the device, and the events passed to the main window.

#include "../audio/audiotestutil.h"
#include "dialogtest.h"
#include "dialogvoicecall.h"
#include "vpaths.h"
#include "vradioevent.h"

#include <QAudioOutput>
#include <QDataStream>
#include <QDir>
#include <QLabel>
#include <QSignalSpy>
#include <QtEndian>
#include <QtTest>

using namespace audiotest;

namespace {

QString voiceDir() { return VPaths::appDir() + QStringLiteral("/voice"); }
QString voiceFile(int n) { return voiceDir() + QStringLiteral("/voice_msg0%1").arg(n); }

// A canonical header as the recorder writes it, fields overridable.
QByteArray header(int dataBytes, int byteRate = 32000, int channels = 1)
{
    QByteArray h;
    QDataStream out(&h, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + dataBytes);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(channels) << quint32(16000) << quint32(byteRate) << quint16(2)
        << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(dataBytes);
    return h;
}

// Sample i of a test message: a ramp that never repeats within a message.
qint16 sampleAt(int i) { return qint16((i * 7) % 30001 - 15000); }

QByteArray samples(int frames)
{
    QByteArray pcm;
    QDataStream out(&pcm, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    for (int i = 0; i < frames; ++i)
        out << sampleAt(i);
    return pcm;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}

void writeMessage(int n, int frames) { writeFile(voiceFile(n), header(frames * 2) + samples(frames)); }

void clearMessages()
{
    for (int n = 1; n <= 5; ++n)
        QFile::remove(voiceFile(n));
}

QList<int> values(const QSignalSpy& spy)
{
    QList<int> out;
    for (const QList<QVariant>& args : spy)
        out << int(args.at(0).value<uint8_t>());
    return out;
}

bool stopped(DialogVoiceCall* d)
{
    return !d->audioOutput() || d->audioOutput()->state() == QAudio::StoppedState;
}

// The first channel of every frame the device was given.
QVector<qint16> playedFrames()
{
    const QByteArray raw = playbackOutput();
    QVector<qint16> out;
    for (int i = 0; i + 4 <= raw.size(); i += 4)
        out << qFromLittleEndian<qint16>(reinterpret_cast<const uchar*>(raw.constData()) + i);
    return out;
}

// Stands in for the main window: records what the panel passes on.
class Recorder : public QWidget
{
public:
    QList<QPair<int, quint32>> radio;
    QList<int> wheels;
    QList<QPair<int, QString>> keys;

protected:
    void customEvent(QEvent* e) override
    {
        if (auto* r = dynamic_cast<VRadioEvent*>(e))
            radio << qMakePair(int(e->type()), r->code());
    }
    void wheelEvent(QWheelEvent* e) override { wheels << e->angleDelta().y(); }
    void keyPressEvent(QKeyEvent* e) override
    {
        keys << qMakePair(e->key() | int(e->modifiers()), e->text());
    }
};

enum Step { Press1, Press2, Press3, WaitEnd, Close, RemoveFile2, TruncateFile2 };

} // namespace

Q_DECLARE_METATYPE(QList<int>)

class TestDialogVoiceCall : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        qRegisterMetaType<uint8_t>("uint8_t");
        parent = new Recorder;
        parent->resize(800, 480);
        parent->show();
    }
    void cleanupTestCase() { delete parent; }
    void init()
    {
        clearMessages();
        // The device runs faster than real time; tests count frames.
        writeControl(QStringLiteral("speed 8\n"));
        QFile::remove(QString::fromStdString(kraudio::playbackOutputPath(root())));
    }

    void keysAreLabelledFromTheHeaders()
    {
        writeMessage(1, 7 * 16000);
        // Message 2 is missing.
        writeFile(voiceFile(3), header(64000).left(43));
        writeFile(voiceFile(4), header(64000, 0) + samples(100));
        writeFile(voiceFile(5), header(64000, 32000, 0) + samples(100));
        auto* d = new DialogVoiceCall(parent, nullptr, 0, 380, 800, 100);
        QCOMPARE(d->objectName(), QStringLiteral(" VOICE CALL: Stopped"));
        QStringList labels;
        QList<bool> enabled;
        dlgtest::run<DialogVoiceCall>(d, [&](DialogVoiceCall* p) {
            for (int i = 0; i < 5; ++i) {
                labels << p->buttonLabel(i);
                enabled << p->functionButton(i)->isEnabled();
            }
            p->reject();
        });
        QVERIFY(labels.at(0).contains(QStringLiteral(">VOICE MSG 1</span>")));
        QVERIFY2(labels.at(0).contains(QStringLiteral(">7 s</span>")), qPrintable(labels.at(0)));
        QVERIFY(labels.at(1).contains(QStringLiteral(">NO DATA</span>")));
        // Shorter than a header: no message.
        QVERIFY(labels.at(2).contains(QStringLiteral(">NO DATA</span>")));
        // A zero byte rate or channel count: a message of no length.
        QVERIFY(labels.at(3).contains(QStringLiteral(">0 s</span>")));
        QVERIFY(labels.at(4).contains(QStringLiteral(">0 s</span>")));
        QCOMPARE(enabled, QList<bool>({true, false, false, true, true}));
    }

    void transmitterFollowsPlayback_data()
    {
        QTest::addColumn<QList<int>>("steps");
        QTest::addColumn<QList<int>>("trx");   // sig_postTrx values, the destructor's last 0 included
        QTest::addColumn<int>("current");
        QTest::newRow("to the end") << QList<int>{Press1, WaitEnd, Close} << QList<int>{1, 0, 0} << 0;
        QTest::newRow("press again stops") << QList<int>{Press1, Press1, Close} << QList<int>{1, 0, 0} << 0;
        QTest::newRow("close while playing") << QList<int>{Press1, Close} << QList<int>{1, 0} << 0;
        QTest::newRow("another key while playing")
            << QList<int>{Press1, Press2, WaitEnd, Close} << QList<int>{1, 0, 1, 0, 0} << 1;
        QTest::newRow("file gone when pressed") << QList<int>{RemoveFile2, Press2, Close} << QList<int>{0} << 1;
        QTest::newRow("header cut when pressed") << QList<int>{TruncateFile2, Press2, Close} << QList<int>{0} << 1;
        QTest::newRow("a failed key after a message")
            << QList<int>{Press1, WaitEnd, RemoveFile2, Press2, Close} << QList<int>{1, 0, 0} << 1;
    }

    void transmitterFollowsPlayback()
    {
        QFETCH(QList<int>, steps);
        QFETCH(QList<int>, trx);
        QFETCH(int, current);
        writeMessage(1, 16000 * 10);   // still playing when pressed again, even on a slow machine
        writeMessage(2, 3200);
        LogCapture log;
        auto* d = new DialogVoiceCall(parent, nullptr, 0, 380, 800, 100);
        QVERIFY(d->hasOutput());
        QSignalSpy spy(d, &DialogVoiceCall::sig_postTrx);
        int seenCurrent = -2;
        bool playing = false;
        dlgtest::run<DialogVoiceCall>(d, [&](DialogVoiceCall* p) {
            for (int step : steps) {
                switch (step) {
                case Press1:
                case Press2:
                case Press3:
                    dlgtest::tapKey(p, Qt::Key_F1 + (step - Press1));
                    break;
                case WaitEnd:
                    QVERIFY(krtest::waitFor([p] { return stopped(p); }, 60000));
                    break;
                case RemoveFile2:
                    QFile::remove(voiceFile(2));
                    break;
                case TruncateFile2:
                    writeFile(voiceFile(2), header(3200).left(20));
                    break;
                case Close:
                    playing = !stopped(p);
                    seenCurrent = p->currentMessage();
                    p->reject();
                    return;
                }
            }
        });
        QCOMPARE(values(spy), trx);
        QCOMPARE(seenCurrent, current);
        if (trx.first() == 0)
            QVERIFY(log.contains(QStringLiteral("voice_msg02")));
        Q_UNUSED(playing);
    }

    void messageSamplesReachTheDevice()
    {
        const int frames = 16000 + 123;   // not a whole number of periods
        writeMessage(3, frames);
        auto* d = new DialogVoiceCall(parent, nullptr, 0, 380, 800, 100);
        QStringList titles;
        dlgtest::run<DialogVoiceCall>(d, [&](DialogVoiceCall* p) {
            auto* title = p->findChild<QLabel*>();
            dlgtest::tapKey(p, Qt::Key_F3);
            QVERIFY(krtest::waitFor([&] {
                if (titles.isEmpty() || titles.last() != title->text())
                    titles << title->text();
                return stopped(p);
            }, 60000));
            titles << title->text();
            p->reject();
        });
        QVERIFY2(titles.contains(QStringLiteral(" VOICE CALL: Calling 0")), qPrintable(titles.join('|')));
        QCOMPARE(titles.last(), QStringLiteral(" VOICE CALL: Stopped"));
        const QVector<qint16> played = playedFrames();
        QCOMPARE(played.size(), frames);
        for (int i = 0; i < frames; ++i)
            if (played.at(i) != sampleAt(i))
                QFAIL(qPrintable(QStringLiteral("frame %1: %2, not %3").arg(i).arg(played.at(i)).arg(sampleAt(i))));
    }

    void withoutADeviceNothingIsKeyed()
    {
        writeMessage(1, 3200);
        const QString conf = krtest::sysroot() + QStringLiteral("/tmp/empty-asound.conf");
        writeFile(conf, "# nothing\n");
        const QByteArray saved = qgetenv("ALSA_CONFIG_PATH");
        qputenv("ALSA_CONFIG_PATH", QFile::encodeName(conf));
        LogCapture log;
        auto* d = new DialogVoiceCall(parent, nullptr, 0, 380, 800, 100);
        qputenv("ALSA_CONFIG_PATH", saved);
        QVERIFY(!d->hasOutput());
        QVERIFY(log.contains(QStringLiteral("can't found playback device")));
        QSignalSpy spy(d, &DialogVoiceCall::sig_postTrx);
        QList<int> whileOpen;
        dlgtest::run<DialogVoiceCall>(d, [&](DialogVoiceCall* p) {
            dlgtest::tapKey(p, Qt::Key_F1);
            whileOpen = values(spy);
            p->reject();
        });
        QCOMPARE(whileOpen, QList<int>());
        QCOMPARE(values(spy), QList<int>({0}));
        QVERIFY(playbackOutput().isEmpty());
    }

    void eventsGoOnToTheMainWindow()
    {
        parent->radio.clear();
        parent->wheels.clear();
        parent->keys.clear();
        auto* d = new DialogVoiceCall(parent, nullptr, 0, 380, 800, 100);
        bool closedByKey = false;
        const int result = dlgtest::run<DialogVoiceCall>(d, [&](DialogVoiceCall* p) {
            VRadioEvent click(QEvent::Type(VRadioEvent::Clicked), 0x21);
            QCoreApplication::sendEvent(p, &click);
            QCoreApplication::postEvent(p, new VRadioEvent(QEvent::Type(VRadioEvent::LongPressed), 0x22));
            QWheelEvent turn(QPointF(3.6, 4.2), QPointF(3.6, 4.2), QPoint(), QPoint(0, -2), Qt::NoButton,
                             Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(p, &turn);
            QKeyEvent lock(QEvent::KeyPress, Qt::Key_L, Qt::ControlModifier, QStringLiteral("HMIC-LOCK"));
            QCoreApplication::sendEvent(p, &lock);
            QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier, QStringLiteral("UP"));
            QCoreApplication::sendEvent(p, &up);
            QCoreApplication::processEvents();
            QVERIFY(p->isVisible());
            // A message key stays in the panel.
            QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier, QString());
            QCoreApplication::sendEvent(p, &f1);
            QKeyEvent ctrl6(QEvent::KeyPress, Qt::Key_6, Qt::ControlModifier, QStringLiteral("^6"));
            QCoreApplication::sendEvent(p, &ctrl6);
            closedByKey = !p->isVisible();
        });
        QCoreApplication::processEvents();
        QVERIFY(closedByKey);
        QCOMPARE(result, int(QDialog::Rejected));
        QCOMPARE(parent->radio, (QList<QPair<int, quint32>>{{VRadioEvent::Clicked, 0x21u},
                                                            {VRadioEvent::LongPressed, 0x22u}}));
        QCOMPARE(parent->wheels, QList<int>({-2}));
        QCOMPARE(parent->keys, (QList<QPair<int, QString>>{{int(Qt::Key_L | Qt::ControlModifier), "HMIC-LOCK"},
                                                          {int(Qt::Key_Up), "UP"},
                                                          {int(Qt::Key_6 | Qt::ControlModifier), "^6"}}));
    }

private:
    Recorder* parent = nullptr;
};

KR_TEST_MAIN_GUI(TestDialogVoiceCall)
#include "tst_dialogvoicecall.moc"
