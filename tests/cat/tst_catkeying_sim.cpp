// Who keys the transmitter, in both programs against the simulated board:
// a CAT transmit request and a built-in PTT press sent while no program ran
// key nothing at the next start; the operator's PTT stays keyed through the
// CAT port's silences (at start-up and after a controller's one read),
// which ask for nothing; and CAT's own request still keys and still ends
// once its port falls silent.
#include "krtest.h"
#include "programrun.h"
#include "simharness.h"
#include "civpeer.h"

#include <QElapsedTimer>

#include <csignal>
#include <functional>

namespace {

const char kPttKey[] = "195";   // the built-in PTT on both

struct Program
{
    QString exe;
    QString prefix;
    QStringList simOptions;
};

// Each function starts a program twice over its time-outs: longer than
// QtTest's five minutes on a loaded machine. Set before QtTest reads it.
const bool kLongFunctions = qputenv("QTEST_FUNCTION_TIMEOUT", "900000");

} // namespace

class TestCatKeyingSim : public QObject
{
    Q_OBJECT

    SimHarness m_sim;
    QString m_failure;

    QString tx() { return m_sim.value(QStringLiteral("get tx")); }
    bool sim(const QString& command) { return m_sim.command(command).startsWith(QLatin1String("OK")); }

    // How often `text` stands in the program's log and standard error (where
    // its uncategorised debug lines go).
    static int logged(krtest::ProgramRun& run, const QString& text)
    {
        return (run.logText() + QString::fromUtf8(run.standardError())).count(text);
    }

    // Asks until the CAT server answers with a reply that begins with
    // `replyHead` (the older interface echoes the request first: only frames
    // to the controller count).
    static bool ask(CivPeer& civ, const char* body, const char* replyHead)
    {
        const QByteArray head = civReply(replyHead).chopped(1);
        return krtest::waitFor([&] {
            civ.drain();
            civ.write(civRequest(body));
            for (;;) {
                const QByteArray frame = civ.readFrame(1000);
                if (frame.size() < 3 || quint8(frame[2]) == 0xE0)
                    return frame.startsWith(head);
            }
        }, 60000);
    }

    // Samples the board's transmit bit every 0.2 s until `until` holds and
    // two seconds beyond (time for a release the program had sent to reach
    // the board): false, with the reason in m_failure, when it ever read
    // other than `keyed` or `until` did not come within a minute.
    bool stays(const QString& keyed, const std::function<bool()>& until, const QString& what)
    {
        QElapsedTimer waited;
        waited.start();
        QElapsedTimer after;
        while (waited.elapsed() < 60000) {
            const QString now = tx();
            if (now != keyed) {
                m_failure = QStringLiteral("tx read %1 after %2 ms, waiting for %3").arg(now).arg(waited.elapsed()).arg(what);
                return false;
            }
            if (!after.isValid() && until())
                after.start();
            if (after.isValid() && after.elapsed() > 2000)
                return true;
            QTest::qWait(200);
        }
        m_failure = QStringLiteral("waited 60 s for %1").arg(what);
        return false;
    }

    void keyingEndsOnlyWhatCatAsked(const Program& p)
    {
        QVERIFY(m_sim.start(p.simOptions));
        CivPeer civ;
        QVERIFY(civ.openNode(krtest::sysroot() + QStringLiteral("/ext/civ")));
        // Sent while no program runs: nobody's requests by the time one starts.
        civ.write(civRequest("1C 00 01"));
        QVERIFY(m_sim.command(QStringLiteral("key press %1").arg(kPttKey)).startsWith(QLatin1String("ERR dropped")));

        krtest::ProgramRun run(p.exe, p.prefix);
        QVERIFY(run.start());
        QVERIFY(run.waitSaying([&] { return m_sim.inputHeld(); }));
        QCOMPARE(tx(), QStringLiteral("0"));

        // The operator's PTT, held through the CAT port's start-up silence.
        QVERIFY(sim(QStringLiteral("key press %1").arg(kPttKey)));
        QVERIFY2(krtest::waitFor([&] { return tx() == QLatin1String("1"); }, 60000), "waited 60 s for the PTT to key");
        QVERIFY2(stays(QStringLiteral("1"), [&] { return logged(run, QStringLiteral("civ timeout.")) >= 1; },
                       QStringLiteral("the start-up silence's time-out")),
                 qPrintable(m_failure));
        // A controller reads the frequency once, then falls silent. The
        // request written before the start would have been handled ahead of
        // this one.
        QVERIFY(ask(civ, "03", "03"));
        const int silences = logged(run, QStringLiteral("civ timeout."));
        QVERIFY2(stays(QStringLiteral("1"), [&] { return logged(run, QStringLiteral("civ timeout.")) > silences; },
                       QStringLiteral("the time-out after the controller's read")),
                 qPrintable(m_failure));
        // Neither the stale request nor a silence asked the window anything.
        QCOMPARE(logged(run, QStringLiteral("CIV TRX Trig,")), 0);
        QVERIFY(sim(QStringLiteral("key release %1").arg(kPttKey)));
        QVERIFY2(krtest::waitFor([&] { return tx() == QLatin1String("0"); }, 60000), "waited 60 s for the PTT's release");

        // CAT's own request keys and ends once its port falls silent.
        QVERIFY(ask(civ, "1C 00 01", "FB"));
        QVERIFY2(krtest::waitFor([&] { return tx() == QLatin1String("1"); }, 60000), "waited 60 s for CAT to key");
        QVERIFY2(krtest::waitFor([&] { return tx() == QLatin1String("0"); }, 60000),
                 "waited 60 s for the silence to end CAT's request");
        // The line is logged before the un-key but may reach the log after
        // the board has it.
        const QString ended = QStringLiteral("civ timeout on the serial port: its transmit request ended");
        QVERIFY2(krtest::waitFor([&] { return logged(run, ended) >= 1; }, 60000), "waited 60 s for the time-out's line");
        QCOMPARE(logged(run, ended), 1);
        QCOMPARE(logged(run, QStringLiteral("CIV TRX Trig, 1")), 1);
        // The board was un-keyed from the CAT server's thread; the window
        // hears of the end when it gets to it.
        QVERIFY2(krtest::waitFor([&] { return logged(run, QStringLiteral("CIV TRX Trig, 0")) >= 1; }, 60000),
                 "waited 60 s for the window to hear of the end");
        QCOMPARE(logged(run, QStringLiteral("CIV TRX Trig, 0")), 1);

        QVERIFY(run.stop(SIGTERM, 60000));
        QCOMPARE(run.exitCode(), 0);
        m_sim.stop();
    }

private slots:
    void newerProgram() { keyingEndsOnlyWhatCatAsked({KR570_EXE, QStringLiteral("kr570"), {}}); }
    void olderProgram()
    {
        keyingEndsOnlyWhatCatAsked(
            {KR530_EXE, QStringLiteral("kr530"), {QStringLiteral("--model"), QStringLiteral("kr530")}});
    }
};

KR_TEST_MAIN_CORE(TestCatKeyingSim)
#include "tst_catkeying_sim.moc"
