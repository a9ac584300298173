#pragma once

// Helpers for tests of the audio code against the simulated devices.

#include "audiofixture.h"
#include "krtest.h"
#include "vvoicewavheader.h"

#include <QDir>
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

// Two seconds of a 1 kHz carrier at half scale, looped: something to record.
inline void layCarrier()
{
    kraudio::FixtureSpec spec;
    spec.seconds = 2.0;
    spec.carrier(1000.0, 0.5);
    layFixture(spec);
}

// Voice message `n` (1..5) of the program's store: `seconds` of a quiet
// tone after its canonical header.
inline void writeVoiceMessage(const QString& appDir, int n, double seconds)
{
    const QString dir = appDir + QStringLiteral("/voice");
    QVERIFY(QDir().mkpath(dir));
    const int frames = int(seconds * VVoiceWavHeader::kRate);
    QByteArray pcm(frames * VVoiceWavHeader::kFrameBytes, Qt::Uninitialized);
    auto* s = reinterpret_cast<qint16*>(pcm.data());
    for (int i = 0; i < frames; ++i)
        s[i] = qint16(i % 16 < 8 ? 1000 : -1000);
    QFile f(dir + QStringLiteral("/voice_msg0%1").arg(n));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(VVoiceWavHeader::canonical(VVoiceWavHeader::kRate, 1, uint32_t(pcm.size())) + pcm);
}

inline QByteArray playbackOutput()
{
    QFile f(QString::fromStdString(kraudio::playbackOutputPath(root())));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Why the file at `path` is not a voice message whose header declares every
// byte after it and at least `atLeast` bytes of data; empty when it is.
inline QString voiceMessageProblem(const QString& path, qint64 atLeast)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("no message file");
    VVoiceWavHeader h;
    if (!h.read(&f))
        return QStringLiteral("%1 bytes, no header").arg(f.size());
    if (h.chunkId != "RIFF" || h.waveId != "WAVE" || h.dataId != "data" || h.audioFormat != 1 || h.channels != 1
        || h.sampleRate != VVoiceWavHeader::kRate || h.bitsPerSample != 16)
        return h.describe();
    if (h.dataSize != f.size() - VVoiceWavHeader::kSize || qint64(h.chunkSize) != f.size() - 8)
        return QStringLiteral("%1 bytes declared as %2 of data, RIFF size %3")
            .arg(f.size())
            .arg(h.dataSize)
            .arg(h.chunkSize);
    if (h.dataSize < atLeast)
        return QStringLiteral("%1 bytes of data").arg(h.dataSize);
    // A message with samples passes the player's check as well.
    return atLeast > 0 ? h.formatProblem() : QString();
}

// Collects every log line while alive. Other threads (the program's
// workers) log meanwhile: who is collecting is read and changed under one
// lock, so a line is never added to a capture being destroyed.
class LogCapture
{
public:
    LogCapture()
    {
        QMutexLocker l(&s_lock);
        s_self = this;
        m_prev = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture()
    {
        QMutexLocker l(&s_lock);
        qInstallMessageHandler(m_prev);
        s_self = nullptr;
    }
    QStringList lines() const
    {
        QMutexLocker l(&s_lock);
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
        QMutexLocker l(&s_lock);
        if (s_self)
            s_self->m_lines << msg;
    }
    static inline QMutex s_lock;
    static inline LogCapture* s_self = nullptr;
    QtMessageHandler m_prev = nullptr;
    QStringList m_lines;
};

} // namespace audiotest
