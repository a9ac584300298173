#pragma once

// Shared helpers of the older main window's tests: a window on a fresh
// store with its own timers out of the way, started against the simulated
// older board, and the mark that what it set has reached the board.

#include "krtest.h"
#include "mainwidget.h"
#include "simwindow.h"
#include "vcommandqueue.h"
#include "vlook.h"
#include "vparamadmin.h"
#include "vpaths.h"

#include <QFile>

#include <functional>
#include <memory>

namespace kr530test {

// The older look, a fresh store, the clock tick stopped and no power-on box
// in the way.
inline std::unique_ptr<kr530::MainWidget> newWindow()
{
    VLook::setCurrent(VLook::older());
    QFile::remove(VPaths::appDir() + QStringLiteral("/vparam.db"));
    auto window = std::make_unique<kr530::MainWidget>();
    window->clockTimer->stop();
    window->delayInitDone = true;
    // The codec's mixer lines the window queued have run: they would fall
    // among what a test reads of the command log.
    VCommandQueue::codec()->waitForIdle(krtest::scaledMs(60000));
    return window;
}

// The simulated older board, then the window newWindow() builds, as
// krtest::startSimWindow starts it; the window's radio is there.
template <typename Sim>
bool startSimWindow(Sim& sim, std::unique_ptr<kr530::MainWidget>& w, const std::function<bool()>& linked = {})
{
    return krtest::startSimWindow(sim, {QStringLiteral("--model"), QStringLiteral("kr530")}, w, newWindow, linked)
        && w->radio != nullptr;
}

// The window has synced and the writer sent what was asked before this: a
// volume the store changes now reaches the board.
template <typename Sim>
bool boardCaughtUp(Sim& sim, kr530::MainWidget& w)
{
    VParamAdmin* store = w.paramAdmin();
    return krtest::volumeMarkReachesBoard(
        sim, [store] { return store->paramItem("wparam", "rxvol").value.toInt(); },
        [store](int v) { store->setParamItem("wparam", "rxvol", v); }, 20000);
}

} // namespace kr530test
