#pragma once

#include "krtest.h"

#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>

// Header-only helpers for tests that read what the code logged and ran.
namespace krtest {

// A copy of a list that shares no storage with it, made under the caller's
// lock. A plain copy shares it: the reader's first non-const use copies it
// outside the lock while a logging thread grows the original in place.
template <typename List>
List unsharedCopy(const List& list)
{
    List copy;
    copy.reserve(list.size());
    for (const auto& item : list)
        copy.append(item);
    return copy;
}

// Every message since install() or clear(), in order; other than debug
// lines they also go to the previous handler (the store's debug lines
// would drown the report).
class MessageCapture
{
public:
    // The previous handler is kept under the lock: a thread may log between
    // the install and the moment it is known.
    static void install()
    {
        QMutexLocker lock(&mutex());
        previous() = qInstallMessageHandler(&MessageCapture::handle);
    }
    static void uninstall()
    {
        QMutexLocker lock(&mutex());
        qInstallMessageHandler(previous());
    }
    // A copy: the radio's threads log while the test reads.
    static QStringList messages()
    {
        QMutexLocker lock(&mutex());
        return unsharedCopy(list());
    }
    static void clear()
    {
        QMutexLocker lock(&mutex());
        list().clear();
    }
    static bool contains(const QString& m) { return messages().contains(m); }

private:
    static QStringList& list()
    {
        static QStringList l;
        return l;
    }
    static QMutex& mutex()
    {
        static QMutex m;
        return m;
    }
    static QtMessageHandler& previous()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    static void handle(QtMsgType type, const QMessageLogContext& ctx, const QString& msg)
    {
        QtMessageHandler next = nullptr;
        {
            QMutexLocker lock(&mutex());
            list() << msg;
            next = previous();
        }
        if (next && type != QtDebugMsg)
            next(type, ctx, msg);
    }
};

// Command-log entries from index `from` on, as "form status word...".
inline QStringList commandsSince(int from)
{
    QStringList out;
    const QStringList lines = commandLog();
    for (int i = from; i < lines.size(); ++i)
        out << lines[i].split(QLatin1Char('\t')).mid(1).join(QLatin1Char(' '));
    return out;
}

// The command lines run, in order, as "program arg...".
inline QStringList commandLines()
{
    QStringList out;
    for (const QString& line : commandLog())
        out << line.section(QLatin1Char('\t'), 3).replace(QLatin1Char('\t'), QLatin1Char(' '));
    return out;
}

} // namespace krtest
