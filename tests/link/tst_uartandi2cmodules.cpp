/*
 * Exercises the C-style serial and I2C modules without the board's hardware. The serial tests use
 * a missing node and a pseudo-terminal linked under the test's sysroot, where uart_create() finds
 * it by its plain /dev path. The I2C tests create a device on a missing node and then swap in a
 * FakeI2cBus, which logs the transfers and can be told to fail.
 */
#include "fakei2cbus.h"
#include "krtest.h"
#include "uart.h"
#include "user_i2c.h"

#include <QFile>
#include <QtTest>

#include <cstring>

#include <pty.h>
#include <termios.h>
#include <unistd.h>

// The plain serial and I2C modules.
class TestUartAndI2cModules : public QObject
{
    Q_OBJECT
private slots:
    void uartOnMissingDevice();
    void uartConfiguresRawAndCloses();
    void i2cWriteSendsRegisterThenData();
    void i2cReadIsTwoTransfers();
    void i2cFailuresAndNulls();
};

void TestUartAndI2cModules::uartOnMissingDevice()
{
    uart_t* u = uart_create("/dev/ttyS9", B115200);
    QVERIFY(u);
    // A missing device still gives a record, but one without descriptor or buffers, so callers
    // have to check fd and not just the pointer.
    QVERIFY(u->fd < 0);
    QVERIFY(!u->rxbuf);
    QVERIFY(uart_open(u) < 0);   // still missing: no descriptor, nothing retried
    uart_destroy(u);
    uart_destroy(nullptr);
}

void TestUartAndI2cModules::uartConfiguresRawAndCloses()
{
    int master = -1, slave = -1;
    // No terminal settings are passed, so the line starts with the system's defaults, and the raw
    // mode found below comes from uart_create().
    QVERIFY(::openpty(&master, &slave, nullptr, nullptr, nullptr) == 0);
    const QString node = krtest::sysroot() + QStringLiteral("/dev/ttyS5");
    QVERIFY(QFile::link(QString::fromLocal8Bit(::ptsname(master)), node));
    uart_t* u = uart_create("/dev/ttyS5", B1152000);
    QVERIFY(u);
    QCOMPARE(u->fd, -1);   // configured and closed again
    QCOMPARE(u->bufsize, int(UART_BUFFER_SIZE));
    QVERIFY(u->rxbuf && u->spare);
    struct termios tio;
    // Settings belong to the terminal and not to a descriptor, so the test's own slave end shows
    // what uart_create() set before it closed the line.
    QCOMPARE(::tcgetattr(slave, &tio), 0);
    QCOMPARE(tio.c_lflag & (ICANON | ECHO | ISIG), tcflag_t(0));
    QCOMPARE(tio.c_cflag & CSIZE, tcflag_t(CS8));
    QCOMPARE(int(tio.c_cc[VMIN]), 0);
    QCOMPARE(int(tio.c_cc[VTIME]), 0);
    QCOMPARE(::cfgetispeed(&tio), speed_t(B1152000));
    QVERIFY(uart_open(u) > 0);
    char c;
    QCOMPARE(int(::read(u->fd, &c, 1)), 0);   // returns at once when nothing is there
    uart_destroy(u);
    ::close(slave);
    ::close(master);
}

void TestUartAndI2cModules::i2cWriteSendsRegisterThenData()
{
    vradio_i2c_t* dev = ui2c_create("/dev/i2c-3", 0x72);
    QVERIFY(dev);
    QVERIFY(dev->fd < 0);   // no such node
    auto* fake = new FakeI2cBus;
    // The device's bus pointer takes the fake over, so the test does not delete it and uses it
    // only before ui2c_destroy().
    dev->bus.reset(fake);
    // A null buffer is accepted with length 0: the transfer then carries the register alone.
    QCOMPARE(ui2c_write(dev, 0x1234, nullptr, 0), 0);
    quint8 data[4] = {1, 2, 3, 4};
    QCOMPARE(ui2c_write(dev, 0xFFFE, data, 4), 0);
    const QList<FakeTransfer> log = fake->takeLog();
    QCOMPARE(log.size(), 2);
    QCOMPARE(log[0].reg, 0x1234);
    QCOMPARE(log[0].data, QByteArray());
    QCOMPARE(log[1].reg, 0xFFFE);
    QCOMPARE(log[1].data, QByteArray::fromHex("01020304"));
    QCOMPARE(log[1].address, quint16(0x72));
    ui2c_destroy(dev);
}

void TestUartAndI2cModules::i2cReadIsTwoTransfers()
{
    vradio_i2c_t* dev = ui2c_create("/dev/i2c-3", 0x72);
    auto* fake = new FakeI2cBus;
    dev->bus.reset(fake);
    fake->set(-1, QByteArray::fromHex("cafe"));   // a lone read carries no register
    quint8 out[2] = {0, 0};
    QCOMPARE(ui2c_read(dev, 0x2000, out, 2), 0);   // 0, not the byte count
    const QList<FakeTransfer> log = fake->takeLog();
    QCOMPARE(log.size(), 2);
    QCOMPARE(log[0].reg, 0x2000);
    // A readLen of -1 marks a write: the register goes out first, and the data comes back in a
    // transfer of its own.
    QCOMPARE(log[0].readLen, -1);
    QCOMPARE(log[1].readLen, 2);
    QCOMPARE(out[0], quint8(0xCA));
    ui2c_destroy(dev);
}

void TestUartAndI2cModules::i2cFailuresAndNulls()
{
    quint8 b[4] = {0, 0, 0, 0};
    QCOMPARE(ui2c_write(nullptr, 0, b, 4), -EINVAL);
    QCOMPARE(ui2c_read(nullptr, 0, b, 4), -EINVAL);
    vradio_i2c_t* dev = ui2c_create("/dev/i2c-3", 0x72);
    // The device is valid here, so it is the null buffer that gets refused.
    QCOMPARE(ui2c_read(dev, 0, nullptr, 4), -EINVAL);
    auto* fake = new FakeI2cBus;
    dev->bus.reset(fake);
    fake->failWrites = true;
    QCOMPARE(ui2c_write(dev, 0x10, b, 4), -EREMOTEIO);
    QCOMPARE(ui2c_read(dev, 0x10, b, 4), -EREMOTEIO);   // the address write failed
    // Writes work again, so the register gets through and the error now has to come from the
    // second transfer.
    fake->failWrites = false;
    fake->failReads = true;
    QCOMPARE(ui2c_read(dev, 0x10, b, 4), -EREMOTEIO);
    ui2c_destroy(dev);
    ui2c_destroy(nullptr);
}

KR_TEST_MAIN_CORE(TestUartAndI2cModules)
#include "tst_uartandi2cmodules.moc"
