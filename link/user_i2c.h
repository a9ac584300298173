#pragma once

#include <memory>

class I2cBus;

// An I2C slave on the bus with 16-bit register addresses (high byte first).
// Created only by ui2c_create, freed only by ui2c_destroy.
struct vradio_i2c_t
{
    char* path = nullptr;     // the system path as given
    int fd = -1;              // 0 when the bus opened, else the negative error
    unsigned address = 0;     // 7-bit slave address
    std::unique_ptr<I2cBus> bus;
};

// Opens the bus node (mapped beneath the sysroot). A failed open still
// returns the record, whose transfers then fail.
vradio_i2c_t* ui2c_create(const char* path, unsigned address);
// One write message: the two register bytes, then len data bytes. 0 on success.
int ui2c_write(vradio_i2c_t* dev, unsigned reg, unsigned char* data, unsigned len);
// The same without a log line per failure, for callers that log failures
// their own way (a writer retrying every few milliseconds).
int ui2c_write_quiet(vradio_i2c_t* dev, unsigned reg, unsigned char* data, unsigned len);
// The register address alone, then a separate read of len bytes. 0 on success.
int ui2c_read(vradio_i2c_t* dev, unsigned reg, unsigned char* data, unsigned len);
void ui2c_destroy(vradio_i2c_t* dev);
