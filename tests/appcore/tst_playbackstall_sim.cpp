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

const int F1 = 204;
const int F3 = 206;

QString voiceFile() { return krtest::sysroot() + QStringLiteral("/app/voice/voice_msg01"); }

// A voice message of `seconds` of a quiet 1 kHz tone with its header.
void writeVoiceMessage(int seconds)
{
    QDir().mkpath(QFileInfo(voiceFile()).path());
    QFile f(voiceFile());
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
        QVERIFY(s.start());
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
        QVERIFY(s.start());
        QVERIFY2(s.transmit(), qPrintable(s.tx()));
        audiotest::writeControl(QStringLiteral("speed 1\nplayback.stall 1\n"));
        QTest::qWait(300);
        audiotest::writeControl(QStringLiteral("speed 1\nplayback.stall 0\n"));
        QVERIFY2(krtest::waitFor([&] { return s.tx() == "0"; }, 60000), "the board un-keyed at the end");
        QCOMPARE(s.reported(), 0);
        QCOMPARE(s.logged(QStringLiteral("transmission stopped")), 0);
        QVERIFY(s.quit());
    }
};

KR_TEST_MAIN_CORE(TestPlaybackStallSim)
#include "tst_playbackstall_sim.moc"
