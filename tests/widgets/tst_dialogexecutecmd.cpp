/*
 * Runs DialogExecuteCmd with real commands and checks their order, output, failures, timeouts, the
 * EXIT key and waiting in a queue. execCommand() returns only after the box has closed, so a case
 * that has to look or act in between connects a lambda to the box's timer and reads runState
 * there. Which commands were started is taken from the command log shared by the cases: each case
 * that needs it notes the count first and then looks only at the lines after it. Results are read
 * from outList and resultList once the box is done.
 */
#include "dialogexecutecmd.h"
#include "exitkeycases.h"
#include "krtest.h"
#include "standingate.h"
#include "vcommandqueue.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMutex>

namespace {

// The using-declarations make inherited members public here, so that the cases can read the box's
// state and end a command without changes to the dialog.
class TestBox : public DialogExecuteCmd
{
public:
    using DialogExecuteCmd::DialogExecuteCmd;
    using DialogExecuteCmd::abandonCommand;
    using DialogExecuteCmd::label;
    using DialogExecuteCmd::runState;
    using DialogExecuteCmd::timer;
};

QStringList g_warnings;
QtMessageHandler g_previous = nullptr;

void captureWarnings(QtMsgType type, const QMessageLogContext& ctx, const QString& msg)
{
    if (type == QtWarningMsg)
        g_warnings << msg;
    // g_previous is still null until qInstallMessageHandler() has returned, and a message may
    // arrive before that.
    if (g_previous)
        g_previous(type, ctx, msg);
}

// Command-log lines of asynchronous calls that ran (not refused).
QStringList asyncRuns()
{
    QStringList runs;
    for (const QString& line : krtest::commandLog())
        if (line.contains(QLatin1String("async")))
            runs << line;
    return runs;
}

} // namespace

class TestDialogExecuteCmd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { g_previous = qInstallMessageHandler(captureWarnings); }
    void cleanupTestCase() { qInstallMessageHandler(g_previous); }
    // Qt Test calls this before each case and each data row, so a warning found in a case was
    // logged by that case.
    void init() { g_warnings.clear(); }

    void runsListInOrderThenLingers()
    {
        const int before = asyncRuns().size();
        QWidget parent;
        parent.resize(800, 480);
        TestBox box(&parent);
        box.cmdList << QStringLiteral("echo first") << QStringLiteral("echo second")
                    << QStringLiteral("echo third");

        // Ticks seen after the list ran out, and the label of every tick.
        int lingerTicks = 0;
        QStringList labels;
        connect(&box.timer, &QTimer::timeout, this, [&] {
            labels << box.label->text();
            if (box.runState == 2)
                ++lingerTicks;
        });
        box.execCommand(5, QStringLiteral("WIFI\n"));

        QVERIFY(!box.isVisible());
        QCOMPARE(box.outList, QStringList({"first\n", "second\n", "third\n"}));
        const QStringList runs = asyncRuns().mid(before);
        QCOMPARE(runs.size(), 3);
        QVERIFY(runs.at(0).contains(QLatin1String("first")));
        QVERIFY(runs.at(1).contains(QLatin1String("second")));
        QVERIFY(runs.at(2).contains(QLatin1String("third")));
        // The tick that finds the list empty, five lingering ticks, the closing tick.
        QCOMPARE(lingerTicks, 5 + 2);

        // Four labels are one full cycle of the dots, so each of the patterns below is seen at
        // least once.
        QVERIFY(labels.size() >= 4);
        // Padded to three characters, so the text keeps its length from tick to tick.
        const QStringList dots = {"   ", ".  ", ".. ", "..."};
        for (int i = 0; i < labels.size(); ++i)
            QCOMPARE(labels.at(i), QStringLiteral("WIFI\nPlease Wait") + dots.at(i % 4));
    }

    void emptyListClosesAfterLingering()
    {
        TestBox box;
        int ticks = 0;
        connect(&box.timer, &QTimer::timeout, this, [&] { ++ticks; });
        box.execCommand(3, QString());
        // The same sum as with a filled list: the tick that finds the list empty, three lingering
        // ticks and the closing one.
        QCOMPARE(ticks, 3 + 2);
        QVERIFY(box.outList.isEmpty());
    }

    void missingProgramIsSkipped()
    {
        const int before = asyncRuns().size();
        TestBox box;
        box.cmdList << QStringLiteral("kr_no_such_program now") << QStringLiteral("echo after");
        box.execCommand(0, QString());
        // A program that cannot be started leaves no entry in outList, although the log counts the
        // attempt as a run. Indexes into outList therefore need not match those of cmdList.
        QCOMPARE(box.outList, QStringList({"after\n"}));
        const QStringList runs = asyncRuns().mid(before);
        QCOMPARE(runs.size(), 2);
        QVERIFY(runs.at(1).contains(QLatin1String("after")));
    }

    void argumentListsRunWithoutShell()
    {
        TestBox box;
        box.cmdList << QStringLiteral("echo") << QStringLiteral("echo");
        // Each list belongs to the command at the same index. A shell would act on the semicolon,
        // the $(x) and the bar; here echo has to print them back unchanged.
        box.argList << QStringList({"a;b", "$(x)"}) << QStringList({"|", "c"});
        box.execCommand(0, QString());
        QCOMPARE(box.outList, QStringList({"a;b $(x)\n", "| c\n"}));
    }

    void failureStopsTheListWhenAsked_data()
    {
        QTest::addColumn<bool>("stop");
        QTest::addColumn<QStringList>("outputs");
        // cat does start, so unlike a missing program it gets an entry. Its message goes to the
        // error output, which leaves the normal output empty.
        QTest::newRow("goes on") << false << QStringList({"a\n", "", "b\n"});
        QTest::newRow("stops") << true << QStringList({"a\n", ""});
    }
    void failureStopsTheListWhenAsked()
    {
        QFETCH(bool, stop);
        QFETCH(QStringList, outputs);
        TestBox box;
        box.stopOnFailure = stop;
        box.cmdList << QStringLiteral("echo") << QStringLiteral("cat") << QStringLiteral("echo");
        box.argList << QStringList({"a"}) << QStringList({"/missing"}) << QStringList({"b"});
        box.execCommand(0, QString());
        QCOMPARE(box.outList, outputs);
        QCOMPARE(box.resultList.size(), outputs.size());
        QVERIFY(box.resultList.at(0).ok());
        QVERIFY(!box.resultList.at(1).ok());
        QVERIFY2(box.resultList.at(1).errorOutput.contains("missing"), box.resultList.at(1).errorOutput.constData());
        // Holds for both rows: when the box stops early, the third command is dropped from the
        // lists too, so nothing is left over for a later execCommand().
        QVERIFY(box.cmdList.isEmpty());
        QVERIFY(box.argList.isEmpty());
    }

    void hangingCommandTimesOut()
    {
        const int before = asyncRuns().size();
        TestBox box;
        QCOMPARE(box.commandTimeout(), VCommandRunner::kDefaultTimeoutMs);
        // Long enough for the quick commands on a loaded machine; the
        // hanging one is ended by it.
        box.setCommandTimeout(4000);
        box.cmdList << QStringLiteral("echo before") << QStringLiteral("sleep 600")
                    << QStringLiteral("echo after");
        box.execCommand(0, QString());   // returns although the second command never ends by itself

        // The command that was ended leaves no output entry, and the list goes on behind it.
        QCOMPARE(box.outList, QStringList({"before\n", "after\n"}));
        const QStringList runs = asyncRuns().mid(before);
        QCOMPARE(runs.size(), 3);
        QVERIFY(runs.at(1).contains(QLatin1String("sleep")));
        QVERIFY(runs.at(2).contains(QLatin1String("after")));
        // One warning has to carry both the reason and the full command line, so that the log
        // tells which command hung.
        bool logged = false;
        for (const QString& w : qAsConst(g_warnings))
            logged |= w.contains(QLatin1String("timed out")) && w.contains(QLatin1String("sleep 600"));
        QVERIFY2(logged, qPrintable(g_warnings.join(QLatin1Char('\n'))));
    }

    // EXIT while a command runs: the box closes at once and says so; the
    // commands after it never start, and the one running is left to end by
    // itself, unrecorded. Other keys, and EXIT's auto-repeat, leave the box.
    void exitEndsTheBox_data()
    {
        krtest::addExitKeyRows();
    }
    void exitEndsTheBox()
    {
        const int before = asyncRuns().size();
        TestBox box(nullptr);
        box.cmdList << QStringLiteral("sleep 60") << QStringLiteral("echo never");
        krtest::ExitKeyProbe probe = krtest::ExitKeyProbe::fromRow();
        connect(&box.timer, &QTimer::timeout, this, [&] {
            // State 1 means a command is running, so the key arrives during the sleep and not
            // before it.
            if (box.runState == 1)
                probe.tick(&box, [&] {
                    // The way out for keys that leave the box open; without it execCommand() would
                    // last as long as the sleep. The list is cleared first, so that ending the
                    // sleep does not start the echo.
                    box.cmdList.clear();
                    box.abandonCommand();
                    box.close();
                });
        });
        box.execCommand(0, QString());
        QVERIFY(probe.sent);
        QCOMPARE(box.exitPressed(), probe.ends);
        QCOMPARE(probe.stayed, !probe.ends);
        // Empty in all rows: the sleep is given up either by EXIT or by the lambda above, and a
        // command given up is not recorded.
        QVERIFY(box.resultList.isEmpty());
        const QStringList runs = asyncRuns().mid(before);
        QCOMPARE(runs.size(), 1);
        QVERIFY(runs.at(0).contains(QLatin1String("sleep")));
    }

    // Given a queue, the box's lines wait behind what it holds, the box
    // showing meanwhile, and then run in order; EXIT while they wait closes
    // the box at once and drops them.
    void queuedLinesWaitTheirTurn_data()
    {
        QTest::addColumn<bool>("exit");
        QTest::newRow("waits, then runs") << false;
        QTest::newRow("EXIT while waiting") << true;
    }
    void queuedLinesWaitTheirTurn()
    {
        QFETCH(bool, exit);
        krtest::StandInGate gate(QStringLiteral("/bin/sleep"));
        QVERIFY(gate.isLaid());
        const int before = asyncRuns().size();
        // Declared before the box, which keeps a pointer to it, and so destroyed after it.
        VCommandQueue queue(QStringLiteral("test"));
        // The gate holds this sleep until open() is called, which keeps the queue busy and makes
        // the box's lines wait behind it.
        queue.appendLine(QStringLiteral("sleep 0"));
        TestBox box;
        box.queue = &queue;
        box.cmdList << QStringLiteral("echo first") << QStringLiteral("echo second");
        bool shownWhileHeld = false;
        connect(&box.timer, &QTimer::timeout, this, [&] {
            // Does nothing until the sleep is known to be held, and nothing more once the waiting
            // box has been seen, so the key is sent only once.
            if (!gate.hasStarted() || shownWhileHeld)
                return;
            // State 3 is the box waiting for its turn in the queue. With no title given, the label
            // begins with the waiting text itself.
            shownWhileHeld = box.isVisible() && box.runState == 3
                && box.label->text().startsWith(QLatin1String("Please Wait"));
            // F5 acts as EXIT here. It has to come before the gate opens, or the lines might
            // already be running.
            if (exit)
                QTest::keyClick(&box, Qt::Key_F5);
            gate.open();
        });
        box.execCommand(0, QString());
        QVERIFY(shownWhileHeld);
        QCOMPARE(box.exitPressed(), exit);
        // After EXIT the box returns while the queue may still be at work. Only once the queue is
        // idle does a log without an echo prove that the lines were dropped and not merely late.
        QVERIFY(krtest::waitFor([&] { return queue.isIdle(); }, 30000));
        QStringList echoes;
        for (const QString& run : asyncRuns().mid(before))
            if (run.contains(QLatin1String("echo")))
                echoes << run;
        if (exit) {
            QVERIFY2(echoes.isEmpty(), qPrintable(echoes.join('\n')));
            QVERIFY(box.outList.isEmpty());
        } else {
            QCOMPARE(echoes.size(), 2);
            QCOMPARE(box.outList, QStringList({"first\n", "second\n"}));
            QCOMPARE(box.resultList.size(), 2);
        }
    }
};

KR_TEST_MAIN_GUI(TestDialogExecuteCmd)
#include "tst_dialogexecutecmd.moc"
