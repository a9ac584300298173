/*
 * Finds the wide-band receiver on a serial port, initialises it and then exchanges AT commands
 * with it, all from one loop that occupies the worker thread until told to stop. m_state picks the
 * step of each pass: 0 tries ports, 1 runs the init sequence, 2 sends queued commands or a
 * keep-alive. Other threads reach the loop only through the stop flag and the mutex-guarded
 * command queue. Port errors are counted as they occur, and the loop acts on them between steps by
 * going back to the search.
 */
#include "vwbreceivercomm.h"

#include "vpaths.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSerialPortInfo>
#include <QThread>

namespace {

const int kExchangeTimeoutMs = 500;
// Retries come on top of the first try, so a command goes out up to four times.
const int kExchangeRetries = 3;
const int kInitRetryMax = 10;
// Counted in idle passes of about 10 ms each, which makes a keep-alive roughly once a second.
const int kKeepAliveModulus = 100;

struct InitCommand
{
    const char* command;
    const char* logged;
};

// Sent in this order, and from the top again after any failure.
const InitCommand kInitSequence[] = {
    { "AT+INIT\r\n", "[OK] Init WB Receiver" },
    { "AT+LNAGAIN=15\r\n", "[OK] Set LNA Gain = 15dB" },
    { "AT+VGAGAIN=0\r\n", "[OK] Set VGA Gain = 0dB" },
    { "AT+MIXERGAIN=0\r\n", "[OK] Set MIXER Gain = 0dB" },
    { "AT+LNAAGCENA=1\r\n", "[OK] Set LNA AGC = Enable" },
    { "AT+MIXERAGCENA=1\r\n", "[OK] Set MIXER AGC = Enable" },
    { "AT+FREQ=97100000\r\n", "[OK] Set Frequency = 97100000Hz" },
    { "AT+BYPASS=1\r\n", "[OK] Set Bypass = 1" },
};

} // namespace

VWBReceiverComm::VWBReceiverComm(QObject* parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("WB Receiver Communication Worker"));
}

VWBReceiverComm::~VWBReceiverComm()
{
    closePort();
}

// Both branches return full paths, which searchStep filters and opens as they are. QDir::System is
// needed in the rooted case because Qt lists device nodes under it.
QStringList VWBReceiverComm::systemPorts()
{
    QStringList ports;
    if (VPaths::isRooted()) {
        const QDir dev(VPaths::map(QStringLiteral("/dev")));
        const QStringList names = dev.entryList({ QStringLiteral("tty*") }, QDir::System | QDir::Files, QDir::Name);
        for (const QString& n : names)
            ports << dev.filePath(n);
        return ports;
    }
    const auto infos = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& i : infos)
        ports << i.systemLocation();
    return ports;
}

// Sleeps in short slices and looks at m_stop between them, so a long wait does not hold up the
// shutdown.
void VWBReceiverComm::pause(int ms)
{
    QElapsedTimer t;
    t.start();
    while (!m_stop.load() && t.elapsed() < ms)
        QThread::msleep(qMin<qint64>(10, ms - t.elapsed() + 1));
}

// Runs as a slot in the worker's thread and does not return to the event loop before stop(). Slots
// queued to this object therefore wait until then, which is why posting and stopping are plain
// calls.
void VWBReceiverComm::start()
{
    qDebug() << "[DEBUG]" << this << "created, ID" << QThread::currentThreadId();
    while (!m_stop.load()) {
        bool retryPause = false;
        switch (m_state) {
        case 0:
            searchStep();
            break;
        case 1:
            retryPause = !initStep();
            break;
        default:
            onlineStep();
            break;
        }
        // The state is still 1 here, so the next pass repeats the whole init sequence on the same
        // port.
        if (retryPause) {
            pause(1000);
            continue;
        }
        // commError only raises the flag, as it can run inside a call on the port; the port object
        // is deleted later, when searchStep takes its next candidate. The signal makes VWBReceiver
        // forget its last frequency.
        if (m_portError) {
            qDebug() << "[DEBUG] SerialPort Disappeared";
            m_portError = false;
            m_ioErrors = 0;
            m_state = 0;
            emit receiverStateChanged(ReceiverOffLine);
        }
        pause(10);
    }
    // Closed here, in the thread that created the port.
    closePort();
    qDebug() << "[DEBUG]" << this << "exited, ID" << QThread::currentThreadId();
}

// Called directly from the owner's thread, which then quits and joins this one.
void VWBReceiverComm::stop()
{
    m_stop.store(true);
}

// Commands posted before the receiver is online stay queued until it is. The text is sent
// unchanged, so it must bring its own line ending, as the init commands do.
void VWBReceiverComm::postAtCommand(const QString& cmd)
{
    QMutexLocker lock(&m_commandMutex);
    m_commands.append(cmd);
}

void VWBReceiverComm::closePort()
{
    if (!m_port)
        return;
    m_port->clear(QSerialPort::AllDirections);
    m_port->close();
    disconnect(m_port, &QSerialPort::errorOccurred, this, &VWBReceiverComm::commError);
    delete m_port;
    m_port = nullptr;
}

// One call either gathers candidates or tries one of them. Candidates left over are kept for when
// the current port fails; the system is asked again only once the list is empty.
void VWBReceiverComm::searchStep()
{
    if (m_candidates.isEmpty()) {
        const QStringList ports = systemPorts();
        for (const QString& p : ports) {
            if (m_stop.load())
                return;
            if (p.contains(QLatin1String("ttyACM"))) {
                qDebug() << "[DEBUG] Found valid port" << p;
                m_candidates << p;
            }
            pause(500);
        }
        return;
    }

    closePort();
    const QString name = m_candidates.takeFirst();
    m_port = new QSerialPort(name);
    if (m_port->open(QIODevice::ReadWrite)) {
        m_port->setBaudRate(QSerialPort::Baud115200, QSerialPort::AllDirections);
        m_port->setDataBits(QSerialPort::Data8);
        m_port->setParity(QSerialPort::NoParity);
        m_port->setStopBits(QSerialPort::OneStop);
        m_port->setFlowControl(QSerialPort::NoFlowControl);
        m_port->clear(QSerialPort::AllDirections);
        // Connected only after the port is open and set up, so errors raised by opening it are not
        // counted.
        connect(m_port, &QSerialPort::errorOccurred, this, &VWBReceiverComm::commError);
        m_portError = false;
        m_ioErrors = 0;
        m_state = 1;
    } else {
        qDebug() << "[ERR] Open SerialPort" << name << m_port->errorString();
        pause(1000);
    }
}

// False means only "wait and try again"; true is returned both on success and on giving up, and
// m_state tells which. Failures add up over calls whichever command failed: the first nine return
// false, the tenth goes back to the search.
bool VWBReceiverComm::initStep()
{
    for (const InitCommand& c : kInitSequence) {
        if (!writeAtCommand(m_port, QString::fromLatin1(c.command), kExchangeTimeoutMs, kExchangeRetries)) {
            ++m_initRetries;
            if (m_initRetries < kInitRetryMax) {
                qDebug() << "[ERR] Init WB Receiver, wait 1s and retry" << m_initRetries;
                return false;
            }
            m_initRetries = 0;
            qDebug() << "[ERR] Init WB Receiver, exceeded the maxiumun retry times, try another port";
            m_state = 0;
            return true;
        }
        qDebug() << c.logged;
        pause(100);
    }
    m_initRetries = 0;
    m_timeoutErrors = 0;
    m_state = 2;
    emit receiverStateChanged(ReceiverOnLine);
    return true;
}

void VWBReceiverComm::onlineStep()
{
    // Held through the whole exchange, so a command posted meanwhile waits for it to end.
    QMutexLocker lock(&m_commandMutex);
    if (!m_commands.isEmpty()) {
        const QString cmd = m_commands.first();
        qDebug() << "[DEBUG] Parse AT Command" << cmd;
        m_keepAlive = 0;
        writeAtCommand(m_port, cmd, kExchangeTimeoutMs, kExchangeRetries);
        // Removed whether or not it was answered; writeAtCommand has already done the retries.
        m_commands.removeFirst();
        return;
    }
    // The counter runs from 0 to 99 and the wrap to 0 sends the keep-alive. A queued command
    // resets it, so the next one is a full 100 idle passes away.
    m_keepAlive = quint16((m_keepAlive + 1) % kKeepAliveModulus);
    if (m_keepAlive == 0)
        writeAtCommand(m_port, QStringLiteral("AT+AYT\r\n"), kExchangeTimeoutMs, kExchangeRetries);
}

// Blocks for up to two time-outs per attempt, one for writing and one for the reply. Since the
// same bytes are sent again after a missing OK, the module can receive a command more than once.
bool VWBReceiverComm::writeAtCommand(QSerialPort* port, const QString& cmd, int timeoutMs, int retries)
{
    if (!port || !port->isOpen())
        return false;
    const QByteArray out = cmd.toLatin1();
    for (int attempt = 0; attempt <= retries; ++attempt) {
        port->write(out);
        port->waitForBytesWritten(timeoutMs);
        // A quick module's reply may already have come in while the command
        // went out; waiting for more would only wait out the time-out.
        if (port->bytesAvailable() == 0)
            port->waitForReadyRead(timeoutMs);
        QByteArray in = port->readAll();
        // Only what precedes the first NUL byte counts as the reply.
        const int nul = in.indexOf('\0');
        if (nul >= 0)
            in.truncate(nul);
        if (in.contains("OK"))
            return true;
    }
    qDebug() << "[ERR] Write AT Command" << "\n" << cmd;
    return false;
}

void VWBReceiverComm::commError(QSerialPort::SerialPortError error)
{
    switch (error) {
    case QSerialPort::WriteError:
    case QSerialPort::ReadError:
    case QSerialPort::ResourceError:
        qDebug() << "[ERR] SerialPortError" << error;
        // Wraps to 0 on the PortErrorCountMax-th error, which raises the flag. Errors add up while
        // the port is in use; a good exchange in between does not clear them.
        m_ioErrors = quint8((m_ioErrors + 1) % PortErrorCountMax);
        if (m_ioErrors == 0)
            m_portError = true;
        break;
    case QSerialPort::TimeoutError:
        m_timeoutErrors = quint8((m_timeoutErrors + 1) % PortErrorCountMax);
        if (m_timeoutErrors == 0) {
            m_portError = true;
            qDebug() << "[DEBUG] Timeout Counter exceeded the maxiumun retry times";
        }
        break;
    default:
        break;
    }
}
