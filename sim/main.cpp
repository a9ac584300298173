// kr_basebandsim: the baseband board, simulated beneath a sysroot so the
// radio program runs on a machine without the radio's hardware.
//
//   kr_basebandsim --sysroot <dir> [--model kr570|kr530] [--period <ms>] [--end-first]
//
// The model picks the board (kr570 by default); each board model builds
// itself from its own file (SimBoardRegistrar).
// Prints "ready" on standard output once every node exists; control lines
// are taken on <sysroot>/sim.ctl and on standard input.

#include "commands.h"
#include "control.h"
#include "i2cserver.h"
#include "ptynode.h"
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

int fail(const QString& why, int status = 1)
{
    std::fprintf(stderr, "kr_basebandsim: %s\n", why.toLocal8Bit().constData());
    return status;
}

// Bad options end with status 2, as a usage error.
int usage(const QString& why = QString())
{
    const QString line = QStringLiteral("usage: kr_basebandsim --sysroot <dir> [--model ") + simBoardModels().join(QLatin1Char('|'))
                         + QStringLiteral("] [--period <ms>] [--end-first]");
    return fail(why.isEmpty() ? line : why + QLatin1Char('\n') + line, 2);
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
    QString model = QStringLiteral("kr570");
    int period = 0;
    bool endFirst = false;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--sysroot") && i + 1 < args.size()) {
            sysroot = args[++i];
        } else if (args[i] == QLatin1String("--model") && i + 1 < args.size()) {
            model = args[++i];
            if (!simBoardModels().contains(model))
                return usage(QStringLiteral("unknown model ") + model);
        } else if (args[i] == QLatin1String("--period") && i + 1 < args.size()) {
            bool good = false;
            period = args[++i].toInt(&good);
            if (!good || period < 1 || period > 60000)
                return usage(QStringLiteral("--period takes 1..60000 ms"));
        } else if (args[i] == QLatin1String("--end-first")) {
            endFirst = true;
        } else {
            return usage();
        }
    }
    if (sysroot.isEmpty())
        return usage(QStringLiteral("--sysroot <dir> is required"));
    const QFileInfo rootInfo(sysroot);
    if (!rootInfo.isDir())
        return fail(QStringLiteral("sysroot is not a folder: ") + sysroot);
    sysroot = rootInfo.absoluteFilePath();
    for (const char* sub : {"dev", "dev/input", "ext"})
        QDir().mkpath(sysroot + QLatin1Char('/') + QLatin1String(sub));

    SimContext ctx;
    ctx.sysroot = sysroot;
    ctx.model = model;
    ctx.periodMs = period;
    ctx.endFirst = endFirst;
    QString error;

    auto reportNode = std::make_unique<SimPtyNode>(ctx.path(QStringLiteral("dev/ttyS1")));
    if (!reportNode->open(&error))
        return fail(error);
    ctx.nodes.insert(QStringLiteral("ttyS1"), reportNode.get());

    // The board's parts and commands belong to the control line and go with it.
    SimControl control;
    ctx.control = &control;
    if (!simBuildBoard(ctx, &error))
        return fail(error);

    SimI2cServer i2c(ctx.path(QStringLiteral("dev/i2c-0")), ctx.registerFile);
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
        // The program's end goes away with its node, as a device unplugged
        // (or a restarted simulator's line) does.
        auto program = std::make_unique<SimPtyNode>(ctx.path(QLatin1String(b.programPath)), SimPtyNode::HangUp);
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
