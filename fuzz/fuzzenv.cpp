/*
 * Builds one throwaway environment per process, and offers file writing and failure reporting to
 * the targets. The first setUp() makes the directory tree, points the environment at it, then
 * constructs the application object; later calls find g_root set and just return its path.
 */
#include "fuzzenv.h"

#include "vpaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

QTemporaryDir* g_root = nullptr;
QCoreApplication* g_app = nullptr;

void quietHandler(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "fatal: %s\n", qPrintable(text));
        std::abort();
    }
}

void removeRoot()
{
    delete g_root;
    g_root = nullptr;
}

} // namespace

namespace fuzzenv {

QString setUp()
{
    if (g_root)
        return g_root->path();
    qInstallMessageHandler(quietHandler);
    // Created before TMPDIR changes below, so the root itself lands in the host's temporary
    // folder.
    g_root = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/kr-fuzz-XXXXXX"));
    if (!g_root->isValid())
        fail("no temporary sysroot");
    // Runs on a normal exit only: abort() skips exit handlers, so a failed check leaves the
    // directory behind.
    std::atexit(removeRoot);
    const QString root = g_root->path();
    QDir(root).mkpath(QStringLiteral("app"));
    QDir(root).mkpath(QStringLiteral("tmp"));
    QDir(root).mkpath(QStringLiteral("dev/input"));
    qputenv("KR_SYSROOT", root.toLocal8Bit());
    qputenv("TMPDIR", (root + QStringLiteral("/tmp")).toLocal8Bit());
    // Static because QCoreApplication keeps referring to argc and argv for its whole life.
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    g_app = new QCoreApplication(argc, argv);
    return root;
}

bool writeFile(const QString& path, const uint8_t* data, size_t size)
{
    QFile f(path);
    // The folders exist after the first write: no path walk per input.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
    }
    // With size 0 nothing is written and 0 == 0 reports success, leaving an empty file.
    const qint64 n = size ? f.write(reinterpret_cast<const char*>(data), qint64(size)) : 0;
    return n == qint64(size);
}

void fail(const char* what)
{
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

} // namespace fuzzenv
