#include "krtest.h"
#include "vpaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace krtest {

namespace {
QTemporaryDir* g_dir = nullptr;
QString g_root;

bool copyTree(const QString& from, const QString& to)
{
    QDir src(from);
    if (!src.exists())
        return false;
    if (!QDir().mkpath(to))
        return false;
    const auto entries = src.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& fi : entries) {
        const QString target = to + QLatin1Char('/') + fi.fileName();
        if (fi.isDir() && !fi.isSymLink()) {
            if (!copyTree(fi.filePath(), target))
                return false;
        } else if (fi.isSymLink()) {
            QFile::link(fi.symLinkTarget(), target);
        } else {
            QFile::remove(target);
            if (!QFile::copy(fi.filePath(), target))
                return false;
            QFile f(target);
            QFile::Permissions p = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
            if (fi.isExecutable() || fi.path().endsWith(QLatin1String("/bin")))
                p |= QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
            f.setPermissions(p);
        }
    }
    return true;
}
}

bool laySysroot(const QString& dir)
{
    if (!copyTree(QStringLiteral(KR_SYSROOT_TEMPLATE), dir))
        return false;
    for (const char* sub : {"app", "tmp", "var/log", "var/run", "dev", "dev/input", "ext"})
        QDir().mkpath(dir + QLatin1Char('/') + QLatin1String(sub));
    return true;
}

QString sysroot() { return g_root; }

void setUpSysroot()
{
    g_dir = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/krtest-XXXXXX"));
    if (!g_dir->isValid() || !laySysroot(g_dir->path())) {
        std::fprintf(stderr, "krtest: cannot lay a temporary sysroot from %s\n", KR_SYSROOT_TEMPLATE);
        std::abort();
    }
    g_root = g_dir->path();
    if (qEnvironmentVariableIsSet("KR_KEEP_SYSROOT"))
        g_dir->setAutoRemove(false);
    qputenv("KR_SYSROOT", g_root.toLocal8Bit());
    qputenv("TMPDIR", (g_root + QStringLiteral("/tmp")).toLocal8Bit());
    if (VPaths::sysroot().isEmpty()) {
        std::fprintf(stderr, "krtest: refusing to run without a sysroot\n");
        std::abort();
    }
    std::atexit([] { delete g_dir; g_dir = nullptr; });
}

QStringList commandLog()
{
    QFile f(g_root + QStringLiteral("/var/log/commands.log"));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace krtest
