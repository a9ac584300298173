#pragma once

// The main of a display-tick benchmark for either model's main window: an
// offscreen application in the program's own sysroot (laid by
// scripts/lay-sysroot.sh), the window shown with its timers held still (so
// each iteration is exactly one pass) and settled by two passes, then the
// benchmarks with the window in `current`.
#include "benchqt.h"
#include "vpaths.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <memory>

namespace krbench {

// `beforeApp` sets what the program's own main sets before its application
// exists; `open` makes the window and stops its timers.
template <typename Window, typename BeforeApp, typename Open>
int windowTickMain(int argc, char** argv, Window*& current, BeforeApp beforeApp, Open open)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir root;
    if (!root.isValid() || !layProgramSysroot(root.path()))
        return 1;
    beforeApp();
    QApplication app(argc, argv);
    VPaths::setSysrootOverride(root.path());
    // The hidden GL widgets ask for GL composition, which the offscreen
    // platform cannot give; the widgets still paint into the backing store.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\nqt.qpa.backingstore.warning=false"));

    std::unique_ptr<Window> window(open());
    window->show();
    QCoreApplication::processEvents();
    // Settle: the first pass's reset, then the first full pass.
    window->slot_timerUpdate();
    window->slot_timerUpdate();
    QCoreApplication::processEvents();
    current = window.get();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    current = nullptr;
    window.reset();
    return 0;
}

} // namespace krbench
