#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The two sides of a simulated baseband board that the shared parts (the I2C
// server, the control commands) work through. Each board model implements
// them in its own classes; what a model lacks keeps the refusing default.

// The registers behind the I2C bus.
class SimRegisterFile
{
public:
    virtual ~SimRegisterFile() = default;

    // A write message: register, then data. Returns 0 or a negative errno.
    virtual int write(quint16 reg, const quint8* data, int len) = 0;
    // A read of len bytes from reg. Returns 0 or a negative errno.
    virtual int read(quint16 reg, quint8* out, int len) const = 0;
    // What the program wrote to a write-only area, read back for checks;
    // false where reg starts no such area (a bus read is tried instead).
    virtual bool readBack(quint16 reg, quint8* out, int len) const = 0;

    // Decoded fields of what the program wrote ("vfoa:freq", ...), by the
    // board's own field list.
    virtual bool field(const QString& name, qint64* value) const = 0;
    virtual QStringList fieldNames() const = 0;

    // The written registers ask the board to transmit.
    virtual bool txRequested() const = 0;
    // Host commands in arrival order, as text.
    virtual QStringList hostCommandLog() const = 0;
    // "name=count" words of the write counters, for "get counts".
    virtual QString writeCounts() const = 0;
};

// An antenna whose SWR is 1 + |f - resonance| / width at the transmit
// frequency, in tenths and capped at 25.5 (the report's byte); none while
// the width is 0.
struct SimAntenna
{
    qint64 resonanceHz = 0;
    qint64 hzPerUnit = 0;

    bool present() const { return hzPerUnit > 0; }
    quint8 swrTenths(qint64 freq) const
    {
        const qint64 off = freq > resonanceHz ? freq - resonanceHz : resonanceHz - freq;
        const double ratio = 1.0 + double(off) / double(hzPerUnit);
        return quint8(ratio * 10.0 + 0.5 > 255.0 ? 255.0 : ratio * 10.0 + 0.5);
    }
};

// The board's side of the report line and the values the control line sets.
class SimBoard
{
public:
    virtual ~SimBoard() = default;

    // Values the control commands set; each board puts them where its
    // frames carry them.
    quint32 statusBits = 0;
    quint8 voltage1 = 126;     // 0.1 V
    quint8 voltage2 = 0;       // 0.1 V
    quint8 battery = 80;       // percent
    quint8 swr = 12;           // 0.1, sent while transmitting
    quint8 alc = 0;            // sent while transmitting
    quint8 tunerC = 0, tunerL = 0, tunerSide = 0;
    quint32 hmicKey = 0;

    virtual void setPeriodMs(int ms) = 0;
    virtual int periodMs() const = 0;
    // Stops and restarts the frames (a dropped link, a loader owning the line).
    virtual void setSending(bool on) = 0;
    virtual bool sending() const = 0;
    // The last frame sent, its payload as the board laid it out.
    virtual QByteArray lastFrame() const = 0;
    // "name=count" words of the frame counters, for "get counts".
    virtual QString frameCounts() const = 0;

    // Spoils the next frames; kinds() lists what this board's frames can
    // get wrong (the first is the default).
    virtual QStringList corruptionKinds() const = 0;
    virtual bool corruptNext(int count, const QString& kind) = 0;

    // Optional parts: the default says the board has none.
    virtual bool setAntenna(qint64 /*resonanceHz*/, qint64 /*hzPerUnit*/) { return false; }
    virtual void clearAntenna() {}
    virtual quint8 swrNow() const { return swr; }
    virtual bool spanHz(int*) const { return false; }
    virtual bool rxLevelDbm(int*) const { return false; }
};
