#pragma once

#include "simboard.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The kr530 board's I2C registers: the 224-byte parameter block the program
// rebuilds and writes word by word (and whole about once a second), the
// 128-byte information text read at 0x0000, the 816-byte calibration area at
// 0xF000 and the host-command register 0xFFFE.
//
// The block is decoded with the simulator's own field list, written apart
// from the program's writer, so the two check each other.
class SimKr530Block : public SimRegisterFile
{
public:
    enum : int {
        BlockSize = 224,
        InfoSize = 128,
        CalibrationReg = 0xF000,
        CalibrationSize = 816,
        HostCommandReg = 0xFFFE,
        MaxHostCommand = 64,
    };
    // Bits of the flag word (offset 48).
    enum Flag : quint32 {
        FlagSplit = 1u << 1,
        FlagVoiceRecord = 1u << 3,
        FlagSwrScan = 1u << 4,
        FlagAtuEnabled = 1u << 12,
        FlagAtuStart = 1u << 13,
        FlagModemTx = 1u << 14,
        FlagCalibrationTx = 1u << 15,
        FlagPowerOff = 1u << 16,
        FlagPtt = 1u << 18,
    };

    SimKr530Block();

    int write(quint16 reg, const quint8* data, int len) override;
    int read(quint16 reg, quint8* out, int len) const override;
    bool readBack(quint16 reg, quint8* out, int len) const override;
    bool field(const QString& name, qint64* value) const override;
    QStringList fieldNames() const override;
    bool txRequested() const override;
    QStringList hostCommandLog() const override;
    QString writeCounts() const override;

    quint32 word(int offset) const;
    // The frequency of the VFO in front ("vi").
    quint32 frontFreq() const;

    // The text the board answers at 0x0000 (up to 128 bytes, NUL-padded).
    bool setInfoText(const QByteArray& text);
    QByteArray infoText() const { return m_info; }

    // Transfers starting at reg fail (-EIO) the next `times` times, or until
    // cleared when times is 0. A new failure for the same direction and
    // register replaces the old one.
    enum class Direction { Read, Write };
    void failNext(Direction dir, quint16 reg, int times);
    void clearFailures() { m_failures.clear(); }
    QStringList failures() const;

private:
    struct Failure
    {
        Direction dir;
        quint16 reg;
        int left;   // 0: every time
    };
    bool injectedFailure(Direction dir, quint16 reg) const;

    quint8 m_block[BlockSize];
    QByteArray m_info;
    QByteArray m_calibration;
    QList<QByteArray> m_hostCommands;   // the last 64
    int m_blockWrites = 0;   // whole-block writes
    int m_wordWrites = 0;    // any other write into the block
    int m_calibrationWrites = 0;
    mutable QList<Failure> m_failures;
};
