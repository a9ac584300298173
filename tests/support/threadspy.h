#pragma once

#include <QList>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QVariant>

namespace krtest {

// A signal's emissions, recorded in the emitting thread (a direct connection)
// under a lock, for the test's thread to read while that thread still runs.
// A QSignalSpy appends in the emitting thread without one, so it serves only
// signals sent from the test's own thread.
class ThreadSpy
{
public:
    template <typename Sender, typename Signal>
    ThreadSpy(const Sender* sender, Signal signal)
    {
        m_connection = QObject::connect(sender, signal, [this](const auto&... args) {
            const QVariantList call{QVariant::fromValue(args)...};
            QMutexLocker lock(&m_lock);
            m_calls << call;
        });
    }
    ~ThreadSpy() { QObject::disconnect(m_connection); }
    ThreadSpy(const ThreadSpy&) = delete;
    ThreadSpy& operator=(const ThreadSpy&) = delete;

    int count() const
    {
        QMutexLocker lock(&m_lock);
        return m_calls.size();
    }
    bool isEmpty() const { return count() == 0; }
    // The arguments of the latest emission, as a copy.
    QVariantList last() const
    {
        QMutexLocker lock(&m_lock);
        return m_calls.last();
    }
    // The arguments of the i-th emission, as a copy.
    QVariantList at(int i) const
    {
        QMutexLocker lock(&m_lock);
        return m_calls.at(i);
    }

private:
    mutable QMutex m_lock;
    QList<QVariantList> m_calls;
    QMetaObject::Connection m_connection;
};

} // namespace krtest
