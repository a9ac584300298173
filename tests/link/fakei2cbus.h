#pragma once

// An I2C bus in memory: records every transfer and answers reads from a
// register table, with switchable failures. Thread-safe.

#include "vi2cbus.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>

#include <atomic>
#include <cerrno>
#include <cstring>

struct FakeTransfer
{
    quint16 address = 0;
    int reg = -1;              // register of the first (write) message
    QByteArray data;           // write data after the register bytes
    int readLen = -1;          // length of a read message, -1 for none
};

class FakeI2cBus : public I2cBus
{
public:
    int transfer(uint16_t address, I2cMessage* msgs, int count) override
    {
        QMutexLocker lock(&m_mutex);
        FakeTransfer t;
        t.address = address;
        for (int i = 0; i < count; ++i) {
            if (msgs[i].flags & MsgRead) {
                t.readLen = msgs[i].len;
            } else if (msgs[i].len >= 2) {
                t.reg = (msgs[i].buf[0] << 8) | msgs[i].buf[1];
                t.data = QByteArray(reinterpret_cast<const char*>(msgs[i].buf + 2), msgs[i].len - 2);
            }
        }
        m_log.append(t);
        const bool isRead = t.readLen >= 0;
        if (isRead && (failReads || failRegs.contains(t.reg)))
            return -EREMOTEIO;
        if (!isRead && (failWrites || failRegs.contains(t.reg)))
            return -EREMOTEIO;
        if (isRead) {
            for (int i = 0; i < count; ++i) {
                if (!(msgs[i].flags & MsgRead))
                    continue;
                const QByteArray src = regs.value(t.reg);
                std::memset(msgs[i].buf, 0, msgs[i].len);
                std::memcpy(msgs[i].buf, src.constData(), size_t(qMin<int>(src.size(), msgs[i].len)));
            }
        }
        return count;
    }
    bool isOpen() const override { return true; }
    QString path() const override { return QStringLiteral("fake"); }

    QList<FakeTransfer> takeLog()
    {
        QMutexLocker lock(&m_mutex);
        QList<FakeTransfer> l = m_log;
        m_log.clear();
        return l;
    }
    void set(int reg, const QByteArray& bytes)
    {
        QMutexLocker lock(&m_mutex);
        regs[reg] = bytes;
    }

    // The registers whose transfers fail, changed while a worker runs.
    void setFailRegs(const QList<int>& failing)
    {
        QMutexLocker lock(&m_mutex);
        failRegs = failing;
    }

    // Plain flags, set by the test before the worker runs or under its own
    // synchronisation (the worker only reads them inside transfer()).
    std::atomic<bool> failReads{false};
    std::atomic<bool> failWrites{false};
    QList<int> failRegs;

private:
    QMutex m_mutex;
    QMap<int, QByteArray> regs;
    QList<FakeTransfer> m_log;
};
