// Time of a one-shot CAT call as a user makes it: hamlib's rigctl reading
// the frequency ("rigctl -m 3085 -r <ext/civ> -s 19200 f") from the CAT
// server, through the simulator's serial bridge. Opening the port, rigctl's
// power-status request (answered NG) and the read are all in it.
//
//   QT_QPA_PLATFORM=offscreen build/bench/bench_rigctl

#include "civdevice.h"
#include "civdeviceadmin.h"
#include "vparamadmin.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

#include <termios.h>

namespace {

// A complete CAT station for the benchmark. root is declared first, so it is destroyed last and
// the directory outlives everything that uses it.
struct Rig
{
    QTemporaryDir root;
    QProcess sim;
    std::unique_ptr<VParamAdmin> store;
    std::unique_ptr<CivDeviceAdmin> admin;
    QString rigctl;
    bool ok = false;

    Rig()
    {
        rigctl = QStandardPaths::findExecutable(QStringLiteral("rigctl"));
        if (rigctl.isEmpty() || !root.isValid())
            return;
        // Set before the simulator, the store and the server are created; the simulator inherits
        // it from this process.
        qputenv("KR_SYSROOT", root.path().toLocal8Bit());
        QDir(root.path()).mkpath(QStringLiteral("app"));
        sim.setProgram(QStringLiteral(KR_BASEBANDSIM_EXE));
        sim.setArguments({QStringLiteral("--sysroot"), root.path()});
        sim.start();
        // Every early return leaves ok false. The simulator's first output line must be exactly
        // "ready" after trimming.
        if (!sim.waitForStarted(10000) || !sim.waitForReadyRead(20000) || sim.readLine().trimmed() != "ready")
            return;
        store.reset(new VParamAdmin(root.path() + QStringLiteral("/app/vparam.db"), VParamAdmin::defaultTablePath()));
        // readFrequency() compares rigctl's output with this number, so the two must change
        // together.
        store->setParamItem(QStringLiteral("vfoa"), QStringLiteral("freq"), 7074000);
        admin.reset(new CivDeviceAdmin);
        admin->civDevice->setParams(store.get(), QStringLiteral("/dev/ttyS2"), B19200);
        emit admin->start();
        ok = true;
    }
    ~Rig()
    {
        // The server was given the store's raw pointer, so it goes before the store; the simulator
        // is stopped last.
        admin.reset();
        store.reset();
        if (sim.state() != QProcess::NotRunning) {
            sim.terminate();
            sim.waitForFinished(10000);
        }
    }

    bool readFrequency()
    {
        QProcess p;
        p.start(rigctl, {QStringLiteral("-m"), QStringLiteral("3085"), QStringLiteral("-r"),
                         root.path() + QStringLiteral("/ext/civ"), QStringLiteral("-s"), QStringLiteral("19200"),
                         QStringLiteral("f")});
        // Blocks for up to 60 s without running this thread's event loop. A rigctl that fails to
        // start, hangs or prints anything else gives false.
        return p.waitForFinished(60000) && p.readAllStandardOutput().trimmed() == "7074000";
    }
};

void BM_RigctlOneShotFrequency(benchmark::State& state)
{
    // Built outside the timed loop, so the simulator's start-up stays out of the figure.
    Rig rig;
    if (!rig.ok) {
        state.SkipWithError("rigctl or the simulator is not available");
        return;
    }
    for (auto _ : state) {
        if (!rig.readFrequency()) {
            state.SkipWithError("rigctl did not read 7074000");
            return;
        }
    }
}
// Real time is needed because rigctl and the simulator are separate processes, whose work this
// process's CPU time would miss.
BENCHMARK(BM_RigctlOneShotFrequency)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10)->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
