#include "civdevice.h"

#include "civtty.h"
#include "uart.h"
#include "vlogcategories.h"
#include "vparamadmin.h"
#include "vlocker.h"

#include <QDebug>
#include <QThread>

#include <termios.h>
#include <unistd.h>

namespace {

const QString kBluetoothPath = QStringLiteral("/dev/rfcomm0");

const char* portName(CivDevice::Port port)
{
    return port == CivDevice::BluetoothPort ? "bluetooth" : "serial";
}

} // namespace

CivDevice::CivDevice(QObject* parent) : CivDevice(CivProfile(), parent) {}

CivDevice::CivDevice(const CivProfile& profile, QObject* parent)
    : QObject(parent),
      m_profile(profile),
      m_serial("civ serial port", logCivDevice,
               {[this] { return civtty_open(m_openPath, m_openSpeed); },
                [this](int fd) {
                    ::close(fd);
                    m_ports[SerialPort].echoCut = false;
                }},
               Timings().serialRetryPasses)
{
    // The signals carry int32_t by name; queued delivery to the main window
    // needs the name known to the meta-type system.
    static const int int32Type = qRegisterMetaType<int32_t>("int32_t");
    Q_UNUSED(int32Type);
    m_reply.reserve(FrameLimit + 8);
    // One read of the radio's serial module.
    m_serialReadBuffer.resize(qMax(1, m_profile.serialReadSize));
    for (PortParser& p : m_ports) {
        p.rxBuffer.reserve(RxBufferLimit + qMax(int(UART_BUFFER_SIZE), m_profile.serialReadSize));
        p.frame.reserve(FrameLimit);
    }
    m_clock.start();
}

CivDevice::~CivDevice()
{
    m_transmitGrant.release();
    if (m_btFd >= 0)
        ::close(m_btFd);
}

void CivDevice::setParams(VParamAdmin* store, QString path, int32_t speed)
{
    vnnamespace::VLocker<QMutex> lock(&m_setupMutex);
    m_store = store;
    m_path = path;
    m_speed = speed;
}

int CivDevice::serialReadSize() const
{
    return int(m_serialReadBuffer.size());
}

CivDevice::Timings CivDevice::timings() const
{
    vnnamespace::VLocker<QMutex> lock(&m_setupMutex);
    return m_setTimings;
}

void CivDevice::setTimings(const Timings& timings)
{
    vnnamespace::VLocker<QMutex> lock(&m_setupMutex);
    m_setTimings = timings;
    m_setTimings.passMs = qMax(0, m_setTimings.passMs);
    m_setTimings.passesPerParse = qMax(1, m_setTimings.passesPerParse);
    m_setTimings.silenceParses = qMax(1, m_setTimings.silenceParses);
    m_setTimings.btEmptyReads = qMax(1, m_setTimings.btEmptyReads);
    m_setTimings.btRetryPasses = qMax(1, m_setTimings.btRetryPasses);
    m_setTimings.serialRetryPasses = qMax(1, m_setTimings.serialRetryPasses);
    // A running loop takes them at its next pass; until it runs they are
    // the set-up (and the parser's under processInput).
    if (m_loopRunning)
        m_timingsChanged.store(true);
    else
        m_timings = m_setTimings;
}

void CivDevice::takeNewTimings()
{
    if (!m_timingsChanged.exchange(false))
        return;
    vnnamespace::VLocker<QMutex> lock(&m_setupMutex);
    m_timings = m_setTimings;
    m_serial.setRetryPasses(m_timings.serialRetryPasses);
}

void CivDevice::start()
{
    qDebug() << this << QThread::currentThreadId() << "started";

    {
        // Orders this thread after the set-up made in the owner's thread.
        vnnamespace::VLocker<QMutex> lock(&m_setupMutex);
        m_openPath = m_path;
        m_openSpeed = m_speed;
        m_timings = m_setTimings;
        m_loopRunning = true;
        m_serial.setRetryPasses(m_timings.serialRetryPasses);
    }
    // The only descriptor of the port: raw and non-blocking, so a quiet line
    // never holds the loop. A failed open is tried again a period later.
    if (!m_openPath.isEmpty() && !m_serial.isOpen())
        m_serial.open();
    qDebug() << "comm thread created. fd =" << m_serial.fd();

    int emptyReads = 0;
    int openCounter = 0;
    while (!m_stop.load()) {
        takeNewTimings();
        if (!m_openPath.isEmpty())
            pollSerial();
        pollBluetooth(emptyReads, openCounter);

        m_passCounter = (m_passCounter + 1) % m_timings.passesPerParse;
        if (m_passCounter == 0)
            slot_rxPhase();
        if (m_timings.passMs > 0)
            QThread::msleep(ulong(m_timings.passMs));
    }
    {
        vnnamespace::VLocker<QMutex> lock(&m_setupMutex);
        m_loopRunning = false;
    }
    qDebug() << this << "thread exited";
}

void CivDevice::pollSerial()
{
    const ssize_t n = m_serial.read(m_serialReadBuffer.data(), size_t(m_serialReadBuffer.size()));
    if (n > 0)
        receive(SerialPort, m_serialReadBuffer.constData(), int(n));
}

void CivDevice::stop()
{
    m_stop.store(true);
}

void CivDevice::receive(Port port, const char* data, int size)
{
    m_idle = 0;
    m_ports[port].idle = 0;
    if (m_profile.echo)
        echo(port, data, size);
    appendReceived(port, data, size);
}

void CivDevice::echo(Port port, const char* data, int size)
{
    if (m_echoTap)
        m_echoTap->append(data, size);
    const int fd = port == BluetoothPort ? m_btFd : m_serial.fd();
    if (fd < 0)
        return;
    // Never waits for the line: what it does not take now is dropped, and
    // the request is answered all the same.
    const int written = civtty_write(fd, data, size);
    PortParser& p = m_ports[port];
    if (written == size) {
        p.echoCut = false;
    } else if (!p.echoCut) {
        p.echoCut = true;
        qCDebug(logCivDevice(), "civ echo on the %s port cut short: %d of %d bytes written, the rest dropped",
                portName(port), written, size);
    }
}

void CivDevice::appendReceived(Port port, const char* data, int size)
{
    QByteArray& rx = m_ports[port].rxBuffer;
    rx.append(data, size);
    if (rx.size() > RxBufferLimit) {
        qCDebug(logCivDevice(), "civ rxbuffer full!");
        rx.clear();
    }
}

QByteArray CivDevice::processInput(const QByteArray& bytes, Port port, QByteArray* echoed)
{
    QByteArray replies;
    m_replyTap = &replies;
    m_echoTap = echoed;
    // No bytes is a silent pass: it must not count as traffic.
    if (!bytes.isEmpty())
        receive(port, bytes.constData(), bytes.size());
    slot_rxPhase();
    m_replyTap = nullptr;
    m_echoTap = nullptr;
    return replies;
}

void CivDevice::pollBluetooth(int& emptyReads, int& openCounter)
{
    if (m_btFd >= 0) {
        const ssize_t n = ::read(m_btFd, m_btReadBuffer, BtReadSize);
        if (n > 0) {
            emptyReads = 0;
            receive(BluetoothPort, m_btReadBuffer, int(n));
        } else {
            // A vanished link returns errors, which count as silence too.
            emptyReads = (emptyReads + 1) % m_timings.btEmptyReads;
            if (emptyReads == 0) {
                ::close(m_btFd);
                m_btFd = -1;
            }
        }
    }
    if (m_btFd < 0) {
        if (openCounter == 0) {
            bool attrFailed = false;
            m_btFd = civtty_open(kBluetoothPath, B19200, &attrFailed);
            if (attrFailed)
                qDebug("error in uart parameters");
        }
        openCounter = (openCounter + 1) % m_timings.btRetryPasses;
    }
}

void CivDevice::slot_rxPhase()
{
    parsePort(SerialPort);
    parsePort(BluetoothPort);
    idleStep();
}

void CivDevice::parsePort(Port port)
{
    PortParser& p = m_ports[port];
    const QByteArray input = p.rxBuffer;
    p.rxBuffer.clear();
    for (const char ch : input) {
        const uint8_t b = uint8_t(ch);
        switch (p.state) {
        case 0:
            if (b == 0xFE)
                p.state = 1;
            break;
        case 1:
            // Anything between the two preamble bytes is skipped.
            if (b == 0xFE)
                p.state = 2;
            break;
        default:
            if (b == 0xFD) {
                p.state = 0;
                dispatch(port, p.frame);
                p.frame.clear();
            } else {
                p.frame.append(char(b));
                if (p.frame.size() >= FrameLimit) {
                    // Never closed: drop it and wait for the next preamble.
                    if (logBadFrame(port))
                        qCDebug(logCivDevice(), "civ frame too long, dropped, length = %d", int(p.frame.size()));
                    p.frame.clear();
                    p.state = 0;
                }
            }
            break;
        }
    }
    const int unlogged = p.badFrames.takeCount(m_clock.elapsed());
    if (unlogged > 0)
        qCDebug(logCivDevice(), "[ERR] %d more bad CI-V frames on the %s port", unlogged, portName(port));
}

bool CivDevice::logBadFrame(Port port)
{
    return m_ports[port].badFrames.badFrame(m_clock.elapsed());
}

void CivDevice::dispatch(Port port, const QByteArray& frame)
{
    PortParser& p = m_ports[port];
    const int n = frame.size();
    if (n <= 2) {
        const uint8_t first = n > 0 ? uint8_t(frame.at(0)) : 0;
        if (m_profile.logShortFrames && logBadFrame(port))
            qDebug("[ERR] Wrong CI-V packet, %02X, length = %d", first, n);
        // Without a source address the reply goes to the port's last
        // controller.
        const uint8_t destination = n == 2 ? uint8_t(frame.at(1)) : p.controller;
        sendReply(destination, QByteArray(1, char(ReplyNg)), port);
        return;
    }
    p.controller = uint8_t(frame.at(1));
    m_framePort = port;
    QByteArray body = handleCommand(frame);
    if (body.isEmpty()) {
        if (logBadFrame(port))
            qCDebug(logCivDevice()).noquote()
                << QString::asprintf("INFO: Unsupport packet, frame size = %d, packet =", n) + packetDump(frame);
        // A controller waits for an answer to every frame: NG tells it at
        // once that this radio cannot do it, instead of a time-out.
        body = QByteArray(1, char(ReplyNg));
    }
    // An NG, whoever refused the frame, answers the port the frame came from:
    // the other port's controller would take it for the answer to its own
    // request. Every other reply goes to both, as on a shared bus.
    const bool refused = body.size() == 1 && uint8_t(body.at(0)) == ReplyNg;
    sendReply(p.controller, body, refused ? int(port) : -1);
}

void CivDevice::sendReply(uint8_t destination, const QByteArray& body, int onlyTo)
{
    m_reply.clear();
    m_reply.append(char(0xFE));
    m_reply.append(char(0xFE));
    m_reply.append(char(destination));
    m_reply.append(char(RadioAddress));
    m_reply.append(body);
    m_reply.append(char(0xFD));
    if (m_replyTap)
        m_replyTap->append(m_reply);
    if (onlyTo < 0 || onlyTo == SerialPort)
        civtty_write(m_serial.fd(), m_reply.constData(), m_reply.size());
    if (m_btFd >= 0 && (onlyTo < 0 || onlyTo == BluetoothPort))
        civtty_write(m_btFd, m_reply.constData(), m_reply.size());
}

void CivDevice::idleStep()
{
    const int silence = m_timings.silenceParses;
    bool release = false;
    // A grant taken back has un-keyed where it was taken: the requests it
    // covered are over.
    if (m_transmitRequests != 0 && !m_transmitGrant.held()) {
        m_transmitRequests = 0;
        m_transmitGrant.release();
    }
    // A controller that asked to transmit and went away must not stay keyed
    // because a controller on the other port keeps polling.
    for (int port = 0; port < PortCount; ++port) {
        int& idle = m_ports[port].idle;
        if (idle < silence)
            ++idle;
        if (idle != silence)
            continue;
        idle = silence + 1;
        const unsigned bit = 1u << port;
        if (m_transmitRequests & bit) {
            m_transmitRequests &= ~bit;
            qCDebug(logCivDevice(), "civ timeout on the %s port: its transmit request ended",
                    portName(Port(port)));
            // Another port's request still standing keeps the transmitter.
            release = m_transmitRequests == 0;
        }
    }
    if (m_idle < silence)
        ++m_idle;
    if (m_idle == silence) {
        qDebug("civ timeout.");
        m_idle = silence + 1;
        if (m_btFd >= 0 && m_streaming) {
            civtty_flush(m_btFd);
            qDebug("flush rfcomm I/O buffer.");
        }
        m_streaming = false;
        // Only a request CAT made and still holds is ended: the transmitter
        // may be keyed by the operator's own PTT, which CAT's silence must
        // not cut.
        if (m_transmitRequests != 0)
            release = true;
        m_transmitRequests = 0;
    }
    // Once, whether one port's silence or both ended the request.
    if (release) {
        emit sig_setTrxStatus(0);
        m_transmitGrant.release();
    }
    sendScopeFrame();
}

void CivDevice::sendScopeFrame()
{
    m_scopeToggle ^= 1;
    if (m_scopeToggle == 1)
        return;
    if (!m_scopeLine.take(m_takenLine))
        return;
    QByteArray frame;
    frame.reserve(4 + 492 + 1);
    frame.append(char(0xFE));
    frame.append(char(0xFE));
    // The stream goes to the Bluetooth port only: to its controller.
    frame.append(char(m_ports[BluetoothPort].controller));
    frame.append(char(RadioAddress));
    loadScopeData(frame);
    frame.append(char(0xFD));
    // Only a streaming Bluetooth controller gets it; otherwise the line is
    // simply used up.
    if (m_btFd >= 0 && m_streaming)
        civtty_write(m_btFd, frame.constData(), frame.size());
}

void CivDevice::loadScopeData(QByteArray& out)
{
    static const char fixedHead[] = {0x27, 0x00, 0x00, 0x01, 0x01, 0x00};
    static const char fixedSpan[] = {0x00, 0x00, 0x50, 0x02, 0x00, 0x00};
    out.append(fixedHead, int(sizeof fixedHead));
    const uint64_t f = m_store ? m_store->vfoFront(QStringLiteral("freq")).value.toULongLong() : 0;
    out.append(frequencyField(f));
    out.append(fixedSpan, int(sizeof fixedSpan));
    out.append(reinterpret_cast<const char*>(m_takenLine), CivScopeLine::Points);
}

void CivDevice::slot_scopeDataReceiver(const QVector<float>& scopeData)
{
    m_scopeLine.offer(scopeData);
}
