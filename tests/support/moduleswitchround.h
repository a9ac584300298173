#pragma once

// A radio switched on while the system menu's background switch-off of the
// Wi-Fi/Bluetooth module still runs, against the simulated board, for either
// program's window: a line of the switch-off is held at the test helper's
// gate until the panel has asked for the switch-on, then let go. Whatever
// the order of the two, the module ends on.

#include "krtest.h"
#include "modulestate.h"
#include "simlines.h"
#include "standingate.h"
#include "vcommandqueue.h"
#include "vparamadmin.h"

#include <QApplication>
#include <QFile>
#include <QMap>
#include <QPushButton>
#include <QStringList>

#include <functional>

namespace krtest {

// The module lines of the command log, one a line.
inline QString moduleCommands()
{
    QStringList lines;
    for (const QString& line : commandLog())
        if (line.contains(QLatin1String("/usr/share/support/")))
            lines << line.section(QLatin1Char('\t'), 1).replace(QLatin1Char('\t'), QLatin1Char(' '));
    return lines.join(QLatin1String("; "));
}

// One case: which panel, reached how, and which switch-off line is held.
struct ModuleSwitchCase
{
    QString entry;      // the system menu's entry
    int steps = 0;      // knob steps from the first entry to it
    QString panel;      // the panel's class
    QString item;       // the radio's switch in the store ("wifien", "bten")
    QString heldTool;   // the switch-off's line held at the gate
    QString heldArguments;
    // A module line the test queues before the menu's EXIT and holds
    // instead (heldTool and heldArguments are its): the whole switch-off
    // waits behind it, so its guard is read only after the switch-on.
    QString earlierLine = QString();
};

// The window on menu 0, its system menu opened (F4) and left (F5) with
// Wi-Fi and Bluetooth off, which starts the background switch-off; once its
// held line waits at the gate, the menu opened again, the panel chosen with
// the knob and opened (ENTER), its radio switched on (F3); once the store
// says so, the held line let go. The module must end on, and an
// "rfswitch off" that had not started by the switch-on must not run.
// `menuZero` tells that the window shows menu 0; `store` is the window's.
// With `exitOverBox`, EXIT is pressed over the switch-on's box while it waits
// behind the held line: the box closes, and the store still says on when the
// module does. Returns what went wrong (empty: nothing).
inline QString switchOnDuringBackgroundOff(SimHarness& sim, QWidget* window, VParamAdmin* store,
                                           std::function<bool()> menuZero, const ModuleSwitchCase& c,
                                           bool exitOverBox = false)
{
    QFile::remove(sysroot() + QStringLiteral("/var/log/commands.log"));
    // As the switch-off will leave it; "on" then comes from the switch-on.
    QFile state(sysroot() + QStringLiteral("/var/lib/sim/rfswitch"));
    if (!state.open(QIODevice::WriteOnly | QIODevice::Truncate) || state.write("off\n") != 4)
        return QStringLiteral("the module's state could not be laid");
    state.close();
    StandInGate gate(c.heldTool, c.heldArguments);
    if (!gate.isLaid())
        return QStringLiteral("the gate could not be laid");
    if (!c.earlierLine.isEmpty())
        VCommandQueue::module()->appendLine(c.earlierLine);
    bool offStartedBeforeOn = false;
    const QMap<QString, std::function<bool()>> checks = {
        {QStringLiteral("menu 0"), menuZero},
        {QStringLiteral("menu closed"), [window] { return !windowOnTop(window); }},
        {QStringLiteral("entry selected"),
         [&c] {
             auto* button = qobject_cast<QPushButton*>(QApplication::focusWidget());
             return button && button->text() == c.entry;
         }},
        {QStringLiteral("switch-off held"), [&gate] { return gate.hasStarted(); }},
        // The switch-on's line waits in the module's queue, or (run at once)
        // has switched the module on.
        {QStringLiteral("switch asked"),
         [&] {
             if (store->paramItem(QStringLiteral("wparam"), c.item).value.toInt() != 1
                 || (VCommandQueue::module()->count() < 2 && moduleState() != QLatin1String("on")))
                 return false;
             offStartedBeforeOn = moduleCommands().contains(QLatin1String("rfswitch off"));
             return true;
         }},
        {QStringLiteral("switch-off let go"),
         [&gate] {
             gate.open();
             return true;
         }},
        {QStringLiteral("box shown"),
         [] {
             QWidget* modal = QApplication::activeModalWidget();
             return modal && modal->inherits("DialogExecuteCmd");
         }},
        {QStringLiteral("box closed"),
         [] {
             QWidget* modal = QApplication::activeModalWidget();
             return !modal || !modal->inherits("DialogExecuteCmd");
         }},
        {QStringLiteral("switch-off ended"), [&gate] { return gate.hasEnded(); }},
        {QStringLiteral("module on"), [] { return moduleState() == QLatin1String("on"); }},
    };
    const QStringList openMenu = {QStringLiteral("key click 192"), QStringLiteral("menu 0"),
                                  QStringLiteral("key click 210"), QStringLiteral("on top VRadioSystemSetting")};
    const QStringList lines = openMenu
        + QStringList{QStringLiteral("key click 211"), QStringLiteral("menu closed"), QStringLiteral("switch-off held")}
        + openMenu
        + QStringList{QStringLiteral("encoder 2 %1").arg(c.steps), QStringLiteral("entry selected"),
                      QStringLiteral("key click 218"), QStringLiteral("on top ") + c.panel,
                      QStringLiteral("key click 206"), QStringLiteral("switch asked")}
        + (exitOverBox ? QStringList{QStringLiteral("box shown"), QStringLiteral("key click 211"),
                                     QStringLiteral("box closed")} : QStringList())
        + QStringList{QStringLiteral("switch-off let go"), QStringLiteral("switch-off ended"),
                      QStringLiteral("module on")};
    QString failure;
    if (!runSimLines(sim, window, lines, &failure, checks))
        return failure + QStringLiteral("; module ") + moduleState() + QStringLiteral("; ") + moduleCommands();
    // The switch-on came before it: the switch-off's "rfswitch off" is skipped.
    if (!offStartedBeforeOn && moduleCommands().contains(QLatin1String("rfswitch off")))
        return QStringLiteral("rfswitch off ran after the switch-on: ") + moduleCommands();
    if (store->paramItem(QStringLiteral("wparam"), c.item).value.toInt() != 1)
        return QStringLiteral("the module is on while the store says %1 off").arg(c.item);
    return QString();
}

} // namespace krtest

Q_DECLARE_METATYPE(krtest::ModuleSwitchCase)

namespace krtest {

// One row (column "c") of a window's round: Wi-Fi and Bluetooth off in
// `store`, the window active and away from menu 1 (so its key is seen to
// arrive), then switchOnDuringBackgroundOff; `menuIndex` is the menu the
// window shows.
inline void runModuleSwitchRow(SimHarness& sim, QWidget* window, VParamAdmin* store,
                               const std::function<int()>& menuIndex, bool exitOverBox)
{
    QFETCH(krtest::ModuleSwitchCase, c);
    store->setParamItem("wparam", "wifien", 0);
    store->setParamItem("wparam", "bten", 0);
    QVERIFY(showActive(window));
    postMenuKey(3);
    QTRY_COMPARE_WITH_TIMEOUT(menuIndex(), 2, 20000);
    const QString failure =
        switchOnDuringBackgroundOff(sim, window, store, [&menuIndex] { return menuIndex() == 0; }, c, exitOverBox);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

} // namespace krtest
