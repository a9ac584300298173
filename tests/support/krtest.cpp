/*
 * Gives a test process its own copy of the template tree as a private root folder, and reads and
 * writes files below it. setUpSysroot() has to run first: it lays the copy, records its path in
 * g_root and exports the environment that leads the code under test there. The sysroot file
 * helpers prepend g_root to the path they are given, while writeSettingsFile() takes its path as
 * it stands. The folder is removed at process exit unless KR_KEEP_SYSROOT is set.
 */
#include "krtest.h"
#include "threadcensus.h"
#include "vpaths.h"

#include <QSaveFile>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QDateTime>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace krtest {

namespace {
QTemporaryDir* g_dir = nullptr;
QString g_root;

// Merges into an existing target: files of the same name are replaced, others stay. The first
// failed copy ends the whole recursion and leaves what was copied so far.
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
        // isDir() follows links, so a link to a folder has to be ruled out here, or its target's
        // content would be copied in place of the link.
        if (fi.isDir() && !fi.isSymLink()) {
            if (!copyTree(fi.filePath(), target))
                return false;
        } else if (fi.isSymLink()) {
            QFile::link(fi.symLinkTarget(), target);
        } else {
            // QFile::copy() refuses to overwrite an existing file.
            QFile::remove(target);
            if (!QFile::copy(fi.filePath(), target))
                return false;
            QFile f(target);
            QFile::Permissions p = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
            // fi.path() is the containing folder, so a regular file directly in a folder named bin
            // becomes executable whatever its mode in the template.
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
    for (const char* sub : {"app", "tmp", "var/log", "var/run", "dev", "dev/input", "ext", "var/lib/sim/audio",
                            "usr/lib/alsa-lib"})
        QDir().mkpath(dir + QLatin1Char('/') + QLatin1String(sub));
    // The simulated audio devices: the build's ALSA plugin, linked where the
    // rooted asound.conf loads it, and one second of silence to capture.
    const QString plugin = dir + QStringLiteral("/usr/lib/alsa-lib/libasound_module_pcm_krsim.so");
    QFile::remove(plugin);
    QFile::link(QStringLiteral(KR_BINARY_DIR "/sim/alsa/libasound_module_pcm_krsim.so"), plugin);
    QSaveFile fixture(dir + QStringLiteral("/var/lib/sim/audio/capture.raw"));
    if (!fixture.open(QIODevice::WriteOnly))
        return false;
    // 64000 zero bytes, put in place by commit(), so a failed write leaves no partial fixture.
    fixture.write(QByteArray(16000 * 4, '\0'));
    return fixture.commit();
}

QString sysroot() { return g_root; }

void setUpSysroot()
{
    g_dir = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/krtest-XXXXXX"));
    if (!g_dir->isValid() || !laySysroot(g_dir->path())) {
        std::fprintf(stderr, "krtest: cannot lay a temporary sysroot from %s\n", KR_SYSROOT_TEMPLATE);
        std::abort();
    }
    // Set only once the copy is complete; until then sysroot() is empty, which MockBus::start()
    // takes as a missing test sysroot.
    g_root = g_dir->path();
    if (qEnvironmentVariableIsSet("KR_KEEP_SYSROOT"))
        g_dir->setAutoRemove(false);
    qputenv("KR_SYSROOT", g_root.toLocal8Bit());
    qputenv("TMPDIR", (g_root + QStringLiteral("/tmp")).toLocal8Bit());
    // Audio devices are the sysroot's, whatever the caller's environment says.
    qputenv("ALSA_CONFIG_PATH", (g_root + QStringLiteral("/etc/asound.conf")).toLocal8Bit());
    if (VPaths::sysroot().isEmpty()) {
        std::fprintf(stderr, "krtest: refusing to run without a sysroot\n");
        std::abort();
    }
    std::atexit([] { delete g_dir; g_dir = nullptr; });
    armThreadCensus();
}

bool writeSettingsFile(const QString& path, const QByteArray& text)
{
    // Counts the rewrites of this process: the third one stamps its file three seconds ahead of
    // the clock, so even calls in the same instant get different times.
    static int rewrites = 0;
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    // The text leaves QFile's buffer before the stamp: written at close, it
    // would set the time to now again, and two rewrites of one size within a
    // millisecond would look unchanged to QSettings' cache.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size() || !f.flush())
        return false;
    // Whole seconds apart, later than any earlier write of this process.
    const QDateTime stamp = QDateTime::currentDateTime().addSecs(++rewrites);
    return f.setFileTime(stamp, QFileDevice::FileModificationTime);
}

QByteArray readSysrootFile(const QString& path)
{
    QFile f(g_root + path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeSysrootFile(const QString& path, const QByteArray& text)
{
    QFile f(g_root + path);
    // The folder must exist already, unlike in writeSettingsFile().
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

QStringList commandLog()
{
    QFile f(g_root + QStringLiteral("/var/log/commands.log"));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace krtest
