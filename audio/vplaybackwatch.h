#pragma once

// Watches a transmission's audio on its way to the playback device. The
// transmitter may stay keyed only while the device takes that audio: once
// it has taken nothing for the allowance (about two seconds, as a stalled
// capture ends a recording), the transmission is to stop. The wall-clock
// time since the start bounds a transmission whose device runs slow, since
// a device's own position stands still in a stall. Used by one thread at a
// time.

#include <QElapsedTimer>
#include <QtGlobal>

class VPlaybackWatch
{
public:
    static constexpr int kStallMs = 2000;

    explicit VPlaybackWatch(int stallMs = kStallMs);

    // The audio starts now: both clocks run from here.
    void start();
    // The device took frames.
    void progressed();
    // Where the device has got to since the start (frames, bytes or time;
    // 0 at the start): progress when it moved on.
    void took(qint64 position);

    // Nothing taken for the allowance since the start or the last progress.
    bool stalled() const;
    qint64 quietMs() const;
    // Wall-clock time since the start.
    qint64 elapsedMs() const;
    int stallMs() const { return m_stallMs; }

private:
    int m_stallMs;
    QElapsedTimer m_since;
    QElapsedTimer m_quiet;
    qint64 m_position = 0;
};
