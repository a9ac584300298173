// The older board's boot loader: entered through its two GPIO lines, which
// the program drives by writing the sysroot's /sys/class/gpio files. Line
// 204 high holds the board in reset (no frames); falling while line 203
// (boot select) is low it starts the loader in its greeting mode on the
// report line (restarting a loader that runs), else the application again
// (when the loader has not erased it).
#include "bootloader.h"
#include "control.h"
#include "ptynode.h"
#include "simboard.h"
#include "simcontext.h"

#include <QFile>
#include <QTimer>

#include <memory>

namespace {

const int kGpioPollMs = 5;

QByteArray gpioValue(const QString& sysroot, int line)
{
    QFile f(sysroot + QStringLiteral("/sys/class/gpio/gpio%1/value").arg(line));
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
}

SimModuleRegistrar g_kr530Loader("kr530bootloader", [](SimContext& ctx, QString* error) {
    SimPtyNode* line = ctx.nodes.value(QStringLiteral("ttyS1"));
    if (!line || !ctx.board) {
        if (error)
            *error = QStringLiteral("no report line");
        return false;
    }
    auto* boot = new SimBootLoader(ctx.board, line, ctx.control);
    line->setReader([boot](const QByteArray& data) { boot->onInput(data); });
    boot->addCommands(ctx.control, ctx.sysroot);

    // The lines are files the program writes: polled for the reset's edge.
    auto* poll = new QTimer(ctx.control);
    const QString sysroot = ctx.sysroot;
    auto reset = std::make_shared<QByteArray>(gpioValue(sysroot, 204));
    QObject::connect(poll, &QTimer::timeout, boot, [boot, board = ctx.board, sysroot, reset] {
        const QByteArray now = gpioValue(sysroot, 204);
        if (now.isEmpty())
            return;   // caught between the writer's truncation and its write
        if (*reset == "0" && now == "1") {
            board->setSending(false);   // held in reset
        } else if (*reset == "1" && now == "0") {
            // Out of reset: into the loader while the boot line is low.
            if (gpioValue(sysroot, 203).startsWith('0'))
                boot->enterGreeting();
            else
                boot->startApplication();
        }
        *reset = now;
    });
    poll->start(kGpioPollMs);
    return true;
}, {"kr530"});

} // namespace
