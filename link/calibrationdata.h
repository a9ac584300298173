#pragma once

#include <QtGlobal>

#include <cstddef>

// The factory calibration block: 204 little-endian 32-bit words, the same
// layout in memory, on the older board's I2C bus and under the CRC.
struct calibration_data_t
{
    enum : quint32 { Magic = 0xAA5555AA };
    enum : int { BandCount = 50, CrcWords = 203 };

    struct rx_t
    {
        qint32 rmagcmp;   // receive I/Q amplitude correction
        qint32 rphscmp;   // receive I/Q phase correction
    };
    struct tx_t
    {
        qint32 txiofs;    // transmit I-channel DC offset
        qint32 txqofs;    // transmit Q-channel DC offset
    };

    quint32 magic;
    quint32 bias_drive;
    quint32 bias_final;
    rx_t rx[BandCount];
    tx_t tx[BandCount];
    quint32 crc;          // over words 0..202

    // Magic, drive 500, final 650, every correction 0 and a zero CRC word.
    static calibration_data_t defaults();
    // The word-wise CRC-32 of words 0..202.
    quint32 computeCrc() const;
    void updateCrc() { crc = computeCrc(); }

    enum : int { Bytes = 816 };
    // The block from the bus's 816 little-endian bytes; false for any other
    // size (a short read is no block).
    static bool fromBytes(const quint8* bytes, size_t size, calibration_data_t* out);
    // The block as the bus carries it: 816 bytes.
    void toBytes(quint8* out) const;
};

static_assert(sizeof(calibration_data_t) == 816, "calibration block size");
static_assert(offsetof(calibration_data_t, bias_drive) == 4, "bias_drive offset");
static_assert(offsetof(calibration_data_t, bias_final) == 8, "bias_final offset");
static_assert(offsetof(calibration_data_t, rx) == 12, "rmagcmp[0] offset");
static_assert(offsetof(calibration_data_t, rx) + sizeof(calibration_data_t::rx_t::rmagcmp) == 16, "rphscmp[0] offset");
static_assert(offsetof(calibration_data_t, tx) == 412, "txiofs[0] offset");
static_assert(offsetof(calibration_data_t, tx) + sizeof(calibration_data_t::tx_t::txiofs) == 416, "txqofs[0] offset");
static_assert(offsetof(calibration_data_t, crc) == 812, "crc offset");
