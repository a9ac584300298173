#pragma once

// Header-only: which serial lines this process holds open, for the tests
// that check nothing stays on a line that went away.

#include <QDir>
#include <QFileInfo>
#include <QString>

namespace krtest {

// The line a node links to ("/dev/pts/5" for a pseudo-terminal's node), or
// an empty string when the node is missing.
inline QString lineBehind(const QString& nodePath)
{
    const QFileInfo fi(nodePath);
    return fi.isSymLink() ? fi.symLinkTarget() : QString();
}

// How many of this process's descriptors are open on `line`. A descriptor
// on a line that hung up still names it, and the line's number is not given
// to a new one while any descriptor holds it.
inline int descriptorsOn(const QString& line)
{
    if (line.isEmpty())
        return 0;
    int n = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& entry : fds.entryList(QDir::NoDotAndDotDot | QDir::System | QDir::Files | QDir::Dirs)) {
        if (QFileInfo(fds.filePath(entry)).symLinkTarget() == line)
            ++n;
    }
    return n;
}

} // namespace krtest
