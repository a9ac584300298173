#pragma once

#include <QString>
#include <QStringList>

// Appends one line per command call to <sysroot>/var/log/commands.log (see
// VCommandRunner for the format). Safe from several threads and processes:
// a mutex orders this process's writers, and each line is written with one
// write() on an O_APPEND descriptor. Without a sysroot nothing is written.
class VCommandLog
{
public:
    // `fields` are already escaped (VCommandLine::escapeField).
    static void append(const QString& form, const QString& status, const QStringList& fields);
};
