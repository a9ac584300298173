/*
 * Fills in a default calibration block, computes its CRC and converts it between host words and
 * the bus's little-endian bytes.
 */
#include "calibrationdata.h"

#include "vcrc.h"

#include <QtEndian>

#include <cstring>

calibration_data_t calibration_data_t::defaults()
{
    calibration_data_t d;
    std::memset(&d, 0, sizeof d);
    d.magic = Magic;
    d.bias_drive = 500;
    d.bias_final = 650;
    return d;
}

quint32 calibration_data_t::computeCrc() const
{
    // Byte-wise form: the words are little-endian whatever the host.
    return vcrc::calCRC32_STM32(reinterpret_cast<const uchar*>(this), CrcWords * 4);
}

bool calibration_data_t::fromBytes(const quint8* bytes, size_t size, calibration_data_t* out)
{
    // Rejected before anything is written, so a false return leaves *out as it was; true vouches
    // for the size only, not magic or crc.
    if (!bytes || !out || size != size_t(Bytes))
        return false;
    quint32 words[Bytes / 4];
    for (int i = 0; i < Bytes / 4; ++i)
        words[i] = qFromLittleEndian<quint32>(bytes + 4 * i);
    std::memcpy(out, words, sizeof words);
    return true;
}

void calibration_data_t::toBytes(quint8* out) const
{
    // Copied through a word array, so `out` needs no alignment.
    quint32 words[Bytes / 4];
    std::memcpy(words, this, sizeof words);
    for (int i = 0; i < Bytes / 4; ++i)
        qToLittleEndian<quint32>(words[i], out + 4 * i);
}
