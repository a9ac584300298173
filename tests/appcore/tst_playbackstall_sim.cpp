#include "audiotestutil.h"
#include "krtest.h"
#include "simprogramsession.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QtTest>
#include <csignal>

// Both programs against the simulated board and audio devices: the modem
// (a BPSK text macro) or the voice call (a stored message) transmits, and
// the playback device stops taking audio. Held, the stall ends the
// transmission: the board is un-keyed while the device still takes nothing
// and the panel says why. A stall that ends within the allowance leaves the
// transmission to finish as it would have. Deadlines only guard against a
// hang.
namespace {

// A function's rows each start a program and the simulator: together they
// take longer than QtTest's five minutes on a loaded machine (the older
// program's start alone may take a minute there). Its time limit instead,
// set before QtTest reads it.
const bool kLongFunctions =
    qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number(krtest::scaledMs(1200000)));

const int F1 = 204;
const int F3 = 206;

const int F2 = 205;

QString voiceFile(int n = 1) { return krtest::sysroot() + QStringLiteral("/app/voice/voice_msg0%1").arg(n); }

// Voice message `n`: `seconds` of a quiet 1 kHz tone with its header.
void writeVoiceMessage(int seconds, int n = 1)
{
    QDir().mkpath(QFileInfo(voiceFile(n)).path());
    QFile f(voiceFile(n));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    const quint32 frames = quint32(seconds) * 16000;
    QDataStream out(&f);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + 2 * frames);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << quint32(16000) << quint32(32000) << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(2 * frames);
    static const qint16 cycle[16] = {0, 1148, 2121, 2772, 3000, 2772, 2121, 1148,
                                     0, -1148, -2121, -2772, -3000, -2772, -2121, -1148};
    for (quint32 i = 0; i < frames; ++i)
        out << cycle[i % 16];
}

// The program of the test's row and its simulated board, driven by keys as
// an operator does, transmitting from the modem or the voice call.
class TransmitSession : public krtest::SimProgramSession
{
public:
    TransmitSession()
        : m_toolsKey(krtest::rowValue<int>("toolsKey"))
        , m_macroKey(krtest::rowValue<int>("macroKey"))
        , m_modem(krtest::rowValue<QString>("source") == QLatin1String("modem"))
    {
    }
    ~TransmitSession() { audiotest::writeControl(QStringLiteral("speed 1\n")); }

    QString tx() { return sim.value(QStringLiteral("get tx")); }

    // The tools menu, then the modem with its macro page and MSG 1, or the
    // voice call and its first message; true once the board is keyed.
    bool transmit()
    {
        if (!click(m_toolsKey) || !click(m_modem ? F1 : F3))
            return false;
        // The panel is up once its device is open (a key before that would
        // go to the main window), and takes keys a moment later.
        const QString opened = m_modem ? QStringLiteral("VNModem::thread_dem created")
                                       : QStringLiteral("preferred input device found:");
        if (!krtest::waitFor([&] { return logged(opened) >= 1; }, 60000))
            return false;
        QTest::qWait(1000);
        if (m_modem && !click(m_macroKey))
            return false;
        // The panel takes keys once it runs; a second press would stop a
        // voice message that keyed late, so each press has time to key.
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!click(F1))
                return false;
            if (krtest::waitFor([&] { return tx() == "1"; }, 15000))
                return true;
        }
        return false;
    }

    // A key or knob of the board, without the pause an operator leaves.
    bool act(const QString& command) { return sim.command(command).startsWith("OK"); }

    // What the panel logs when it shows why the transmission stopped.
    int reported()
    {
        return m_modem ? logged(QStringLiteral("modem: No audio, transmission stopped"))
                       : logged(QStringLiteral("voice call: no audio for"));
    }

private:
    int m_toolsKey;
    int m_macroKey;
    bool m_modem;
};

void rows()
{
    QTest::addColumn<QString>("exe");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QStringList>("simOptions");
    QTest::addColumn<int>("toolsKey");   // Ctrl+2
    QTest::addColumn<int>("macroKey");   // Ctrl+4
    QTest::addColumn<QString>("source");
    for (const char* source : {"modem", "voice call"}) {
        QTest::addRow("kr570 %s", source)
            << KR570_EXE << "kr570" << QStringList() << 193 << 198 << source;
        QTest::addRow("kr530 %s", source)
            << KR530_EXE << "kr530" << QStringList({"--model", "kr530"}) << 198 << 199 << source;
    }
}

enum StopBy { SameKey, OtherKey, ClosePanel, QuitSignal };

// Both far from the device's own give-up, about nine seconds after the stop.
const int kUnkeyMs = 1500;
const int kAnswerMs = 3000;
// The simulated device's own give-up: a stalled device fails the output's
// wait this long after it last took a period.
const int kDeviceGivesUpMs = 10000;

// The voice call of both programs, stopped each way an operator can.
void stopRows()
{
    QTest::addColumn<QString>("exe");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QStringList>("simOptions");
    QTest::addColumn<int>("toolsKey");   // Ctrl+2
    QTest::addColumn<int>("macroKey");
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("tuningKnob");
    QTest::addColumn<int>("stopBy");
    const QList<QPair<const char*, int>> ways = {
        {"same key", SameKey}, {"another message", OtherKey}, {"close", ClosePanel}, {"quit", QuitSignal}};
    for (const auto& way : ways) {
        QTest::addRow("kr570 %s", way.first)
            << KR570_EXE << "kr570" << QStringList() << 193 << 198 << "voice call" << 3 << way.second;
        QTest::addRow("kr530 %s", way.first) << KR530_EXE << "kr530" << QStringList({"--model", "kr530"}) << 198
                                             << 199 << "voice call" << 0 << way.second;
    }
}

} // namespace

class TestPlaybackStallSim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { audiotest::layCarrier(); }
    void init() { audiotest::writeControl(QStringLiteral("speed 1\n")); }

    // The device stops taking audio and stays so: the board is un-keyed
    // while it does, and the panel says why.
    void heldStallUnkeys_data() { rows(); }
    void heldStallUnkeys()
    {
        writeVoiceMessage(30);
        TransmitSession s;
        QVERIFY2(s.start(), qPrintable(s.failure()));
        QVERIFY2(s.transmit(), qPrintable(s.tx()));
        audiotest::writeControl(QStringLiteral("speed 1\nplayback.stall 1\n"));
        QVERIFY2(krtest::waitFor([&] { return s.tx() == "0"; }, 60000), "the board un-keyed under a held stall");
        QVERIFY2(krtest::waitFor([&] { return s.reported() == 1; }, 30000), qPrintable(s.run.logText().right(3000)));
        // Released, the device takes audio again; the message does not key
        // the board again.
        audiotest::writeControl(QStringLiteral("speed 1\nplayback.stall 0\n"));
        QTest::qWait(1500);
        QCOMPARE(s.tx(), QStringLiteral("0"));
        QVERIFY(s.quit());
    }

    // A stall well within the allowance: the transmission goes on to its
    // end, un-keyed then, and nothing is reported.
    void shortStallIsRiddenOut_data() { rows(); }
    void shortStallIsRiddenOut()
    {
        writeVoiceMessage(5);
        TransmitSession s;
        QVERIFY2(s.start(), qPrintable(s.failure()));
        QVERIFY2(s.transmit(), qPrintable(s.tx()));
        audiotest::writeControl(QStringLiteral("speed 1\nplayback.stall 1\n"));
        QTest::qWait(300);
        audiotest::writeControl(QStringLiteral("speed 1\nplayback.stall 0\n"));
        QVERIFY2(krtest::waitFor([&] { return s.tx() == "0"; }, 60000), "the board un-keyed at the end");
        QCOMPARE(s.reported(), 0);
        QCOMPARE(s.logged(QStringLiteral("transmission stopped")), 0);
        QVERIFY(s.quit());
    }

    // The operator stops the voice call early in a stall, while the output
    // still waits on the device: the board is un-keyed at once and the
    // window still answers the tuning knob at once; a quit ends the
    // program cleanly. On a quiet machine both take well under half a
    // second. The bounds here hold on a loaded one and still tell the
    // behaviour apart from waiting on the device, which gives up only about
    // ten seconds into the stall (and a window held there could not even
    // give up after its two-second allowance).
    void stopEarlyInAStall_data() { stopRows(); }
    void stopEarlyInAStall()
    {
        const int stopBy = krtest::rowValue<int>("stopBy");
        const int knob = krtest::rowValue<int>("tuningKnob");
        writeVoiceMessage(30);
        writeVoiceMessage(3, 2);
        TransmitSession s;
        QVERIFY2(s.start(), qPrintable(s.failure()));
        QVERIFY2(s.transmit(), qPrintable(s.tx()));
        QTest::qWait(1000);
        QElapsedTimer stalled;
        stalled.start();
        audiotest::writeControl(QStringLiteral("speed 1\nplayback.stall 1\n"));
        QTest::qWait(800);
        QCOMPARE(s.tx(), QStringLiteral("1"));
        const int stopKey = stopBy == SameKey ? F1 : stopBy == OtherKey ? F2 : krtest::rowValue<int>("toolsKey");
        const QString seenUnkeyed = QStringLiteral("trx changed, 0");
        const int unkeyedBefore = s.logged(seenUnkeyed);
        if (stopBy == QuitSignal)
            QVERIFY2(krtest::signalChild(s.run.process(), SIGTERM), qPrintable(s.run.logText().right(2000)));
        else
            QVERIFY(s.act(QStringLiteral("key click %1").arg(stopKey)));
        QVERIFY2(krtest::waitFor([&] { return s.tx() == "0"; }, kUnkeyMs), "the board un-keyed at once");
        if (stopBy == QuitSignal) {
            QVERIFY2(s.run.process().waitForFinished(60000), "the program ended");
            s.sim.stop();
            QVERIFY2(s.run.exitCode() == 0, s.run.standardError().right(3000).constData());
            QVERIFY(s.run.logText().contains(QStringLiteral("quit on signal %1").arg(SIGTERM)));
            return;
        }
        // A window keeps the air while the board reports transmitting (the
        // older board keys on by itself in its TOGGLE mode), and the board's
        // report follows the un-key a frame later: the knob is turned once
        // the window has seen it. It does so while it goes on (the window
        // logs as it draws), and before the device would give up: a window
        // held on the device falls silent and sees it only then. A loaded
        // machine may take seconds for it; the window's silence, not a
        // clock, tells a held one.
        QElapsedTimer silent;
        silent.start();
        qint64 said = s.run.said();
        const bool sawUnkey = krtest::waitFor(
            [&] {
                if (s.logged(seenUnkeyed) > unkeyedBefore)
                    return true;
                const qint64 now = s.run.said();
                if (now != said) {
                    said = now;
                    silent.restart();
                }
                return silent.elapsed() > kAnswerMs || stalled.elapsed() > kDeviceGivesUpMs;
            },
            kDeviceGivesUpMs);
        QVERIFY2(sawUnkey && s.logged(seenUnkeyed) > unkeyedBefore,
                 qPrintable(QStringLiteral("the window saw the board un-keyed while it went on (silent %1 ms, "
                                           "%2 ms into the stall); its last words:\n%3")
                                .arg(silent.elapsed())
                                .arg(stalled.elapsed())
                                .arg(s.run.logText().right(2000))));
        const QString freq = s.sim.value(QStringLiteral("get vfoa:freq"));
        if (stopBy == OtherKey) {
            // The other message holds the air from its start, keyed or not
            // (its output waits in the stall too): the knob is refused, at
            // once, and tunes nothing.
            const QString refused = QStringLiteral("key refused while a transmission is kept");
            const int refusedBefore = s.logged(refused);
            QVERIFY(s.act(QStringLiteral("encoder %1 1").arg(knob)));
            QVERIFY2(krtest::waitFor([&] { return s.logged(refused) > refusedBefore; }, kAnswerMs),
                     "the window refused the knob at once while the other message holds the air");
            QCOMPARE(s.sim.value(QStringLiteral("get vfoa:freq")), freq);
            audiotest::writeControl(QStringLiteral("speed 1\nplayback.stall 0\n"));
            QVERIFY2(s.quit(), s.run.standardError().right(3000).constData());
            return;
        }
        QVERIFY(s.act(QStringLiteral("encoder %1 1").arg(knob)));
        QElapsedTimer turned;
        turned.start();
        const auto tuned = [&] { return s.sim.value(QStringLiteral("get vfoa:freq")) != freq; };
        if (!krtest::waitFor(tuned, kAnswerMs)) {
            const bool late = krtest::waitFor(tuned, 30000);
            QFAIL(qPrintable(QStringLiteral("the window tuned the board at once on a knob turn (%1 after %2 ms)")
                                 .arg(late ? "tuned" : "not tuned")
                                 .arg(turned.elapsed())));
        }
        audiotest::writeControl(QStringLiteral("speed 1\nplayback.stall 0\n"));
        QVERIFY2(s.quit(), s.run.standardError().right(3000).constData());
    }
};

KR_TEST_MAIN_CORE(TestPlaybackStallSim)
#include "tst_playbackstall_sim.moc"
