// The voice-message player on the simulated playback device: key labels
// from the files' headers, when the transmitter is keyed and released (also
// when the device stops taking audio), the samples that reach the device,
// and the events passed to the main window.

#include "../audio/audiotestutil.h"
#include "dialogtest.h"
#include "dialogvoicecall.h"
#include "vparamadmin.h"
#include "vmediathread.h"
#include "vpaths.h"
#include "vradioevent.h"
#include "vthreadedplayer.h"

#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QSignalSpy>
#include <QtEndian>
#include <QtTest>
#include <QScopeGuard>

#include <atomic>
#include <chrono>
#include <thread>

using namespace audiotest;

namespace {

QString voiceDir() { return VPaths::appDir() + QStringLiteral("/voice"); }
QString voiceFile(int n) { return voiceDir() + QStringLiteral("/voice_msg0%1").arg(n); }

// A canonical RIFF/WAVE PCM header with every field given.
QByteArray rawHeader(quint32 dataBytes, quint16 channels, quint32 rate, quint32 byteRate, quint16 frame, quint16 bits)
{
    QByteArray h;
    QDataStream out(&h, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + dataBytes);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << channels << rate << byteRate << frame << bits;
    out.writeRawData("data", 4);
    out << dataBytes;
    return h;
}

// A consistent header of any format.
QByteArray formatHeader(quint32 dataBytes, quint16 channels, quint32 rate, quint16 bits)
{
    const quint16 frame = quint16(channels * bits / 8);
    return rawHeader(dataBytes, channels, rate, rate * frame, frame, bits);
}

// A header as the recorder writes it, fields overridable.
QByteArray header(int dataBytes, int byteRate = 32000, int channels = 1)
{
    return rawHeader(quint32(dataBytes), quint16(channels), 16000, quint32(byteRate), 2, 16);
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

// No message asked for, and the output's thread has stopped the last one.
bool stopped(DialogVoiceCall* d)
{
    return !d->audioPlayer() || (!d->messageOn() && d->audioPlayer()->stopped());
}

// The output's thread has answered the last message key (started its
// message, or failed to); a key that asked for nothing has nothing pending.
bool answered(DialogVoiceCall* d)
{
    return !d->audioPlayer() || !d->audioPlayer()->pending();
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
        // Long enough that the panel keys before it ends (a key-on after the
        // end keys nothing).
        writeMessage(2, 16000 * 8);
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
                    QVERIFY2(krtest::waitFor([p] { return answered(p); }, 60000), "the output answered the key");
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

    // A message asked for while another source keeps the air is refused
    // in the panel: the title says why, nothing is played or keyed; once
    // the air is free the same key plays at once.
    void messageRefusedOnAnotherTransmission()
    {
        writeMessage(1, 16000 * 10);
        VParamAdmin store;
        auto keepers = std::make_shared<std::atomic<unsigned>>(unsigned(VAirGuard::Cat));
        store.airGuard.setKeepers([keepers] { return keepers->load(); });
        auto* d = new DialogVoiceCall(parent, &store, 0, 380, 800, 100);
        QSignalSpy spy(d, &DialogVoiceCall::sig_postTrx);
        QString refusedTitle;
        bool keyedAfter = false;
        dlgtest::run<DialogVoiceCall>(d, [&](DialogVoiceCall* p) {
            dlgtest::tapKey(p, Qt::Key_F1);
            QVERIFY(krtest::waitFor([p] { return answered(p); }, 60000));
            refusedTitle = p->panelTitle();
            QVERIFY(!p->messageOn());
            keepers->store(0);
            dlgtest::tapKey(p, Qt::Key_F1);
            keyedAfter = krtest::waitFor([&] { return values(spy).contains(1); }, 60000);
            p->reject();
        });
        QCOMPARE(refusedTitle, QStringLiteral(" VOICE CALL: TRANSMITTING: KEY IGNORED"));
        QVERIFY(keyedAfter);
        // Keyed once, by the message asked for on a free air.
        QCOMPARE(values(spy).count(1), 1);
    }

    // The message holds the owner's grant from its key to its end: refused
    // and told while the board is counted out; a loss while it plays ends
    // it (un-keyed from the thread that counted the board out) and says
    // why; nothing keys after the return.
    void messageAcrossABoardLoss()
    {
        writeMessage(1, 16000 * 10);
        writeControl(QStringLiteral("speed 1\n"));
        VParamAdmin store;
        auto back = qScopeGuard([&store] { store.airGuard.setBoardLost(false); });
        auto unkeys = std::make_shared<std::atomic<int>>(0);
        auto* d = new DialogVoiceCall(parent, &store, 0, 380, 800, 100);
        d->setTransmitEndHook([unkeys] { ++*unkeys; });
        QSignalSpy spy(d, &DialogVoiceCall::sig_postTrx);
        QString refusedTitle, endedTitle;
        bool ended = false;
        int unkeysAtLoss = -1;
        int keyOnsAfter = -1;
        dlgtest::run<DialogVoiceCall>(d, [&](DialogVoiceCall* p) {
            store.airGuard.setBoardLost(true);
            dlgtest::tapKey(p, Qt::Key_F1);
            QVERIFY(krtest::waitFor([p] { return answered(p); }, 60000));
            refusedTitle = p->panelTitle();
            QVERIFY(!p->messageOn());
            store.airGuard.setBoardLost(false);
            dlgtest::tapKey(p, Qt::Key_F1);
            QVERIFY(krtest::waitFor([&] { return values(spy).contains(1); }, 60000));
            QVERIFY(p->holdsAir());
            const int before = unkeys->load();
            std::thread link([&store] { store.airGuard.setBoardLost(true); });
            link.join();
            unkeysAtLoss = unkeys->load() - before;
            ended = krtest::waitFor([p] { return !p->messageOn() && !p->transmitting(); }, 30000);
            endedTitle = p->panelTitle();
            store.airGuard.setBoardLost(false);
            QElapsedTimer after;
            after.start();
            while (after.elapsed() < 1000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            keyOnsAfter = values(spy).count(1);
            p->reject();
        });
        QCOMPARE(refusedTitle, QStringLiteral(" VOICE CALL: BASEBAND DISCONNECTED: KEY IGNORED"));
        QVERIFY(unkeysAtLoss >= 1);
        QVERIFY(ended);
        QCOMPARE(endedTitle, QStringLiteral(" VOICE CALL: BASEBAND DISCONNECTED: TRANSMISSION ENDED"));
        QCOMPARE(keyOnsAfter, 1);
        QCOMPARE(store.airGuard.granted(), VAirGuard::Sources(0));
    }

    // A message whose key-on the board never took (its write failed, or
    // the board fell silent before the ask) shows nothing as calling; the
    // link's failure takes its grant back from the link's thread: un-keyed
    // there, the message ends and says why, and the next one keys at once,
    // calling once its own key-on is on the board.
    void messageWhoseKeyOnNeverReachesTheBoard()
    {
        writeMessage(1, 16000 * 10);
        writeControl(QStringLiteral("speed 1\n"));
        VParamAdmin store;
        auto unkeys = std::make_shared<std::atomic<int>>(0);
        auto keyOns = std::make_shared<std::atomic<quint64>>(5);
        auto* d = new DialogVoiceCall(parent, &store, 0, 380, 800, 100);
        d->setTransmitEndHook([unkeys] { ++*unkeys; });
        d->setKeyOnCount([keyOns] { return keyOns->load(); });
        QSignalSpy spy(d, &DialogVoiceCall::sig_postTrx);
        QStringList titles;
        QString endedTitle;
        bool played = false, ended = false, nextKeyed = false, nextCalling = false;
        int unkeysAtFailure = -1;
        VAirGuard::Sources grantedAfter = 0;
        dlgtest::run<DialogVoiceCall>(d, [&](DialogVoiceCall* p) {
            auto note = [&] {
                if (titles.isEmpty() || titles.last() != p->panelTitle())
                    titles << p->panelTitle();
            };
            dlgtest::tapKey(p, Qt::Key_F1);
            played = krtest::waitFor([&] {
                note();
                return values(spy).contains(1) && p->audioPlayer()->processedUSecs() > 500000;
            }, 60000);
            note();
            const int before = unkeys->load();
            std::thread link([&store] { store.airGuard.takeBack(VAirGuard::Message, VAirGuard::Refusal::KeyOnFailed); });
            link.join();
            unkeysAtFailure = unkeys->load() - before;
            ended = krtest::waitFor([&] {
                note();
                return !p->messageOn() && !p->transmitting() && stopped(p);
            }, 30000);
            endedTitle = p->panelTitle();
            grantedAfter = store.airGuard.granted();
            dlgtest::tapKey(p, Qt::Key_F1);
            nextKeyed = krtest::waitFor([&] { return values(spy).count(1) == 2; }, 60000);
            keyOns->fetch_add(1);
            nextCalling = krtest::waitFor([&] { return p->panelTitle().startsWith(" VOICE CALL: Calling"); }, 30000);
            p->reject();
        });
        QVERIFY(played);
        for (const QString& title : qAsConst(titles))
            QVERIFY2(!title.contains(QLatin1String("Calling")), qPrintable(titles.join('|')));
        QCOMPARE(unkeysAtFailure, 1);
        QVERIFY(ended);
        QCOMPARE(endedTitle, QStringLiteral(" VOICE CALL: KEY-ON FAILED: TRANSMISSION ENDED"));
        QCOMPARE(grantedAfter, VAirGuard::Sources(0));
        QVERIFY(nextKeyed);
        QVERIFY(nextCalling);
    }

    void messageSamplesReachTheDevice()
    {
        const int frames = 16000 + 123;   // not a whole number of periods
        writeMessage(3, frames);
        // At its own pace, so the panel keys (and says so) before it ends.
        writeControl(QStringLiteral("speed 1\n"));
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

    void onlyTheRadiosFormatIsSent_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("frames");   // sent while keyed; 0: refused, nothing keyed
        QTest::addColumn<QString>("logged");
        QTest::addColumn<QString>("speed");
        QByteArray noise(4096, 0);
        quint32 x = 12345;
        for (char& c : noise) {
            x = x * 1103515245u + 12345u;
            c = char(x >> 24);
        }
        const int s = 16000;
        // The messages sent last long enough for the panel to key before
        // they end.
        QTest::newRow("good") << header(2 * s) + samples(s) << s << QString() << "speed 1";
        QTest::newRow("random bytes") << noise << 0 << "not a RIFF/WAVE file" << "speed 8";
        QTest::newRow("8-bit") << formatHeader(3200, 1, 16000, 8) + samples(1600) << 0 << "8-bit samples"
                               << "speed 8";
        QTest::newRow("stereo") << formatHeader(6400, 2, 16000, 16) + samples(3200) << 0 << "2 channels, not mono"
                                << "speed 8";
        QTest::newRow("8 kHz") << formatHeader(6400, 1, 8000, 16) + samples(3200) << 0 << "8000 Hz, not 16000 Hz"
                               << "speed 8";
        QTest::newRow("8 kHz stereo 8-bit") << formatHeader(6400, 2, 8000, 8) + samples(3200) << 0 << "8-bit"
                                            << "speed 8";
        // Its key is not even enabled.
        QTest::newRow("truncated header") << header(6400).left(40) << 0 << QString() << "speed 8";
        QTest::newRow("declared longer than the file")
            << header(2 * 2 * s) + samples(s) << s << "the file holds 32000 of them" << "speed 1";
        QTest::newRow("declared shorter than the file")
            << header(2 * s) + samples(6 * s) << s << QString() << "speed 1";
        QTest::newRow("over 90 s") << header(2 * 91 * s) + samples(91 * s) << 90 * s << "only the first 90 s"
                                   << "speed 100";
    }

    // Only a message in the radio's format keys the transmitter, and then
    // only for the samples its header declares, that the file holds, and
    // the recorder's 90 s at most.
    void onlyTheRadiosFormatIsSent()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, frames);
        QFETCH(QString, logged);
        QFETCH(QString, speed);
        writeControl(speed + QLatin1Char('\n'));
        writeFile(voiceFile(1), file);
        LogCapture log;
        auto* d = new DialogVoiceCall(parent, nullptr, 0, 380, 800, 100);
        QVERIFY(d->hasOutput());
        QSignalSpy spy(d, &DialogVoiceCall::sig_postTrx);
        dlgtest::run<DialogVoiceCall>(d, [&](DialogVoiceCall* p) {
            dlgtest::tapKey(p, Qt::Key_F1);
            QVERIFY(krtest::waitFor([p] { return stopped(p); }, 120000));
            p->reject();
        });
        QCOMPARE(values(spy), frames ? QList<int>({1, 0, 0}) : QList<int>({0}));
        QCOMPARE(playedFrames().size(), frames);
        // The line names the file and what is wrong with it.
        if (!logged.isEmpty())
            QVERIFY2(log.contains(QStringLiteral("voice_msg01")) && log.contains(logged),
                     qPrintable(log.lines().join('\n')));
    }

    void stalledPlayback_data()
    {
        QTest::addColumn<int>("holdMs");   // -1: held until the transmitter is released
        QTest::addColumn<bool>("reported");
        QTest::newRow("held") << -1 << true;
        QTest::newRow("short") << 300 << false;
    }

    // The device stops taking the message's audio. Held, the transmitter is
    // released while the device still takes nothing and the title says
    // why; once the device moves again the rest is not sent, and the next
    // message plays. Short, the message plays to its end.
    void stalledPlayback()
    {
        QFETCH(int, holdMs);
        QFETCH(bool, reported);
        writeControl(QStringLiteral("speed 1\n"));
        writeMessage(1, 16000 * (reported ? 30 : 3));
        writeMessage(2, 16000);
        LogCapture log;
        auto* d = new DialogVoiceCall(parent, nullptr, 0, 380, 800, 100);
        QVERIFY(d->hasOutput());
        QSignalSpy spy(d, &DialogVoiceCall::sig_postTrx);
        QList<int> released;
        bool playingWhenReleased = false;
        QString title;
        QString titleAfter;
        QList<int> next;
        dlgtest::run<DialogVoiceCall>(d, [&](DialogVoiceCall* p) {
            dlgtest::tapKey(p, Qt::Key_F1);
            QVERIFY(krtest::waitFor([p] { return p->audioPlayer()->processedUSecs() >= 500000; }, 60000));
            writeControl(QStringLiteral("speed 1\nplayback.stall 1\n"));
            if (holdMs >= 0) {
                QTest::qWait(holdMs);
                writeControl(QStringLiteral("speed 1\nplayback.stall 0\n"));
            }
            QVERIFY2(krtest::waitFor([&] { return values(spy).size() == 2; }, 90000), "released");
            released = values(spy);
            playingWhenReleased = !p->audioPlayer()->stopped();
            title = p->panelTitle();
            writeControl(QStringLiteral("speed 1\nplayback.stall 0\n"));
            QVERIFY(krtest::waitFor([p] { return stopped(p); }, 60000));
            titleAfter = p->panelTitle();
            dlgtest::tapKey(p, Qt::Key_F2);
            QVERIFY(krtest::waitFor([&] { return values(spy).size() == 4; }, 60000));
            next = values(spy).mid(2);
            p->reject();
        });
        writeControl(QStringLiteral("speed 8\n"));
        QCOMPARE(released, QList<int>({1, 0}));
        const QString report = QStringLiteral(" VOICE CALL: No audio, transmission stopped");
        // Held, the output still waited on the device when the transmitter went.
        QCOMPARE(playingWhenReleased, reported);
        QCOMPARE(title, reported ? report : QStringLiteral(" VOICE CALL: Stopped"));
        QCOMPARE(titleAfter, title);
        QCOMPARE(log.count(QStringLiteral("transmission stopped")), reported ? 1 : 0);
        QCOMPARE(next, QList<int>({1, 0}));
        QCOMPARE(values(spy).last(), 0);
    }

    void stopEarlyInAStall_data()
    {
        QTest::addColumn<int>("stopBy");
        QTest::newRow("same key") << int(Press1);
        QTest::newRow("another message") << int(Press2);
        QTest::newRow("close") << int(Close);
    }

    // The operator stops a message early in a stall of its device, while
    // the output still waits on it (the device gives up only after
    // seconds): the transmitter is released while the device still holds
    // the output, and the panel answers at once. Half a second is what an
    // operator expects of letting go.
    void stopEarlyInAStall()
    {
        QFETCH(int, stopBy);
        writeControl(QStringLiteral("speed 1\n"));
        writeMessage(1, 16000 * 30);
        writeMessage(2, 3200);
        auto* d = new DialogVoiceCall(parent, nullptr, 0, 380, 800, 100);
        QVERIFY(d->hasOutput());
        QSignalSpy spy(d, &DialogVoiceCall::sig_postTrx);
        // For each release: whether the device still held the output then.
        QList<bool> heldAtRelease;
        connect(d, &DialogVoiceCall::sig_postTrx, this, [&heldAtRelease, d](uint8_t trx) {
            if (trx == 0)
                heldAtRelease << !d->audioPlayer()->stopped();
        }, Qt::DirectConnection);
        QElapsedTimer sinceStop;
        qint64 tookMs = -1;
        bool heldAfter = false;
        dlgtest::run<DialogVoiceCall>(d, [&](DialogVoiceCall* p) {
            dlgtest::tapKey(p, Qt::Key_F1);
            QVERIFY2(krtest::waitFor([p] { return p->transmitting() && p->audioPlayer()->processedUSecs() >= 500000; },
                                     60000),
                     "half a second of the message played");
            writeControl(QStringLiteral("speed 1\nplayback.stall 1\n"));
            QTest::qWait(800);
            QVERIFY2(p->transmitting(), "still keyed 0.8 s into the stall");
            sinceStop.start();
            if (stopBy == Close) {
                p->reject();
                return;
            }
            dlgtest::tapKey(p, stopBy == Press1 ? Qt::Key_F1 : Qt::Key_F2);
            tookMs = sinceStop.elapsed();
            heldAfter = !p->audioPlayer()->stopped();
            // The key's own release, not the close's: the panel stays open
            // until it came.
            QVERIFY2(krtest::waitFor([&] { return values(spy).size() >= 2; }, 30000), "the key released");
            p->reject();
        });
        if (stopBy == Close)
            tookMs = sinceStop.elapsed();
        writeControl(QStringLiteral("speed 1\nplayback.stall 0\n"));
        // The output's thread, left to the device, ends once the device moves.
        QVERIFY2(krtest::waitFor([] { return VMediaThread::liveThreads() == 0; }, 60000), "the output's thread ended");
        writeControl(QStringLiteral("speed 8\n"));
        QCOMPARE(values(spy).mid(0, 2), QList<int>({1, 0}));
        QCOMPARE(values(spy).last(), 0);
        QVERIFY2(!heldAtRelease.isEmpty() && heldAtRelease.first(), "released while the device held the output");
        if (stopBy != Close)
            QVERIFY2(heldAfter, "the key did not wait for the device");
        // Waiting for the device would last until it fails, 10 s into the
        // stall; the bound only tells that apart from not waiting, however
        // loaded the machine.
        QVERIFY2(tookMs >= 0 && tookMs < 5000, qPrintable(QStringLiteral("released after %1 ms").arg(tookMs)));
    }

    // A message that ends in the output's thread before its first report
    // reached the panel (the panel's thread held from the start over the
    // end): the report that then comes keys nothing, since the end's un-key
    // has already gone.
    void messageEndedBeforeItsFirstReportKeysNothing()
    {
        writeMessage(1, 1600);   // a tenth of a second, at eight times the pace
        auto* d = new DialogVoiceCall(parent, nullptr, 0, 380, 800, 100);
        QVERIFY(d->hasOutput());
        std::atomic<int> ends{0};
        d->setTransmitEndHook([&ends] { ++ends; });
        QSignalSpy spy(d, &DialogVoiceCall::sig_postTrx);
        bool endedWhileHeld = false;
        dlgtest::run<DialogVoiceCall>(d, [&](DialogVoiceCall* p) {
            dlgtest::tapKey(p, Qt::Key_F1);
            // The panel's thread held: no report of the output reaches it.
            QElapsedTimer held;
            held.start();
            while (ends.load() == 0 && held.elapsed() < 60000)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            endedWhileHeld = ends.load() > 0;
            QVERIFY2(krtest::waitFor([p] { return stopped(p); }, 60000), "the message to stop");
            p->reject();
        });
        QVERIFY2(endedWhileHeld, "the message ended while the panel's thread was held");
        // The panel's last release only.
        QCOMPARE(values(spy), QList<int>({0}));
    }

    void transmissionLimit_data()
    {
        QTest::addColumn<QString>("speed");
        QTest::addColumn<bool>("deviceClockReached");
        // The device's own clock reaches the limit first.
        QTest::newRow("device on time") << "speed 2" << true;
        // A device running behind: only the wall clock reaches the limit.
        QTest::newRow("device running behind") << "speed 0.25" << false;
    }

    // A message longer than the limit: the transmitter is released at the
    // limit, by the device's clock or the wall clock, whichever comes first.
    void transmissionLimit()
    {
        QFETCH(QString, speed);
        QFETCH(bool, deviceClockReached);
        const qint64 limitMs = 1500;
        writeControl(speed + QLatin1Char('\n'));
        writeMessage(1, 16000 * 8);
        auto* d = new DialogVoiceCall(parent, nullptr, 0, 380, 800, 100);
        QVERIFY(d->hasOutput());
        d->setTransmitLimitMs(limitMs);
        QSignalSpy spy(d, &DialogVoiceCall::sig_postTrx);
        qint64 played = -1;
        dlgtest::run<DialogVoiceCall>(d, [&](DialogVoiceCall* p) {
            dlgtest::tapKey(p, Qt::Key_F1);
            QVERIFY2(krtest::waitFor([&] { return values(spy).size() >= 2; }, 60000), "released");
            played = p->audioPlayer()->processedUSecs();
            QVERIFY(krtest::waitFor([p] { return stopped(p); }, 60000));
            p->reject();
        });
        writeControl(QStringLiteral("speed 8\n"));
        QCOMPARE(values(spy), QList<int>({1, 0, 0}));
        // Played to the limit by the device's clock, or short of it.
        QVERIFY2((played >= limitMs * 1000) == deviceClockReached, qPrintable(QString::number(played)));
        QVERIFY2(playedFrames().size() < 16000 * 8, "the rest of the message was not sent");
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
