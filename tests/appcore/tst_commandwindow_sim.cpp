#include "krtest.h"
#include "mockbus.h"
#include "simprogramsession.h"
#include "standingate.h"
#include "vcodecmixer.h"
#include "vparamadmin.h"

#include <QElapsedTimer>
#include <QtTest>

#include <csignal>
#include <functional>
#include <memory>

// Either program against the simulated board while a system command is slow
// or hung: the codec's mixer lines of the start and the backlight line of the
// backlight key are held in their stand-ins (a gate the test opens, or never
// does: then the runner's own bound ends each line). The window comes up and
// its own thread answers its heartbeat all the while, the backlight's last
// level asked is the one written, the mixer's lines run in their order, and
// SIGTERM ends the program within the quit's bound, its settings written
// back and the backlight at the level they keep. And the older program's Bluetooth, switched on while BlueZ is not
// there yet, sets itself up with the BlueZ that comes later.
namespace {

using krtest::MockBus;
using krtest::StandInGate;

// Each row starts the simulator and a program: longer than QtTest's five
// minutes per function on a loaded machine.
const bool kLongFunctions = qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number(krtest::scaledMs(1200000)));

// A window that waits on a held line answers only once the line ends (a
// slow one: when the test opens its gate; a hung one: at the runner's 30 s).
constexpr int kBeatDeadlineMs = 20000;
constexpr int kSlowestBeatMs = 10000;
// Far more than a quit that waits for nothing (its queues' bound is 5 s),
// less than a line the runner ends after 30 s.
constexpr int kQuitBoundMs = 20000;
constexpr int kBacklightPresses = 3;

constexpr int kMenuKey = 192;
constexpr int kSystemKey = 210;
constexpr int kF3 = 206;
constexpr int kEnter = 218;
constexpr int kBacklightKey = 216;

const char kBrightness[] = "/sys/class/backlight/backlight/brightness";
const char kAsked[] = "[DEBUG] backlight asked: echo ";

// The words of a fixed line as the command log records them: single quotes
// group, the redirection is a field of its own that starts with a backslash.
QStringList loggedWords(const QString& line)
{
    QStringList words;
    QString word;
    bool quoted = false;
    for (QChar c : line) {
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
        } else if (c == QLatin1Char(' ') && !quoted) {
            if (!word.isEmpty())
                words << word;
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.isEmpty())
        words << word;
    // Standard output's redirection is logged without its number.
    if (!words.isEmpty() && words.constLast().startsWith(QLatin1String("1>")))
        words.last().replace(0, 1, QLatin1Char('\\'));
    return words;
}

// The command log's lines of one program from entry `from` on, as their
// words after "<time> <form> run".
QList<QStringList> ranWords(const QString& program, int from)
{
    QList<QStringList> ran;
    for (const QString& line : krtest::commandLog().mid(from)) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() > 3 && fields.at(2) == QLatin1String("run") && fields.at(3) == program)
            ran << fields.mid(3);
    }
    return ran;
}

int brightnessRuns()
{
    return krtest::commandLog().filter(QLatin1String(kBrightness)).size();
}

class SlowCommandSession : public krtest::SimProgramSession
{
public:
    QString why;

    bool fail(const QString& text)
    {
        why = text;
        return false;
    }

    // One heartbeat of the window's own thread, answered within the bound.
    bool answers(const QString& when)
    {
        const qint64 ms = run.heartbeat(krtest::scaledMs(kBeatDeadlineMs));
        qInfo().noquote() << "heartbeat" << when << "(ms):" << ms;
        if (ms < 0 || ms > krtest::scaledMs(kSlowestBeatMs))
            return fail(QStringLiteral("the window's thread did not answer %1 (ms: %2)").arg(when).arg(ms));
        return true;
    }

    // SIGTERM, acted on within the quit's bound: status 0, written back.
    // `meanwhile` runs once the signal is sent, while the program ends.
    bool quitsPromptly(const std::function<void()>& meanwhile = {})
    {
        QElapsedTimer quitting;
        quitting.start();
        bool ended = false;
        if (meanwhile) {
            ::kill(run.process().processId(), SIGTERM);
            meanwhile();
            ended = run.process().waitForFinished(krtest::scaledMs(kQuitBoundMs))
                && run.process().exitStatus() == QProcess::NormalExit;
        } else {
            ended = run.stop(SIGTERM, kQuitBoundMs);
        }
        const qint64 took = quitting.elapsed();
        sim.stop();
        qInfo().noquote() << "SIGTERM to the end (ms):" << took;
        if (!ended)
            return fail(QStringLiteral("the program did not end within %1 ms of SIGTERM").arg(kQuitBoundMs));
        if (run.exitCode() != 0)
            return fail(QStringLiteral("status %1; its last words:\n%2")
                            .arg(run.exitCode())
                            .arg(QString::fromUtf8(run.standardError().right(3000))));
        if (!run.logText().contains(QStringLiteral("quit on signal %1").arg(SIGTERM)))
            return fail(QStringLiteral("the quit was not the signal's"));
        if (!run.logText().contains(QLatin1String("parameters written back on quit")))
            return fail(QStringLiteral("the settings were not written back"));
        return true;
    }
};

} // namespace

class TestCommandWindowSim : public QObject
{
    Q_OBJECT

private slots:
    // The mixer's first line held from the start, the backlight's from the
    // first backlight key on.
    void windowGoesOnWhileACommandIsHeld_data()
    {
        QTest::addColumn<QString>("exe");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QStringList>("simOptions");
        QTest::addColumn<bool>("hung");   // never let go: the runner's bound ends each line
        QTest::addColumn<bool>("inverted");   // the level written is 11 - "bllevel"
        const QStringList older = {"--model", "kr530"};
        QTest::newRow("kr570, slow") << KR570_EXE << "kr570" << QStringList() << false << false;
        QTest::newRow("kr570, hung") << KR570_EXE << "kr570" << QStringList() << true << false;
        QTest::newRow("kr530, slow") << KR530_EXE << "kr530" << older << false << true;
        QTest::newRow("kr530, hung") << KR530_EXE << "kr530" << older << true << true;
    }
    void windowGoesOnWhileACommandIsHeld()
    {
        QFETCH(bool, hung);
        QFETCH(bool, inverted);
        SlowCommandSession s;
        StandInGate mixer(QStringLiteral("/bin/amixer"));
        QVERIFY(mixer.isLaid());
        const int logStart = krtest::commandLog().size();
        QVERIFY2(s.start(), qPrintable(s.failure()));
        // The window came up with the mixer's first line still held and the
        // others waiting behind it.
        QVERIFY2(krtest::waitFor([&] { return mixer.hasStarted(); }, 60000), "the mixer's first line never ran");
        QCOMPARE(ranWords(QStringLiteral("amixer"), logStart).size(), 1);
        QVERIFY2(s.answers(QStringLiteral("while the mixer is held")), qPrintable(s.why));

        std::unique_ptr<StandInGate> echo(new StandInGate(QStringLiteral("/bin/echo")));
        QVERIFY(echo->isLaid());
        const int runsBefore = brightnessRuns();
        for (int press = 0; press < kBacklightPresses; ++press) {
            QVERIFY(s.click(kBacklightKey));
            if (press == 0)
                QVERIFY2(krtest::waitFor([&] { return echo->hasStarted(); }, 60000), "no backlight line ran");
            QVERIFY2(s.answers(QStringLiteral("with the backlight line held")), qPrintable(s.why));
        }
        const QStringList asked = s.run.logText().split(QLatin1Char('\n')).filter(QLatin1String(kAsked));
        QVERIFY2(asked.size() >= kBacklightPresses, qPrintable(asked.join('\n')));

        if (!hung) {
            mixer.open();
            echo->open();
            // The last level asked is written; those queued behind the held
            // one were replaced by it.
            const QString last = asked.constLast().section(QLatin1String(kAsked), 1).section(QLatin1Char(' '), 0, 0);
            QVERIFY2(krtest::waitFor([&] { return krtest::readSysrootFile(kBrightness).trimmed() == last.toUtf8(); },
                                     60000),
                     qPrintable(QStringLiteral("the backlight reads %1, the last level asked %2")
                                    .arg(QString::fromUtf8(krtest::readSysrootFile(kBrightness)), last)));
            QCOMPARE(brightnessRuns() - runsBefore, 2);
            // Every mixer line, in its order.
            const QStringList lines = vcodecmixer::commands();
            const auto allRan = [&] { return ranWords(QStringLiteral("amixer"), logStart).size() == lines.size(); };
            QVERIFY2(krtest::waitFor(allRan, 120000), "the mixer's lines did not all run");
            const QList<QStringList> ran = ranWords(QStringLiteral("amixer"), logStart);
            for (int i = 0; i < lines.size(); ++i)
                QCOMPARE(ran.at(i), loggedWords(lines.at(i)));

            // A newer level asked while an older one is still being written,
            // and the quit at once: the quit writes the newer one.
            echo.reset();
            echo.reset(new StandInGate(QStringLiteral("/bin/echo")));
            QVERIFY(echo->isLaid());
            const auto askedLines = [&] { return s.run.logText().count(QLatin1String(kAsked)); };
            const int askedBefore = askedLines();
            QVERIFY(s.click(kBacklightKey));
            QVERIFY2(krtest::waitFor([&] { return echo->hasStarted(); }, 60000), "the older level was not written");
            QVERIFY(s.click(kBacklightKey));
            QVERIFY2(krtest::waitFor([&] { return askedLines() >= askedBefore + 2; }, 60000), "no newer level asked");
        }
        // The held line is let go once the quit waits for the last level (or
        // the program has ended without it).
        const auto openWhenWaitedFor = [&] {
            krtest::waitFor([&] {
                return s.run.logText().contains(QLatin1String("quit: letting the backlight's last level be written"))
                    || s.run.process().state() == QProcess::NotRunning;
            }, 60000);
            echo->open();
        };
        QVERIFY2(hung ? s.quitsPromptly() : s.quitsPromptly(openWhenWaitedFor), qPrintable(s.why));
        if (!hung) {
            VParamAdmin store;
            const int level = store.paramItem(QStringLiteral("wparam"), QStringLiteral("bllevel")).value.toInt();
            QCOMPARE(krtest::readSysrootFile(kBrightness).trimmed(),
                     QByteArray::number(inverted ? 11 - level : level));
        }
    }

    // The older program's BLUETOOTH panel switches on (F3, a fresh store:
    // Bluetooth off) while BlueZ has no owner, and its lookup finds nothing;
    // a BlueZ with an adapter comes up later: the program registers its
    // agent with it, the window answering all the while.
    void olderBluetoothFindsALaterBluez_data()
    {
        QTest::addColumn<QString>("exe");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QStringList>("simOptions");
        QTest::newRow("kr530") << KR530_EXE << "kr530" << QStringList({"--model", "kr530"});
    }
    void olderBluetoothFindsALaterBluez()
    {
        SlowCommandSession s;
        MockBus mock;
        QVERIFY2(mock.start(MockBus::NetworkManager), qPrintable(mock.errorString()));
        {
            VParamAdmin store;
            store.setParamItem("wparam", "bten", 0);
            store.syncDatabase();
        }
        QVERIFY2(s.start(), qPrintable(s.failure()));
        // A step that failed says what the program said up to then.
        const auto withLog = [&](const QString& what) {
            return QStringLiteral("%1; the program's log ends:\n%2").arg(what, s.run.logText().right(4000));
        };
        // The system menu, its BLUETOOTH entry, ENTER, F3: each key once what
        // it acts on is up and the window's loop has turned since (the panel
        // shown is the one taking the keys).
        QVERIFY2(s.click(kMenuKey) && s.click(kSystemKey), qPrintable(withLog("the simulator took no key")));
        QVERIFY2(krtest::waitFor([&] { return s.run.logText().contains("panel open: VRadioSystemSetting"); }, 60000),
                 qPrintable(withLog("the system menu did not open")));
        QVERIFY2(s.answers(QStringLiteral("with the system menu open")), qPrintable(withLog(s.why)));
        QVERIFY2(s.sim.command(QStringLiteral("encoder 2 -4")).startsWith("OK") && s.click(kEnter),
                 qPrintable(withLog("the simulator took no knob or key")));
        QVERIFY2(krtest::waitFor([&] { return s.run.logText().contains("panel open: DialogBluetoothSetting"); },
                                 60000),
                 qPrintable(withLog("the Bluetooth panel did not open")));
        QVERIFY2(s.answers(QStringLiteral("with the Bluetooth panel open")), qPrintable(withLog(s.why)));
        const auto lookupsFindingNothing = [&] {
            return s.logged(QStringLiteral("found 0 adapter")) + s.run.standardOutput().count("found 0 adapter");
        };
        const int before = lookupsFindingNothing();
        QVERIFY2(s.click(kF3), qPrintable(withLog("the simulator took no key")));
        // The switch-on's lines ran and the lookup that follows them found
        // no adapter.
        QVERIFY2(krtest::waitFor([&] { return lookupsFindingNothing() > before; }, 120000),
                 qPrintable(withLog("the switch-on never looked for the adapter")));
        QVERIFY2(s.answers(QStringLiteral("switched on without BlueZ")), qPrintable(withLog(s.why)));
        QVERIFY2(mock.startLater(MockBus::BlueZ), qPrintable(mock.errorString()));
        QVERIFY2(!mock.addAdapter(QStringLiteral("hci0"), QStringLiteral("radio")).isEmpty(),
                 qPrintable(mock.errorString()));
        QVERIFY2(krtest::waitFor([&] {
                     return !mock.getCalls(QLatin1String(MockBus::BluezName), QStringLiteral("/org/bluez"),
                                           QStringLiteral("RegisterAgent"))
                                 .isEmpty();
                 },
                                 60000),
                 qPrintable(withLog("the agent was never registered with the BlueZ that came later")));
        QVERIFY2(s.answers(QStringLiteral("with BlueZ there")), qPrintable(withLog(s.why)));
        QVERIFY2(s.quitsPromptly(), qPrintable(withLog(s.why)));
    }
};

KR_TEST_MAIN_CORE(TestCommandWindowSim)
#include "tst_commandwindow_sim.moc"
