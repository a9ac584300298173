// Constructing and destroying a parameter store in a temporary sysroot, on a
// fresh database and on an existing one. Log output is formatted as in the
// program but dropped, so the terminal does not enter the figures.
// Run the sanitizer build with ASAN_OPTIONS=fast_unwind_on_malloc=0 to see
// what the tests pay. Reports the median of the repetitions.
#include "vparamadmin.h"
#include "vpaths.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace {

void copyTree(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString src = it.next();
        const QString dst = to + src.mid(from.size());
        if (it.fileInfo().isDir())
            QDir().mkpath(dst);
        else
            QFile::copy(src, dst);
    }
}

void removeDatabase()
{
    const QString db = VPaths::appDir() + QStringLiteral("/vparam.db");
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(db + QLatin1String(suffix));
}

void dropMessage(QtMsgType, const QMessageLogContext&, const QString&) {}

void BM_OpenFreshStore(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        removeDatabase();
        state.ResumeTiming();
        std::unique_ptr<VParamAdmin> store(new VParamAdmin);
        benchmark::DoNotOptimize(store.get());
    }
}
BENCHMARK(BM_OpenFreshStore)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_OpenExistingStore(benchmark::State& state)
{
    removeDatabase();
    { VParamAdmin first; }
    for (auto _ : state) {
        std::unique_ptr<VParamAdmin> store(new VParamAdmin);
        benchmark::DoNotOptimize(store.get());
    }
}
BENCHMARK(BM_OpenExistingStore)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // A sysroot of its own: the store's database and files stay inside it.
    QTemporaryDir root;
    if (!root.isValid())
        return 1;
    copyTree(QStringLiteral(KR_SYSROOT_TEMPLATE), root.path());
    QDir(root.path()).mkpath(QStringLiteral("app"));
    VPaths::setSysrootOverride(root.path());
    qputenv("KR_SYSROOT", root.path().toLocal8Bit());
    qputenv("TMPDIR", (root.path() + QStringLiteral("/tmp")).toLocal8Bit());
    qInstallMessageHandler(dropMessage);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
