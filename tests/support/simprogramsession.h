#pragma once

#include "krtest.h"
#include "programrun.h"
#include "simharness.h"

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

    bool start()
    {
        // Keys act once the delayed start-up is done, and reach the program
        // once it holds its input devices.
        return sim.start(m_simOptions) && run.start()
            && waitFor([&] { return logged(QStringLiteral("Delay init finished")) == 1; }, 60000)
            && sim.waitInputHeld();
    }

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
        const bool ended = run.stop(SIGTERM, 60000);
        sim.stop();
        return ended && run.exitCode() == 0
            && run.logText().contains(QStringLiteral("quit on signal %1").arg(SIGTERM));
    }

    SimHarness sim;
    ProgramRun run;

private:
    QStringList m_simOptions;
};

} // namespace krtest
