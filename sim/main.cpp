// kr_basebandsim: the baseband board, simulated beneath a sysroot so the
// radio program runs on a machine without the radio's hardware.
//
//   kr_basebandsim --sysroot <dir> [--period <ms>] [--end-first]
//
// Prints "ready" on standard output once every node exists; control lines
// are taken on <sysroot>/sim.ctl and on standard input.

#include "commands.h"
#include "control.h"
#include "i2cserver.h"
#include "ptynode.h"
#include "registermap.h"
#include "reportport.h"
#include "serialbridge.h"
#include "simcontext.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char c = 1;
    if (::write(g_signalPipe[1], &c, 1) < 0) {
    }
}

int fail(const QString& why)
{
    std::fprintf(stderr, "kr_basebandsim: %s\n", why.toLocal8Bit().constData());
    return 1;
}

bool makeFifo(const QString& path, QString* error)
{
    struct stat st;
    const QByteArray native = path.toLocal8Bit();
    if (::lstat(native.constData(), &st) == 0) {
        if (S_ISFIFO(st.st_mode))
            return true;
        ::unlink(native.constData());
    }
    if (::mkfifo(native.constData(), 0660) != 0) {
        *error = QStringLiteral("mkfifo ") + path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);   // whoever started us may stop reading our output
    QCoreApplication app(argc, argv);

    QString sysroot;
    int period = 30;
    bool endFirst = false;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--sysroot") && i + 1 < args.size()) {
            sysroot = args[++i];
        } else if (args[i] == QLatin1String("--period") && i + 1 < args.size()) {
            bool good = false;
            period = args[++i].toInt(&good);
            if (!good || period < 1 || period > 60000)
                return fail(QStringLiteral("--period takes 1..60000 ms"));
        } else if (args[i] == QLatin1String("--end-first")) {
            endFirst = true;
        } else {
            return fail(QStringLiteral("usage: kr_basebandsim --sysroot <dir> [--period <ms>] [--end-first]"));
        }
    }
    if (sysroot.isEmpty())
        return fail(QStringLiteral("--sysroot <dir> is required"));
    const QFileInfo rootInfo(sysroot);
    if (!rootInfo.isDir())
        return fail(QStringLiteral("sysroot is not a folder: ") + sysroot);
    sysroot = rootInfo.absoluteFilePath();
    for (const char* sub : {"dev", "dev/input", "ext"})
        QDir().mkpath(sysroot + QLatin1Char('/') + QLatin1String(sub));

    SimContext ctx;
    ctx.sysroot = sysroot;
    QString error;

    SimRegisterMap registers;
    ctx.registers = &registers;

    auto reportNode = std::make_unique<SimPtyNode>(ctx.path(QStringLiteral("dev/ttyS1")));
    if (!reportNode->open(&error))
        return fail(error);
    ctx.nodes.insert(QStringLiteral("ttyS1"), reportNode.get());
    SimReportPort reportPort(reportNode.get(), &registers);
    reportPort.setPeriodMs(period);
    reportPort.setEndFirst(endFirst);
    ctx.reportPort = &reportPort;

    SimI2cServer i2c(ctx.path(QStringLiteral("dev/i2c-0")), &registers);
    if (!i2c.listen(&error))
        return fail(error);

    // Serial ports for outside programs: the program's end, the outside end.
    struct BridgeSpec
    {
        const char* programName;
        const char* programPath;
        const char* outsideName;
        const char* outsidePath;
    };
    const BridgeSpec bridges[] = {
        {"ttyS2", "dev/ttyS2", "civ", "ext/civ"},
        {"rfcomm0", "dev/rfcomm0", "bt", "ext/bt"},
    };
    std::vector<std::unique_ptr<SimPtyNode>> bridgeNodes;
    std::vector<std::unique_ptr<SimSerialBridge>> bridgeObjects;
    for (const BridgeSpec& b : bridges) {
        auto program = std::make_unique<SimPtyNode>(ctx.path(QLatin1String(b.programPath)));
        auto outside = std::make_unique<SimPtyNode>(ctx.path(QLatin1String(b.outsidePath)));
        if (!program->open(&error) || !outside->open(&error))
            return fail(error);
        ctx.nodes.insert(QLatin1String(b.programName), program.get());
        ctx.nodes.insert(QLatin1String(b.outsideName), outside.get());
        bridgeObjects.push_back(std::make_unique<SimSerialBridge>(program.get(), outside.get()));
        bridgeNodes.push_back(std::move(program));
        bridgeNodes.push_back(std::move(outside));
    }

    // Front-panel input devices: FIFOs the input part of the simulator feeds.
    for (int i = 0; i < 5; ++i)
        if (!makeFifo(ctx.path(QStringLiteral("dev/input/event%1").arg(i)), &error))
            return fail(error);

    SimControl control;
    ctx.control = &control;
    simRegisterCoreCommands(ctx, &i2c);
    QObject::connect(&control, &SimControl::quitRequested, &app, [] { QCoreApplication::quit(); },
                     Qt::QueuedConnection);

    if (!simRunModules(ctx, &error))
        return fail(error);

    if (!control.listen(ctx.path(QStringLiteral("sim.ctl")), &error))
        return fail(error);
    control.watchStdin();

    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return fail(QStringLiteral("pipe"));
    QSocketNotifier sigNotifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&sigNotifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    std::signal(SIGHUP, onSignal);

    std::fputs("ready\n", stdout);
    std::fflush(stdout);

    const int rc = app.exec();
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    return rc;
}
