#pragma once

#include "krtest.h"
#include "programrun.h"
#include "simharness.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QtTest>
#include <csignal>

namespace krtest {

// The value of `column` in the running test function's current data row.
template <typename T>
T rowValue(const char* column)
{
    return *static_cast<T*>(QTest::qData(column, qMetaTypeId<T>()));
}

// A program of the test's row ("exe", "prefix", "simOptions") and its
// simulated board, driven by keys as an operator does.
class SimProgramSession
{
public:
    SimProgramSession()
        : run(rowValue<QString>("exe"), rowValue<QString>("prefix"))
        , m_simOptions(rowValue<QStringList>("simOptions"))
    {
    }

    // Keys act once the delayed start-up is done, and reach the program
    // once it holds its input devices. False when a step failed: the
    // simulator did not say ready within its bound, or the program ended,
    // fell silent or ran past the cap of ProgramRun's progress bounds;
    // failure() says which.
    bool start()
    {
        m_failure.clear();
        m_steps.clear();
        m_clock.start();
        if (!sim.start(m_simOptions))
            return fail(QStringLiteral("the simulator did not say ready"));
        step(QStringLiteral("simulator"));
        if (!run.start())
            return fail(QStringLiteral("the program did not build its window"));
        step(QStringLiteral("window"));
        if (!run.waitStartedUp() || logged(QStringLiteral("Delay init finished")) != 1)
            return fail(QStringLiteral("the delayed start-up did not finish"));
        step(QStringLiteral("start-up"));
        if (!run.waitSaying([&] { return sim.inputHeld(); }))
            return fail(QStringLiteral("the program did not open every input device"));
        step(QStringLiteral("input"));
        // How long each step took, for a run on a loaded machine.
        qInfo().noquote() << "started (ms):" << steps();
        return true;
    }
    // What start() ran out on, with the end of the program's log.
    QString failure() { return m_failure; }
    // When each step of the last start() was done, in ms from its begin.
    QString steps() const { return m_steps.join(QStringLiteral(", ")); }

    // A pause after each key, as an operator leaves: a menu page acts on the
    // key after it is drawn.
    bool click(int code)
    {
        const bool ok = sim.command(QStringLiteral("key click %1").arg(code)).startsWith("OK");
        QTest::qWait(1000);
        return ok;
    }

    // How often `text` stands in the program's log and standard error.
    int logged(const QString& text) { return (run.logText() + QString::fromUtf8(run.standardError())).count(text); }

    // SIGTERM: true when the program ended cleanly and said why.
    bool quit()
    {
        const bool ended = run.end(SIGTERM, 60000);
        sim.stop();
        return ended && run.exitCode() == 0
            && run.logText().contains(QStringLiteral("quit on signal %1").arg(SIGTERM));
    }

    SimHarness sim;
    ProgramRun run;

private:
    void step(const QString& name) { m_steps << QStringLiteral("%1 %2").arg(name).arg(m_clock.elapsed()); }
    bool fail(const QString& step)
    {
        const QString said = run.logText() + QString::fromUtf8(run.standardError());
        const bool ended = run.process().state() == QProcess::NotRunning;
        m_failure = QStringLiteral("%1 after %2 ms (%3; program %4); its last words:\n%5")
                        .arg(step)
                        .arg(m_clock.elapsed())
                        .arg(steps(), ended ? QStringLiteral("ended") : QStringLiteral("running"), said.right(2000));
        return false;
    }

    QStringList m_simOptions;
    QString m_failure;
    QStringList m_steps;
    QElapsedTimer m_clock;
};

} // namespace krtest
