/*
 * Binds a UDP socket in the constructor, then drains and logs its datagrams in passes of about a
 * second until the atomic stop flag is set. doWork() blocks its thread for that whole time, so
 * stop() has to be called directly rather than queued. The loop's own thread closes the socket on
 * the way out.
 */
#include "vudpciv.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QThread>
#include <QUdpSocket>

namespace {
// The pass's sleep is taken in slices so that stop() ends it early.
constexpr int SliceMs = 20;
}

VUdpCiv::VUdpCiv(QObject* parent, quint16 port, const QHostAddress& bindAddress)
    : QObject(parent), m_port(port), m_udp(new QUdpSocket(this))
{
    if (!m_udp->bind(bindAddress, port))
        qDebug().noquote() << "UDP CIV: cannot bind port" << port << ":" << m_udp->errorString();
}

VUdpCiv::~VUdpCiv() = default;

quint16 VUdpCiv::localPort() const
{
    return m_udp ? m_udp->localPort() : 0;
}

void VUdpCiv::stop()
{
    m_stop = true;
}

void VUdpCiv::logPending()
{
    while (m_udp->hasPendingDatagrams()) {
        // An empty datagram has size 0 and must still be read, or it would stay pending.
        QByteArray datagram(int(qMax<qint64>(m_udp->pendingDatagramSize(), 0)), '\0');
        QHostAddress sender;
        quint16 senderPort = 0;
        const qint64 read = m_udp->readDatagram(datagram.data(), datagram.size(), &sender, &senderPort);
        if (read < 0)
            break;
        qDebug().noquote() << "UDP CIV:" << read << sender.toString() << senderPort;
    }
}

void VUdpCiv::doWork()
{
    while (!m_stop && m_udp) {
        logPending();
        QElapsedTimer pass;
        pass.start();
        while (!m_stop && pass.elapsed() < PassMs)
            QThread::msleep(SliceMs);
    }
    if (m_udp) {
        m_udp->close();
        m_udp->deleteLater();
        m_udp = nullptr;
    }
}
