#pragma once

#include "simboard.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <random>
#include <vector>

class SimKr530Block;
class SimPtyNode;

// The kr530 board's report line: every period a 4136-byte frame on the
// pseudo-terminal offered as <sysroot>/dev/ttyS1: header AA 55 55 AA, 512
// complex float IQ samples at 100000 samples/s around the front VFO, the
// status word, meters, supply, tuner result and hand-microphone code, and
// the word-wise CRC-32. No framing: frames are found by header and pause.
//
// Frames are paced by the simulator's monotonic clock: a slot every period;
// a slot missed by a late timer (or taken by a frame still going out in
// pieces) is counted as skipped, never made up with frames back to back.
class SimKr530Port : public QObject, public SimBoard
{
    Q_OBJECT
public:
    enum : int {
        FrameSize = 4136,
        Samples = 512,
        SampleRate = 100000,
        BandHalfWidth = 50000,   // carriers this far from the front VFO are heard
        DefaultPeriodMs = 40,
        PieceGapMs = 2,
        MaxBurst = 16,
        MaxGarbage = 16384,
    };
    // Status word bits (offset 4100).
    enum : quint32 {
        StatusTransmitting = 1u << 1,
        StatusAtuDone = 1u << 2,
        StatusExternalPower = 1u << 3,
        StatusCharging = 1u << 4,
    };

    SimKr530Port(SimPtyNode* line, const SimKr530Block* block, QObject* parent = nullptr);

    void setPeriodMs(int ms) override;
    int periodMs() const override { return m_periodMs; }
    // Stopped, the board sends nothing more: not even the rest of a frame
    // (held in reset, it stops mid-frame).
    void setSending(bool on) override;
    bool sending() const override { return m_sending; }
    QByteArray lastFrame() const override { return m_last; }
    QString frameCounts() const override;
    QStringList corruptionKinds() const override;
    bool corruptNext(int count, const QString& kind) override;
    // The antenna's SWR follows the block's front VFO, where the board
    // transmits.
    bool setAntenna(qint64 resonanceHz, qint64 hzPerUnit) override;
    void clearAntenna() override { m_antenna = SimAntenna(); }
    quint8 swrNow() const override;

    // Status bit 2 (tuning finished) rises this long after the block's tune
    // start bit and falls with it.
    void setAtuDelayMs(int ms) { m_atuDelayMs = ms; }
    int atuDelayMs() const { return m_atuDelayMs; }
    // Faults on the line, for the next frame (or frames).
    void garbageNext(int bytes) { m_garbage = bytes; }
    void burstNext(int frames) { m_burst = frames; }
    void splitNext(int pieceBytes) { m_split = pieceBytes; }

    // The status word going out now.
    quint32 statusWord();
    // The next frame: IQ continuing the last frame's, status and meters now.
    QByteArray compose();

private:
    void onTick();
    void sendSlot();
    void queue(const QByteArray& bytes);
    void flush();
    void sendPiece();

    SimPtyNode* m_line;
    const SimKr530Block* m_block;
    int m_periodMs = DefaultPeriodMs;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_nextDueMs = 0;
    bool m_sending = true;

    // IQ: one running phase per carrier, so frames follow on without a step.
    std::vector<double> m_phase;
    std::mt19937 m_noise{0x5eed};

    SimAntenna m_antenna;
    int m_atuDelayMs = 1000;
    QElapsedTimer m_atuSince;

    int m_corruptLeft = 0;
    int m_garbage = 0;
    int m_burst = 0;
    int m_split = 0;
    QByteArray m_pieces;          // a split frame still going out
    QTimer m_pieceTimer;
    int m_pieceBytes = 0;
    QByteArray m_pending;         // bytes the line has not taken yet
    QTimer m_flushTimer;

    quint64 m_slots = 0;          // periods passed while sending
    quint64 m_frames = 0;
    quint64 m_skipped = 0;
    quint64 m_dropped = 0;        // frames nobody read (the line stayed full)
    QByteArray m_last;
};
