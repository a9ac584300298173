/*
 * Reads and writes registers of an I2C slave through a bus object owned by the record. The logging
 * write wraps the quiet one, and a read starts with an empty logging write that sets the register
 * address. The transfer functions return 0 or a negative error, and refuse a record whose bus is
 * null.
 */
#include "user_i2c.h"

#include "vi2cbus.h"
#include "vpaths.h"

#include <QDebug>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

vradio_i2c_t* ui2c_create(const char* path, unsigned address)
{
    vradio_i2c_t* dev = new (std::nothrow) vradio_i2c_t;
    if (!dev) {
        qDebug("can't malloc vradio_i2c_t");
        return nullptr;
    }
    dev->path = path ? strdup(path) : nullptr;
    dev->address = address;
    int err = 0;
    dev->bus = I2cBus::open(path ? VPaths::map(QString::fromLocal8Bit(path)) : QString(), &err);
    dev->fd = err;
    if (err < 0)
        qDebug("can't open %s,%d", path ? path : "(null)", err);
    return dev;
}

namespace {

bool writeParamsValid(const vradio_i2c_t* dev, const unsigned char* data, unsigned len)
{
    // The register address takes two bytes of the message limit. Null data passes only with len 0,
    // the form ui2c_read uses.
    return dev && dev->bus && (len == 0 || data) && len <= unsigned(I2cBus::MaxMessageLen) - 2;
}

} // namespace

int ui2c_write_quiet(vradio_i2c_t* dev, unsigned reg, unsigned char* data, unsigned len)
{
    if (!writeParamsValid(dev, data, len))
        return -EINVAL;
    std::vector<uint8_t> buf;
    try {
        buf.resize(len + 2);
    } catch (const std::bad_alloc&) {
        return -ENOMEM;
    }
    // Register 0x1234 goes out as 0x12, 0x34; higher bits of reg are dropped.
    buf[0] = uint8_t(reg >> 8);
    buf[1] = uint8_t(reg);
    if (len > 0)
        std::memcpy(buf.data() + 2, data, len);
    I2cMessage msg;
    msg.flags = 0;
    msg.len = uint16_t(len + 2);
    msg.buf = buf.data();
    const int r = dev->bus->transfer(uint16_t(dev->address), &msg, 1);
    return r < 0 ? r : 0;
}

int ui2c_write(vradio_i2c_t* dev, unsigned reg, unsigned char* data, unsigned len)
{
    // Checked before the quiet call repeats it, so bad arguments get their own log line.
    if (!writeParamsValid(dev, data, len)) {
        qDebug("ui2c_write() invalid params");
        return -EINVAL;
    }
    const int r = ui2c_write_quiet(dev, reg, data, len);
    if (r == -ENOMEM) {
        qDebug("ui2c_write() out of memory");
    } else if (r < 0) {
        // A four-byte value is logged in host byte order, copied out because data may be
        // unaligned.
        if (len == 4) {
            quint32 word;
            std::memcpy(&word, data, 4);
            qDebug("ui2c_write() ioctrl error,%d,%08X", r, word);
        } else {
            qDebug("ui2c_write() ioctrl error,%d", r);
        }
    }
    return r;
}

int ui2c_read(vradio_i2c_t* dev, unsigned reg, unsigned char* data, unsigned len)
{
    if (!dev || !data || !dev->bus || len > unsigned(I2cBus::MaxMessageLen)) {
        qDebug("ui2c_read() invalid params");
        return -EINVAL;
    }
    // The slave must keep this address until the read below. On failure data stays untouched.
    int r = ui2c_write(dev, reg, nullptr, 0);
    if (r < 0) {
        qDebug("ui2c_read() write offset error,%d", r);
        return r;
    }
    I2cMessage msg;
    msg.flags = I2cBus::MsgRead;
    msg.len = uint16_t(len);
    msg.buf = data;
    r = dev->bus->transfer(uint16_t(dev->address), &msg, 1);
    if (r < 0) {
        qDebug("ui2c_read() ioctrl error,%d", r);
        return r;
    }
    return 0;
}

void ui2c_destroy(vradio_i2c_t* dev)
{
    if (!dev)
        return;
    std::free(dev->path);
    // The path came from strdup, hence free; delete also destroys the bus through its unique_ptr.
    delete dev;
}
