#pragma once

// Helpers for tests of the audio code against the simulated devices.

#include "audiofixture.h"
#include "krtest.h"

#include <QFile>
#include <QMutex>
#include <QStringList>

namespace audiotest {

inline std::string root() { return krtest::sysroot().toStdString(); }

// Writes the simulated devices' control file (speed and fault counters).
inline void writeControl(const QString& text)
{
    QFile f(QString::fromStdString(kraudio::controlFilePath(root())));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
}

inline void layFixture(const kraudio::FixtureSpec& spec)
{
    std::string err;
    QVERIFY2(kraudio::writeFixture(kraudio::captureFixturePath(root()), spec, &err), err.c_str());
}

inline QByteArray playbackOutput()
{
    QFile f(QString::fromStdString(kraudio::playbackOutputPath(root())));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Collects every log line while alive.
class LogCapture
{
public:
    LogCapture()
    {
        s_self = this;
        m_prev = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_prev);
        s_self = nullptr;
    }
    QStringList lines() const
    {
        QMutexLocker l(&m_lock);
        return m_lines;
    }
    bool contains(const QString& text) const
    {
        const QStringList all = lines();
        for (const QString& line : all)
            if (line.contains(text))
                return true;
        return false;
    }
    int count(const QString& text) const
    {
        int n = 0;
        const QStringList all = lines();
        for (const QString& line : all)
            n += line.contains(text) ? 1 : 0;
        return n;
    }

private:
    static void handler(QtMsgType, const QMessageLogContext&, const QString& msg)
    {
        if (s_self) {
            QMutexLocker l(&s_self->m_lock);
            s_self->m_lines << msg;
        }
    }
    static inline LogCapture* s_self = nullptr;
    QtMessageHandler m_prev = nullptr;
    mutable QMutex m_lock;
    QStringList m_lines;
};

} // namespace audiotest
