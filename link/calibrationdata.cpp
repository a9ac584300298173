#include "calibrationdata.h"

#include "vcrc.h"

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
