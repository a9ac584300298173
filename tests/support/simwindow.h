#pragma once

// A main window against the simulated board, for either program: its start
// and the mark that what it asked before has reached the board. The model's
// own start-up (its store, its delayed start-up out of the way) comes in by
// the `make` each model's window tests share.

#include "krtest.h"

#include <QApplication>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <functional>
#include <memory>

namespace krtest {

// The simulated board started first (a link does not retry a failed open),
// then the window `make` builds, shown and made the active one as at start,
// with the input held, and once `linked` (if given) says within `linkedMs`
// that the board follows it. True when all of that came.
template <typename Sim, typename Window, typename Make>
bool startSimWindow(Sim& sim, const QStringList& simOptions, std::unique_ptr<Window>& window, Make make,
                    const std::function<bool()>& linked = {}, int linkedMs = 60000)
{
    if (!sim.start(simOptions))
        return false;
    window = make();
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window.get());
    return QTest::qWaitFor([&window] { return window->isActiveWindow(); }, 30000) && sim.waitInputHeld()
        && (!linked || waitFor(linked, linkedMs));
}

// A volume `set` to a mark now reaches the board after what was sent before
// (seen within `timeoutMs`); the volume `get` read first is set back after.
template <typename Sim>
bool volumeMarkReachesBoard(Sim& sim, const std::function<int()>& get, const std::function<void(int)>& set,
                            int timeoutMs)
{
    const int old = get();
    const int mark = old == 7 ? 8 : 7;
    set(mark);
    const bool seen =
        waitFor([&] { return sim.value(QStringLiteral("get rxvol")) == QString::number(mark); }, timeoutMs);
    set(old);
    return seen;
}

} // namespace krtest
