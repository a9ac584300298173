#pragma once

// Log lines of every thread, kept for the checks that look for one. A test
// installs civlog::record as its message handler in initTestCase.

#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace civlog {

inline QMutex& mutex()
{
    static QMutex m;
    return m;
}

inline QStringList& lines()
{
    static QStringList l;
    return l;
}

inline QtMessageHandler& previous()
{
    static QtMessageHandler h = nullptr;
    return h;
}

inline void record(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    {
        QMutexLocker lock(&mutex());
        lines() << text;
    }
    if (previous())
        previous()(type, context, text);
}

inline void install()
{
    previous() = qInstallMessageHandler(record);
}

// Lines equal to `text`.
inline int count(const QString& text)
{
    QMutexLocker lock(&mutex());
    return int(lines().count(text));
}

// Forgets the lines kept so far.
inline void clear()
{
    QMutexLocker lock(&mutex());
    lines().clear();
}

// Lines holding `text`.
inline int containing(const QString& text)
{
    QMutexLocker lock(&mutex());
    int n = 0;
    for (const QString& line : lines())
        n += line.contains(text) ? 1 : 0;
    return n;
}

} // namespace civlog
