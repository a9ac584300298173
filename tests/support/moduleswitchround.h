#pragma once

// A radio switched on while the system menu's background switch-off of the
// Wi-Fi/Bluetooth module still runs, against the simulated board, for either
// program's window: the switch-off's "rfswitch off" is held at the test
// helper's gate until the panel has asked for the switch-on, then let go.
// Whatever the order of the two, the module ends on.

#include "krtest.h"
#include "simlines.h"
#include "standingate.h"

#include <QFile>
#include <QMap>
#include <QStringList>

#include <functional>

namespace krtest {

// The module's state as its switch script last left it ("on", "off").
inline QString moduleState()
{
    QFile f(sysroot() + QStringLiteral("/var/lib/sim/rfswitch"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).trimmed() : QString();
}

// The module lines of the command log, one a line.
inline QString moduleCommands()
{
    QStringList lines;
    for (const QString& line : commandLog())
        if (line.contains(QLatin1String("/usr/share/support/")))
            lines << line.section(QLatin1Char('\t'), 1).replace(QLatin1Char('\t'), QLatin1Char(' '));
    return lines.join(QLatin1String("; "));
}

// Runs `leaveMenu` (the system menu opened and left with Wi-Fi and Bluetooth
// off, which starts the background switch-off), waits until its
// "rfswitch off" is held, runs `switchOn` (a panel opened and its radio
// switched on; its lines may use `checks`, and it ends once the switch is
// asked for), lets the switch-off go and waits until it has ended and the
// module is on. Returns what went wrong (empty: nothing).
inline QString switchOnDuringBackgroundOff(SimHarness& sim, QWidget* window, const QStringList& leaveMenu,
                                           const QStringList& switchOn,
                                           QMap<QString, std::function<bool()>> checks)
{
    StandInGate gate(QStringLiteral("/usr/share/support/rfswitch"), QStringLiteral("off"));
    if (!gate.isLaid())
        return QStringLiteral("the gate could not be laid");
    checks.insert(QStringLiteral("switch-off held"), [&gate] { return gate.hasStarted(); });
    checks.insert(QStringLiteral("switch-off let go"), [&gate] {
        gate.open();
        return true;
    });
    checks.insert(QStringLiteral("switch-off ended"), [&gate] { return gate.hasEnded(); });
    checks.insert(QStringLiteral("module on"), [] { return moduleState() == QLatin1String("on"); });
    const QStringList lines = leaveMenu + QStringList{QStringLiteral("switch-off held")} + switchOn
        + QStringList{QStringLiteral("switch-off let go"), QStringLiteral("switch-off ended"),
                      QStringLiteral("module on")};
    QString failure;
    if (!runSimLines(sim, window, lines, &failure, checks))
        return failure + QStringLiteral("; module ") + moduleState() + QStringLiteral("; ") + moduleCommands();
    return QString();
}

} // namespace krtest
