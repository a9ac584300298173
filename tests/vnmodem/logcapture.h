/*
 * Between construction and destruction a Qt message handler appends each message's text to a list
 * under a mutex and does not pass it on to the handler it replaced. Reading and clearing take the
 * same mutex.
 */
#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QtGlobal>

// Collects every log line written while it lives (from any thread).
class LogCapture
{
public:
    LogCapture()
    {
        // The pointer is set first, since a message may arrive as soon as the handler is in place.
        instance() = this;
        m_prev = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_prev);
        instance() = nullptr;
    }
    QStringList lines() const
    {
        QMutexLocker l(&m_lock);
        return m_lines;
    }
    // Counts lines, not occurrences: a line holding the part twice adds one.
    int count(const QString& part) const
    {
        int n = 0;
        for (const QString& s : lines())
            n += s.contains(part) ? 1 : 0;
        return n;
    }
    void clear()
    {
        QMutexLocker l(&m_lock);
        m_lines.clear();
    }

private:
    static LogCapture*& instance()
    {
        static LogCapture* p = nullptr;
        return p;
    }
    static void handler(QtMsgType, const QMessageLogContext&, const QString& msg)
    {
        if (LogCapture* c = instance()) {
            QMutexLocker l(&c->m_lock);
            c->m_lines << msg;
        }
    }
    mutable QMutex m_lock;
    QStringList m_lines;
    QtMessageHandler m_prev = nullptr;
};
