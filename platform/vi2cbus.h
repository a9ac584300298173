#pragma once

#include <QByteArray>
#include <QMutex>
#include <QString>

#include <cstdint>
#include <memory>

// One message of an I2C transfer set, as the kernel's i2c-dev carries it.
struct I2cMessage
{
    uint16_t flags = 0;       // I2cBus::MsgRead for a read, 0 for a write
    uint16_t len = 0;         // bytes to write, or bytes to read into buf
    uint8_t* buf = nullptr;   // write data, or room for len read bytes
};

// The I2C bus the parameter link talks to the baseband board over.
//
// One transfer() is one set of messages to one slave address, carried out as
// one bus transaction (what one I2C_RDWR ioctl carries). The result is the
// number of messages carried out, or a negative errno. Implementations are
// safe to call from several threads at once.
//
// open() chooses the implementation by the node: a Unix socket is the
// baseband simulator (see I2cSocketBus), anything else is an i2c-dev node.
class I2cBus
{
public:
    enum : uint16_t { MsgRead = 0x0001 };   // same value as the kernel's I2C_M_RD
    // The largest transfer set and message the link ever needs; the socket
    // protocol refuses anything beyond (the kernel's own limit is 42 messages).
    enum : int { MaxMessages = 42, MaxMessageLen = 8192 };

    virtual ~I2cBus() = default;
    virtual int transfer(uint16_t address, I2cMessage* msgs, int count) = 0;
    virtual bool isOpen() const = 0;
    virtual QString path() const = 0;

    // Opens the node at `path` (already mapped by the caller). On failure the
    // result is still a bus, whose transfers fail; *error receives -errno.
    static std::unique_ptr<I2cBus> open(const QString& path, int* error = nullptr);
};

// i2c-dev node driven by ioctl(I2C_RDWR).
class I2cDevBus : public I2cBus
{
public:
    explicit I2cDevBus(const QString& path);
    ~I2cDevBus() override;
    int transfer(uint16_t address, I2cMessage* msgs, int count) override;
    bool isOpen() const override { return m_fd >= 0; }
    QString path() const override { return m_path; }
    int openError() const { return m_openError; }

private:
    QString m_path;
    int m_fd = -1;
    int m_openError = 0;
};

// The baseband simulator's bus: a Unix SOCK_SEQPACKET socket, one request
// packet per transfer set and one reply packet. All integers little-endian.
//   request: u16 address, u16 count, then per message: u16 flags, u16 len,
//            and for a write message its len data bytes
//   reply:   i32 result (messages done, or -errno), then on success the read
//            data of every read message, in message order
// After any socket error the connection is dropped and the next transfer
// connects again, so a restarted simulator is picked up.
class I2cSocketBus : public I2cBus
{
public:
    explicit I2cSocketBus(const QString& path);
    ~I2cSocketBus() override;
    int transfer(uint16_t address, I2cMessage* msgs, int count) override;
    bool isOpen() const override;
    QString path() const override { return m_path; }
    int connectError() const;

    // Builds and parses the packets; shared with the simulator and tests.
    static QByteArray encodeRequest(uint16_t address, const I2cMessage* msgs, int count);
    // Copies the read data of `reply` into the read messages. Returns the
    // result word, or -EPROTO when the reply is short, long or malformed.
    static int decodeReply(const QByteArray& reply, I2cMessage* msgs, int count);

private:
    int connectLocked();
    void dropLocked();

    QString m_path;
    mutable QMutex m_mutex;
    int m_fd = -1;
    int m_lastError = 0;
};
