#pragma once

#include "krtest.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

// The nmcli stand-in of the test sysroot (sim/sysroot/bin/nmcli): what it was
// called with, and the failures and profiles it is given.
namespace krtest {

// A field of the stand-in's log back to the argument: \\ \t \n \r undone.
inline QString unescapeField(const QString& f)
{
    QString out;
    for (int i = 0; i < f.size(); ++i) {
        if (f.at(i) != QLatin1Char('\\') || i + 1 == f.size()) {
            out += f.at(i);
            continue;
        }
        const QChar c = f.at(++i);
        out += c == QLatin1Char('t') ? QChar('\t') : c == QLatin1Char('n') ? QChar('\n')
             : c == QLatin1Char('r') ? QChar('\r') : c;
    }
    return out;
}

// The argument vectors the nmcli stand-in was called with, in order.
inline QList<QStringList> nmcliCalls()
{
    QList<QStringList> calls;
    QFile f(sysroot() + QStringLiteral("/var/log/nmcli.log"));
    if (!f.open(QIODevice::ReadOnly))
        return calls;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        QStringList args;
        for (const QString& field : QString::fromUtf8(line).split(QLatin1Char('\t')))
            args << unescapeField(field);
        calls << args;
    }
    return calls;
}

inline void clearNmcliLog()
{
    QFile::remove(sysroot() + QStringLiteral("/var/log/nmcli.log"));
}

// Writes the names one a line to the stand-in's state file `file`; none:
// the file is removed.
inline void setNmcliNames(const QString& file, const QStringList& names)
{
    const QString path = sysroot() + QStringLiteral("/var/lib/sim/") + file;
    QFile::remove(path);
    if (names.isEmpty())
        return;
    QDir().mkpath(sysroot() + QStringLiteral("/var/lib/sim"));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(names.join(QLatin1Char('\n')).toUtf8() + '\n');
}

// The connection profiles the stand-in knows (NetworkManager's own), none
// of them marked hidden.
inline void setNmcliConnections(const QStringList& names)
{
    setNmcliNames(QStringLiteral("nmcli.connections"), names);
    setNmcliNames(QStringLiteral("nmcli.hidden"), {});
}

// The networks that do not broadcast their name: the stand-in joins one only
// when asked to probe for it.
inline void setHiddenNetworks(const QStringList& names) { setNmcliNames(QStringLiteral("wifi.hidden"), names); }

// Calls whose arguments, joined by blanks, start with `prefix` fail (empty: none).
inline void setNmcliFailure(const QString& prefix)
{
    const QString path = sysroot() + QStringLiteral("/var/lib/sim/nmcli.fail");
    if (prefix.isEmpty()) {
        QFile::remove(path);
        return;
    }
    QDir().mkpath(sysroot() + QStringLiteral("/var/lib/sim"));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(prefix.toUtf8() + '\n');
}

} // namespace krtest
