// The program's three capture readers at once (the receive-audio tap, the
// FT8 decoder and the modem engine) on the simulated "mixcapture" while it
// stalls, suspends, fails reads and over-runs: each reader comes back by
// itself, nothing asks for the program's restart, and the FT8 decoder can be
// switched off while the device delivers nothing.
// audiofixture.h names a member "signals": it goes before any Qt header.
#include "audiotestutil.h"
#include "ft8signal.h"
#include "textmodesignals.h"

#include "krtest.h"

#include "ftxmodemworker.h"
#include "vaudio.h"
#include "vaudiocapture.h"
#include "vftxmodem.h"
#include "vmodempskdem.h"
#include "vnmodem.h"

#include <QElapsedTimer>

#include <memory>

using namespace audiotest;

namespace {

const QStringList kFt8Texts = {"CQ K1ABC FN42", "K1ABC W9XYZ EN37", "W9XYZ K1ABC -11"};
const QString kPskText = QStringLiteral("CQ de KR570");
// The device runs this many times faster than real time.
const QString kSpeed = QStringLiteral("speed 4\n");
// Generous: two FT8 slots of audio take 7.5 s at that speed.
constexpr int kDeadlineMs = 180000;

// One 15 s slot as the operator's run has it: three FT8 messages from 0.5 s
// and a BPSK31 text at 1000 Hz.
kraudio::FixtureSpec slotFixture()
{
    kraudio::FixtureSpec spec;
    spec.seconds = 15.0;
    const double hz[] = {600, 1400, 2000};
    for (int i = 0; i < kFt8Texts.size(); ++i)
        spec.add(std::make_shared<ft8signal::Ft8Signal>(
            ft8signal::Ft8Signal::fromText(kFt8Texts.at(i).toStdString(), hz[i], 0.5, 0.08)));
    spec.add(kraudio::makePskSignal(kPskText.toStdString(), 1000.0, 0.15, 0.5));
    spec.snr(20.0, 2500.0);
    spec.seed = 5;
    return spec;
}

// The three readers and what each has delivered so far.
class Readers : public QObject
{
public:
    Readers()
    {
        connect(&audio, &VAudio::sig_fftReady, this, [this](float*, int32_t) { ++spectra; });
        connect(&audio, &VAudio::sig_pcmFatalError, this, [this](int32_t) { ++fatal; });
        connect(ft8.decoderWorker, &FTxModemWorker::decodeMessage, this,
                [this](const QStringList& lines) { ft8Lines << lines; });
        modem.mode = 0;
        modem.start();
    }

    // Takes what the modem decoded since the last call.
    void drainModem()
    {
        char c;
        while (modem.psk_dem->getSingleChar(&c))
            modemText += QChar::fromLatin1(c);
    }

    bool ft8HasAll(int from) const
    {
        const QString text = ft8Lines.mid(from).join(QLatin1Char('\n'));
        for (const QString& t : kFt8Texts)
            if (!text.contains(t))
                return false;
        return true;
    }

    VAudio audio;
    VFTxModem ft8;
    VNModem modem{16000.0f, 2048, 1000};
    int spectra = 0;
    int fatal = 0;
    QStringList ft8Lines;
    QString modemText;
};

// Frames keep flowing to the tap: `n` more spectra.
bool moreSpectra(Readers& r, int n)
{
    const int target = r.spectra + n;
    return krtest::waitFor([&] { return r.spectra >= target; }, kDeadlineMs);
}

enum Fault { Stall, Suspend, Fail, OverrunBurst };

} // namespace

class TestCaptureFaults : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        layFixture(slotFixture());
        writeControl(kSpeed);
    }
    void cleanup() { writeControl(kSpeed + QStringLiteral("capture.stall 0\n")); }

    void readersComeBack_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("amount"); // stall: ms; otherwise: injections
        QTest::newRow("stall 2 s") << int(Stall) << 2000;
        QTest::newRow("stall 10 s") << int(Stall) << 10000;
        QTest::newRow("suspend") << int(Suspend) << 1;
        QTest::newRow("failing reads") << int(Fail) << 3;
        QTest::newRow("burst of 5 over-runs") << int(OverrunBurst) << 5;
    }

    // After the fault, FT8 decodes the slot's three messages again within
    // two slots' audio, the modem prints its text again, and the tap never
    // declares capture dead.
    void readersComeBack()
    {
        QFETCH(int, fault);
        QFETCH(int, amount);
        LogCapture log;
        Readers r;
        // Running: the modem has printed the text once.
        QVERIFY(krtest::waitFor(
            [&] {
                r.drainModem();
                return r.modemText.contains(kPskText);
            },
            kDeadlineMs));

        switch (fault) {
        case Stall: {
            writeControl(kSpeed + QStringLiteral("capture.stall 1\n"));
            // Each of the three readers restarts its device, logged once.
            QVERIFY(krtest::waitFor([&] { return log.count("capture delivered nothing") >= 3; }, kDeadlineMs));
            QElapsedTimer stalled;
            stalled.start();
            QVERIFY(krtest::waitFor([&] { return stalled.elapsed() >= amount; }, amount + kDeadlineMs));
            QCOMPARE(log.count("capture delivered nothing"), 3);
            writeControl(kSpeed + QStringLiteral("capture.stall 0\n"));
            break;
        }
        case Suspend:
            writeControl(kSpeed + QStringLiteral("capture.suspend %1\n").arg(amount));
            QVERIFY(krtest::waitFor([&] { return log.count("capture suspended, resumed") >= 3; }, kDeadlineMs));
            break;
        case Fail:
            writeControl(kSpeed + QStringLiteral("capture.fail %1\n").arg(amount));
            QVERIFY(krtest::waitFor([&] { return log.count("pcm capture error") >= 3; }, kDeadlineMs));
            break;
        case OverrunBurst:
            for (int i = 1; i <= amount; ++i) {
                const int before = log.count("capture over-run");
                writeControl(kSpeed + QStringLiteral("capture.xrun %1\n").arg(i));
                QVERIFY(krtest::waitFor([&] { return log.count("capture over-run") > before; }, kDeadlineMs));
                QVERIFY(moreSpectra(r, 4));
            }
            break;
        }

        const int ft8From = r.ft8Lines.size();
        r.drainModem();
        r.modemText.clear();
        QVERIFY(moreSpectra(r, 2));
        const bool back = krtest::waitFor(
            [&] {
                r.drainModem();
                return r.ft8HasAll(ft8From) && r.modemText.contains(kPskText);
            },
            kDeadlineMs);
        QVERIFY2(back, qPrintable(r.ft8Lines.mid(ft8From).join('\n') + QStringLiteral("\nmodem: ") + r.modemText));
        QCOMPARE(r.fatal, 0);
        QVERIFY(!r.audio.record()->capture_dead.load());
        QCOMPARE(log.count("restart failed"), 0);
    }

    // One over-run after another costs frames, never the program.
    void fiftyOverrunsEndNothing()
    {
        LogCapture log;
        Readers r;
        QVERIFY(moreSpectra(r, 2));
        for (int i = 1; i <= 50; ++i) {
            const int before = log.count("capture over-run");
            writeControl(kSpeed + QStringLiteral("capture.xrun %1\n").arg(i));
            QVERIFY(krtest::waitFor([&] { return log.count("capture over-run") > before; }, kDeadlineMs));
            QVERIFY(moreSpectra(r, 2));
        }
        QVERIFY(moreSpectra(r, 8));
        QCOMPARE(r.fatal, 0);
        QVERIFY(!r.audio.record()->capture_dead.load());
        QCOMPARE(log.count("pcm capture error"), 0);
        r.modemText.clear();
        QVERIFY(krtest::waitFor(
            [&] {
                r.drainModem();
                return r.modemText.contains(kPskText);
            },
            kDeadlineMs));
    }

    // Switching FT8 off while the device delivers nothing: the capture
    // thread sees the stop and ends, so its device is closed and nothing is
    // left running.
    void switchOffWhileStalled()
    {
        LogCapture log;
        auto* ft8 = new VFTxModem(nullptr);
        QVERIFY(krtest::waitFor([&] { return log.contains("FT8 Audio Worker"); }, kDeadlineMs));
        writeControl(kSpeed + QStringLiteral("capture.stall 1\n"));
        QVERIFY(krtest::waitFor([&] { return log.contains("FT8: capture delivered nothing"); }, kDeadlineMs));
        delete ft8;
        QVERIFY(!log.contains("did not stop within"));
        // Both workers ended their loops and were freed with their threads.
        QCOMPARE(log.count("exited"), 2);
        QVERIFY(krtest::waitFor([&] { return log.count("destroyed") >= 3; }, kDeadlineMs));
    }
};

KR_TEST_MAIN_CORE(TestCaptureFaults)
#include "tst_capturefaults.moc"
