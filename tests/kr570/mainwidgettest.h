#pragma once

// Shared helpers of the main-window tests: seeding the store's database
// before a window opens it, starting a window against the simulated board,
// and reading what the window posted to the board.

#include "krtest.h"
#include "mainwidget.h"
#include "simwindow.h"
#include "vcommandqueue.h"
#include "vbasebandstate.h"
#include "vparamadmin.h"

#include <QFile>
#include <QPair>
#include <QSignalSpy>
#include <QVariant>

#include <functional>
#include <memory>

namespace mwtest {

using Post = QPair<QString, QVariant>;

// Opens the program's store on its database, lets `edit` change it and
// writes it back, so the next window starts from that state. Only one store
// may be open at a time: call it while no window exists.
inline void seedStore(const std::function<void(VParamAdmin&)>& edit)
{
    VParamAdmin store;
    edit(store);
    store.syncDatabase();
}

// A window on the store `edit` seeds, with the power-on box of the delayed
// start-up out of the way (it would take the input).
inline std::unique_ptr<MainWidget> newWindow(const std::function<void(VParamAdmin&)>& edit)
{
    seedStore(edit);
    auto window = std::make_unique<MainWidget>();
    window->delayInitTimer->stop();
    // The codec's mixer lines the window queued have run: they would fall
    // among what a test reads of the command log.
    VCommandQueue::codec()->waitForIdle(krtest::scaledMs(60000));
    return window;
}

// The simulated board, then the window newWindow(edit) builds, as
// krtest::startSimWindow starts it.
template <typename Sim>
bool startSimWindow(Sim& sim, std::unique_ptr<MainWidget>& w, const std::function<void(VParamAdmin&)>& edit,
                    const std::function<bool()>& linked = {}, int linkedMs = 60000)
{
    return krtest::startSimWindow(sim, {}, w, [&edit] { return newWindow(edit); }, linked, linkedMs);
}

// A spy on the window's posts to the baseband board.
inline std::unique_ptr<QSignalSpy> postSpy(MainWidget* w)
{
    return std::make_unique<QSignalSpy>(w, &MainWidget::sig_postParamItem);
}

inline QList<Post> posts(const QSignalSpy& spy)
{
    QList<Post> out;
    for (const QList<QVariant>& args : spy)
        out.append(Post(args.at(0).toString(), args.at(1)));
    return out;
}

inline QStringList postKeys(const QSignalSpy& spy)
{
    QStringList out;
    for (const QList<QVariant>& args : spy)
        out.append(args.at(0).toString());
    return out;
}

// Replaces a file of the test sysroot.
inline bool writeSysrootFile(const QString& path, const QByteArray& text)
{
    QFile f(krtest::sysroot() + path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(text) == text.size();
}

// Until the window has taken a report the board made after every line sent
// to the simulator before (a marker bit, receive muted, set and cleared
// again): one made while an earlier case kept the board keyed, still on its
// way, would count as kept again.
template <typename Sim>
bool reportsCaughtUp(Sim& sim, MainWidget& w)
{
    const auto ok = [&sim](const char* line) {
        return sim.command(QString::fromLatin1(line)).startsWith(QLatin1String("OK"));
    };
    return ok("status set 12") && krtest::waitFor([&] { return w.baseband->rptMuted; }, 20000)
           && ok("status clear 12") && krtest::waitFor([&] { return !w.baseband->rptMuted; }, 20000);
}

// Until nothing keeps the air as the window counts it, the board's own
// transmission included up to its last report: a source that keeps the air
// alone (a message, the sweep, the tuner, CAT's tuner change) is refused
// until then, and so is a change of PTT MODE.
template <typename Sim>
bool airClear(Sim& sim, MainWidget& w)
{
    return reportsCaughtUp(sim, w) && krtest::waitFor([&] { return w.keptTest()() == 0; }, 20000);
}

// PTT MODE set once nothing keeps (the window holds it while a transmission
// is kept).
template <typename Sim>
bool setPttMode(Sim& sim, MainWidget& w, int mode)
{
    return airClear(sim, w) && w.paramAdmin->setParamItem("wparam", "pttmode", mode);
}

inline QByteArray readSysrootFile(const QString& path)
{
    QFile f(krtest::sysroot() + path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace mwtest
