/*
 * Answers a client's datagrams from one UDP socket. dataReceived empties the socket and hands each
 * datagram to processDatagram, which notes the sender as the current client, tells requests apart
 * by their size and sends any answer through writeToClient. init must come first, as it creates
 * the socket and the identifier that the answers carry. Besides the addresses, only the client's
 * identifier from its last discovery packet is remembered between datagrams.
 */
#include "vradioudp.h"

#include "vudppacket.h"

#include <QDebug>
#include <QNetworkInterface>
#include <QStringList>
#include <QUdpSocket>

using namespace vudppacket;

namespace {

// The radio's address as the protocol's identifier sees it; only its low
// 16 bits matter.
const char* const RadioAddress = "192.168.10.1";

constexpr int OffTokenRequestId = 32;
constexpr int OffLoginToken = 28;
constexpr int OffUserName = 64;
constexpr int OffPassword = 80;
constexpr int OffHostName = 96;
constexpr int NameFieldSize = 16;

// A 16-byte text field up to its first NUL, anything unprintable escaped,
// so that a client cannot write control characters into the log.
QString fieldText(const QByteArray& datagram, int offset)
{
    QString text;
    // Reads all 16 bytes without a bounds check if no NUL comes first, so the caller must have
    // checked the datagram's size.
    for (int i = offset; i < offset + NameFieldSize; ++i) {
        const quint8 c = quint8(datagram.at(i));
        if (c == 0)
            break;
        // The backslash is escaped too, so an escape in the log cannot be confused with text the
        // client sent: a literal \x41 comes out as \x5Cx41.
        if (c >= 0x20 && c < 0x7F && c != '\\')
            text += QLatin1Char(char(c));
        else
            text += QString::asprintf("\\x%02X", c);
    }
    return text;
}

QString fieldHex(const QByteArray& datagram, int offset)
{
    QString text;
    // Does not stop at a NUL, so the result always shows the whole field as 16 groups of three
    // characters.
    for (int i = offset; i < offset + NameFieldSize; ++i)
        text += QString::asprintf("%02X ", quint8(datagram.at(i)));
    return text;
}

int fieldLength(const QByteArray& datagram, int offset)
{
    int n = 0;
    // A field without a NUL counts as the full 16 bytes.
    while (n < NameFieldSize && datagram.at(offset + n) != '\0')
        ++n;
    return n;
}

} // namespace

VRadioUdp::VRadioUdp(QObject* parent) : QObject(parent) {}

VRadioUdp::~VRadioUdp()
{
    if (m_udp) {
        m_udp->close();
        delete m_udp;
        m_udp = nullptr;
    }
}

void VRadioUdp::init(quint16 port, const QHostAddress& bindAddress)
{
    if (m_udp)
        return;
    qDebug() << "**** " << this << " ****";
    // The list is for the log only; neither the bind nor the identifier depends on it.
    const QList<QHostAddress> addresses = QNetworkInterface::allAddresses();
    qDebug() << "IP Address Num :" << addresses.size();
    QStringList texts;
    for (const QHostAddress& a : addresses)
        texts << a.toString();
    qDebug().noquote() << "IP Address List:" << texts.join(QLatin1Char(' '));

    m_radioAddress = QHostAddress(QString::fromLatin1(RadioAddress));
    // The identifier is computed from this fixed address, whatever address the socket is bound to.
    m_localAddress = m_radioAddress;
    m_port = port;
    m_udp = new QUdpSocket(this);
    if (!m_udp->bind(bindAddress, port))
        qDebug().noquote() << "VRadioUdp: cannot bind UDP port" << port << ":" << m_udp->errorString();
    // Taken from the socket because with port 0 the number is known only after bind.
    m_localPort = m_udp->localPort();
    m_myId = identifier(m_localAddress.toIPv4Address(), m_localPort);
    connect(m_udp, &QUdpSocket::readyRead, this, &VRadioUdp::dataReceived);
}

void VRadioUdp::dataReceived()
{
    while (m_udp && m_udp->hasPendingDatagrams()) {
        const qint64 size = m_udp->pendingDatagramSize();
        QByteArray datagram(int(qMax<qint64>(size, 0)), '\0');
        QHostAddress sender;
        quint16 senderPort = 0;
        const qint64 read = m_udp->readDatagram(datagram.data(), datagram.size(), &sender, &senderPort);
        if (read < 0)
            break;
        datagram.resize(int(read));
        processDatagram(datagram, sender, senderPort);
    }
}

void VRadioUdp::processDatagram(const QByteArray& datagram, const QHostAddress& sender, quint16 senderPort)
{
    // Set before any answer is sent, since writeToClient sends there. The client is whoever sent
    // last, so a later sendConnectionInfo goes to that sender too.
    m_clientAddress = sender;
    m_clientPort = senderPort;

    // The exact size is also the bounds check for the field readers: the last login field read,
    // the host name, ends at byte 112 of 128.
    switch (datagram.size()) {
    case ControlSize:
        switch (read16(datagram, OffType)) {
        case TypeAreYouThere:
            // Stored before answering, because sendControl puts it into the packet as the
            // receiver.
            m_remoteId = read32(datagram, OffSender);
            sendControl(TypeIAmHere, 0);
            break;
        case TypeAreYouReady:
            m_remoteId = read32(datagram, OffSender);
            sendControl(TypeAreYouReady, 0);
            break;
        default:
            break;
        }
        break;
    case LoginRequestSize:
        logLoginRequest(datagram);
        sendLoginRespond();
        break;
    case TokenRequestSize:
        qDebug() << "**** Token Request ****";
        qDebug().noquote() << "authstartid:" << QString::asprintf("%04X", read16(datagram, OffTokenRequestId));
        break;
    default:
        break;
    }
}

void VRadioUdp::logLoginRequest(const QByteArray& datagram)
{
    qDebug() << "**** Login Request ****";
    qDebug().noquote() << "HostName:" << fieldText(datagram, OffHostName);
    qDebug().noquote() << "UserName:" << fieldHex(datagram, OffUserName);
    // The password never reaches the log file, only its length.
    qDebug().noquote() << "Password:" << QStringLiteral("(%1 bytes)").arg(fieldLength(datagram, OffPassword));
    qDebug().noquote() << "Token   :" << QString::asprintf("%08X", read32(datagram, OffLoginToken));
}

void VRadioUdp::writeToClient(const QByteArray& packet)
{
    // Until a first datagram has named a client there is nowhere to send, and the packet is
    // dropped without a message.
    if (!m_udp || m_clientAddress.isNull() || m_clientPort == 0)
        return;
    QMutexLocker lock(&m_udpMutex);
    m_udp->writeDatagram(packet, m_clientAddress, m_clientPort);
}

void VRadioUdp::sendControl(quint8 type, quint16 seq)
{
    writeToClient(control(type, seq, m_myId, m_remoteId));
}

QByteArray VRadioUdp::loginResponse() const
{
    // Zero-filled, so every byte not written below goes out as 0.
    QByteArray p(LoginResponseSize, '\0');
    write32(p, OffLength, LoginResponseSize);
    write16(p, OffType, TypeData);
    write16(p, OffSeq, 0);
    write32(p, OffSender, m_myId);
    write32(p, OffReceiver, m_remoteId);
    write16(p, 20, 0x0250);
    write16(p, 26, 0x6923);
    write32(p, 28, LoginToken);
    // Replaces four bytes by four, so the packet keeps its size and nothing after them moves.
    p.replace(64, 4, "FTTH", 4);
    return p;
}

QByteArray VRadioUdp::connectionInfo() const
{
    // Only the length and the two identifiers are filled in; the type, the sequence number and the
    // rest stay 0.
    QByteArray p(ConnectionInfoSize, '\0');
    write32(p, OffLength, ConnectionInfoSize);
    write32(p, OffSender, m_myId);
    write32(p, OffReceiver, m_remoteId);
    return p;
}

void VRadioUdp::sendLoginRespond()
{
    writeToClient(loginResponse());
}

void VRadioUdp::sendConnectionInfo()
{
    writeToClient(connectionInfo());
}
