#pragma once

#include <QString>

// Maps the absolute system paths the program uses (device nodes, /etc/vavided,
// /usr/share/support, /sys/class/..., /var/run, ...) beneath a sysroot folder
// when KR_SYSROOT is set, so a machine without the radio runs the program
// without touching the host. Without the variable every path is used as is.
class VPaths
{
public:
    // The sysroot folder (absolute, cleaned), or an empty string when unset.
    static QString sysroot();
    static bool isRooted() { return !sysroot().isEmpty(); }

    // Maps an absolute path lexically beneath the sysroot. Relative paths are
    // returned unchanged. A path whose ".." would climb above "/" is refused:
    // the result is then an empty string (also without a sysroot). Symbolic
    // links are never resolved, so a node that links elsewhere keeps its name.
    static QString map(const QString& path);

    // The inverse for display: strips the sysroot prefix when present.
    static QString unmap(const QString& path);

    // The application directory: <sysroot>/app under a sysroot, else the
    // directory of the executable (database, .config, voice/, screenshots).
    static QString appDir();

    // Lexically cleans an absolute path ("." and ".." resolved, duplicate
    // slashes folded). Returns an empty string when ".." escapes the root.
    static QString cleanAbsolute(const QString& path);

    // Tests override the variable without touching the environment.
    static void setSysrootOverride(const QString& root);
    static void clearSysrootOverride();
};
