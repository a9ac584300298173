#pragma once

#include "basecommtypes.h"
#include "simboard.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The baseband board's I2C registers: the work image it is sent, its
// information and calibration blocks, the ready byte, the decoder's text and
// speed, the calibration write and the host-command register.
//
// The simulator decodes the work image with its own field list (kept apart
// from the link's, so the two check each other).
class SimRegisterMap : public SimRegisterFile
{
public:
    SimRegisterMap();

    // A write message: register, then data. Returns 0 or a negative errno.
    int write(quint16 reg, const quint8* data, int len) override;
    // A read of len bytes from reg. Returns 0 or a negative errno.
    int read(quint16 reg, quint8* out, int len) const override;
    // The work image and the calibration write as received.
    bool readBack(quint16 reg, quint8* out, int len) const override;

    const basecommiic_pack& workImage() const { return m_image; }
    quint32 word(int offset) const;

    // Decoded fields of the work image ("vfoa:freq", "vfoa:mode", "vi", ...).
    bool field(const QString& name, qint64* value) const override;
    QStringList fieldNames() const override;
    QStringList hostCommandLog() const override;
    QString writeCounts() const override;

    // Derived state the report shows.
    bool txRequested() const override; // "swrt", "mtx", "iptt"/"civptt", "caltx"
    quint32 activeFreq() const;
    int activeMode() const;
    int spanHz() const;                // by "fftdec", narrowed by the CW zoom in CW modes
    int passbandLow() const;
    int passbandHigh() const;
    int txPowerTenths() const;

    quint8 ready = 1;
    QByteArray decoderText;            // up to 64 bytes
    float cwSpeed = 0.0f;
    basecomm_slave_info_pack info{};
    TRX_CALIBRATE calibration{};
    int calibrationWrites = 0;
    int imageWrites = 0;               // whole-image writes
    int wordWrites = 0;                // single-word writes
    QList<quint16> hostCommands;       // in arrival order (the last 64)
    std::function<void(quint16)> onHostCommand;

private:
    basecommiic_pack m_image{};
};
