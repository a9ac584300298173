/*
 * Rewrites paths as plain text. The sysroot comes from an override or from KR_SYSROOT; map()
 * cleans a path before it puts that folder in front, and unmap() cuts it off again. The override
 * is guarded by a mutex, and the environment is read anew when no override stands, so no result is
 * cached.
 */
#include "vpaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

namespace {
QMutex g_overrideMutex;
// Kept apart from the string so that an override with an empty root counts too: it means no
// sysroot even while KR_SYSROOT is set.
bool g_hasOverride = false;
QString g_override;
}

QString VPaths::cleanAbsolute(const QString& path)
{
    if (!path.startsWith(QLatin1Char('/')))
        return QString();
    QStringList out;
    // The names work as a stack: "/a/./b//../c" pushes a and b, ".." drops b, and the result is
    // "/a/c".
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& p : parts) {
        if (p == QLatin1String("."))
            continue;
        if (p == QLatin1String("..")) {
            if (out.isEmpty())
                return QString();   // would climb above the root
            out.removeLast();
            continue;
        }
        out.append(p);
    }
    return QLatin1Char('/') + out.join(QLatin1Char('/'));
}

QString VPaths::sysroot()
{
    {
        QMutexLocker lock(&g_overrideMutex);
        if (g_hasOverride)
            return g_override;
    }
    const QByteArray env = qgetenv("KR_SYSROOT");
    if (env.isEmpty())
        return QString();
    QString root = QString::fromLocal8Bit(env);
    // A relative value is taken from the current directory at the time of the call, so a later
    // change of directory moves the sysroot.
    if (!root.startsWith(QLatin1Char('/')))
        root = QDir::current().absoluteFilePath(root);
    root = cleanAbsolute(root);
    if (root == QLatin1String("/"))
        return QString();   // rooting at "/" is the same as not rooting
    return root;
}

QString VPaths::map(const QString& path)
{
    if (!path.startsWith(QLatin1Char('/')))
        return path;
    // Cleaned before the sysroot is looked up, so a climbing path is refused either way; without a
    // sysroot the caller's own text goes back, not the cleaned one.
    const QString clean = cleanAbsolute(path);
    if (clean.isEmpty())
        return QString();
    const QString root = sysroot();
    if (root.isEmpty())
        return path;
    if (clean == QLatin1String("/"))
        return root;
    // A path already inside the sysroot (handed back by an earlier mapping)
    // is not rooted twice.
    if (clean == root || clean.startsWith(root + QLatin1Char('/')))
        return clean;
    return root + clean;
}

QString VPaths::unmap(const QString& path)
{
    const QString root = sysroot();
    if (root.isEmpty())
        return path;
    if (path == root)
        return QStringLiteral("/");
    // The added slash keeps "/srv/r2/x" from matching the root "/srv/r"; cutting only the root's
    // length turns "/srv/r/etc/x" into "/etc/x".
    if (path.startsWith(root + QLatin1Char('/')))
        return path.mid(root.size());
    return path;
}

QString VPaths::appDir()
{
    const QString root = sysroot();
    if (!root.isEmpty())
        return root + QStringLiteral("/app");
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

void VPaths::setSysrootOverride(const QString& root)
{
    QMutexLocker lock(&g_overrideMutex);
    g_hasOverride = true;
    g_override = root.isEmpty() ? QString() : cleanAbsolute(QDir(root).absolutePath());
}

void VPaths::clearSysrootOverride()
{
    QMutexLocker lock(&g_overrideMutex);
    g_hasOverride = false;
    g_override.clear();
}
