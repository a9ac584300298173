/*
 * Numbers outgoing packets, keeps copies of them for resending, and finds gaps in what the peer
 * sends. Datagrams pass from the socket through readPendingDatagrams to dataReceived, which picks
 * a handler by size, type and length. Data numbers end in trackReceived, which fills the missing
 * list that sendRetransmitRequest works off on its timer. init has to run first, since writeToPeer
 * drops everything while there is no socket. The send buffer, the receive buffer and the missing
 * list have a mutex each; the missing mutex may be taken inside the receive mutex but not the
 * reverse, and the socket mutex is taken last.
 */
#include "vnudpbase.h"

#include "vlogcategories.h"
#include "vudppacket.h"

#include <QDebug>
#include <QStringList>
#include <QTimer>
#include <QUdpSocket>

using namespace vudppacket;

namespace {

QString hex(quint32 value)
{
    return QStringLiteral("0x%1").arg(value, 0, 16);
}

// Whole seconds from `then` to `now`, both times of day; an entry stamped
// before midnight is not younger than one stamped after it.
int ageSecs(const QTime& then, const QTime& now)
{
    // Times of day carry no date, so a negative difference is read as one midnight passed: from
    // 23:59:55 to 00:00:06 gives -86389, plus 86400 is 11 seconds, just old enough for
    // purgeOldEntries to drop.
    int age = then.secsTo(now);
    if (age < 0)
        age += 24 * 3600;
    return age;
}

} // namespace

VnUdpBase::VnUdpBase(const QHostAddress& peerAddress, quint16 peerPort, QObject* parent)
    : QObject(parent), m_peerAddress(peerAddress), m_peerPort(peerPort)
{
}

VnUdpBase::~VnUdpBase()
{
    qCInfo(logUdp()).noquote() << "Closing UDP stream :" << m_peerAddress.toString() << ":" << m_peerPort;
    // The disconnect packet needs the open socket and both identifiers, so it goes out before
    // close().
    if (m_udp) {
        writeToPeer(control(TypeDisconnect, 0, m_myId, m_remoteId));
        m_udp->close();
        delete m_udp;
        m_udp = nullptr;
    }
    // The loop runs over the addresses of the members, so that each member itself becomes null
    // after its timer is deleted. Deleting a child here also takes it off this object's child
    // list, so QObject's destructor does not delete it again.
    for (QTimer** timer : {&m_areYouThereTimer, &m_secondTimer, &m_idleTimer, &m_retransmitTimer}) {
        if (*timer) {
            (*timer)->stop();
            delete *timer;
            *timer = nullptr;
        }
    }
}

void VnUdpBase::init(quint16 port, const QHostAddress& bindAddress)
{
    // A second call changes nothing: the first socket, port and identifier stay.
    if (m_udp)
        return;
    m_udp = new QUdpSocket(this);
    if (!m_udp->bind(bindAddress, port)) {
        qCInfo(logUdp()).noquote() << metaObject()->className() << ": cannot bind UDP port" << port << ":"
                                   << m_udp->errorString();
    }
    // Read back from the socket rather than taken from the argument, because with port 0 the real
    // number exists only after bind, and the identifier is computed from it.
    m_localPort = m_udp->localPort();
    m_localAddress = m_udp->localAddress();
    qCInfo(logUdp()).noquote() << "UDP Stream bound to local port:" << m_localPort << " remote port:" << m_peerPort;
    m_myId = identifier(m_localAddress.toIPv4Address(), m_localPort);
    connect(m_udp, &QUdpSocket::readyRead, this, &VnUdpBase::readPendingDatagrams);

    m_retransmitTimer = new QTimer(this);
    connect(m_retransmitTimer, &QTimer::timeout, this, &VnUdpBase::sendRetransmitRequest);
    m_retransmitTimer->start(RetransmitMs);
}

void VnUdpBase::setClock(std::function<QTime()> clock)
{
    // An empty function brings back the system clock, as now() tests for one.
    m_clock = std::move(clock);
}

QTime VnUdpBase::now() const
{
    return m_clock ? m_clock() : QTime::currentTime();
}

bool VnUdpBase::seqAhead(quint16 a, quint16 b)
{
    // The cast back to 16 bits makes the distance wrap: for a = 2 and b = 0xFFFE it is 4, so a is
    // ahead; the other way round it is 65532, so b is not. Equal numbers, and numbers exactly
    // 32768 apart, are not ahead of each other in either direction.
    const quint16 distance = quint16(a - b);
    return distance != 0 && distance < 0x8000;
}

void VnUdpBase::writeToPeer(const QByteArray& packet, int copies)
{
    if (!m_udp || m_peerAddress.isNull() || m_peerPort == 0)
        return;
    // Held over all copies, so they leave back to back. Callers may already hold m_txMutex, so
    // nothing in here may take a buffer mutex.
    QMutexLocker lock(&m_udpMutex);
    for (int i = 0; i < copies; ++i)
        m_udp->writeDatagram(packet, m_peerAddress, m_peerPort);
}

void VnUdpBase::sendControl(bool tracked, quint8 type, quint16 seq)
{
    // A tracked packet ignores `seq`, because sendTrackedPacket stamps the next number of its own
    // over it.
    if (tracked)
        sendTrackedPacket(control(type, 0, m_myId, m_remoteId));
    else
        writeToPeer(control(type, seq, m_myId, m_remoteId));
}

void VnUdpBase::sendPing()
{
    QByteArray p(PingSize, '\0');
    write32(p, OffLength, PingSize);
    write16(p, OffType, TypePing);
    // The number is not advanced here but in handlePing when the answer arrives, so an unanswered
    // ping is repeated under the same number.
    write16(p, OffSeq, m_pingSendSeq);
    write32(p, OffSender, m_myId);
    write32(p, OffReceiver, m_remoteId);
    p[OffPingReply] = 0;
    const QTime t = now();
    // Milliseconds since midnight on the replaceable clock, or 0 if that clock gives an invalid
    // time.
    write32(p, OffPingTime, t.isValid() ? quint32(t.msecsSinceStartOfDay()) : 0u);
    m_lastPingSentTime = QDateTime::currentDateTime();
    writeToPeer(p);
}

void VnUdpBase::sendTrackedPacket(QByteArray packet)
{
    // The sequence number is written into the header below, so anything shorter than a header is
    // refused before it uses up a number.
    if (packet.size() < ControlSize) {
        qCInfo(logUdp()).noquote() << metaObject()->className() << ": tracked packet too short, not sent:"
                                   << packet.size();
        return;
    }
    // The atomic increment gives concurrent callers different numbers, and after 0xFFFF it wraps
    // to 0.
    const quint16 seq = m_sendSeq.fetch_add(1);
    write16(packet, OffSeq, seq);

    if (m_txMutex.tryLock(LockWaitMs)) {
        // Number 0 comes at the start and after each wrap. Emptying the buffer then keeps key
        // order equal to sending order, which the eviction below and purgeOldEntries rely on when
        // they take the first entry as the oldest.
        if (seq == 0) {
            m_txSeqBuf.clear();
            m_congestion = 0;
        }
        if (m_txSeqBuf.size() >= BufferLimit)
            m_txSeqBuf.erase(m_txSeqBuf.begin());
        SEQBUFENTRY entry;
        entry.timeSent = now();
        entry.seqNum = seq;
        entry.data = packet;
        entry.retransmitCount = 0;
        m_txSeqBuf.insert(seq, entry);
        m_txMutex.unlock();
    } else {
        // The packet is still sent after a timeout, but with no copy kept a later request for it
        // finds nothing.
        qCInfo(logUdp()).noquote() << metaObject()->className() << ": txBuffer mutex is locked";
    }

    // Extra copies make up for loss: 3 requests for 25 packets sent give 12 per cent and two
    // copies, 6 give 24 per cent and three. Exactly 10 still means one copy.
    const int congestion = m_congestion;
    writeToPeer(packet, congestion > 20 ? 3 : congestion > 10 ? 2 : 1);
    // Starting an active timer again begins its countdown anew, so it fires only after 100 ms
    // without a tracked packet. An idle timer that is stopped stays stopped.
    if (m_idleTimer && m_idleTimer->isActive())
        m_idleTimer->start(100);
    ++m_packetsSent;
}

void VnUdpBase::countLost()
{
    const quint32 lost = ++m_packetsLost;
    const quint32 sent = m_packetsSent;
    // Widened to 64 bits because lost * 100 would overflow 32 bits from about 43 million on; the
    // zero test avoids a division by zero.
    m_congestion = sent == 0 ? 0 : qint32(quint64(lost) * 100 / sent);
}

void VnUdpBase::readPendingDatagrams()
{
    // Drains the socket, since one readyRead may stand for several datagrams.
    while (m_udp && m_udp->hasPendingDatagrams()) {
        const qint64 size = m_udp->pendingDatagramSize();
        QByteArray datagram(int(qMax<qint64>(size, 0)), '\0');
        QHostAddress sender;
        quint16 senderPort = 0;
        const qint64 read = m_udp->readDatagram(datagram.data(), datagram.size(), &sender, &senderPort);
        if (read < 0)
            break;
        datagram.resize(int(read));
        // One socket, one peer: anyone else's datagrams could forge requests.
        if (senderPort != m_peerPort || !sender.isEqual(m_peerAddress, QHostAddress::TolerantConversion))
            continue;
        dataReceived(datagram);
    }
}

void VnUdpBase::dataReceived(QByteArray packet)
{
    // The header fields read below, and the handlers' reads of them, rely on this minimum size.
    if (packet.size() < ControlSize)
        return;
    const quint32 length = read32(packet, OffLength);
    const quint16 type = read16(packet, OffType);
    const quint16 seq = read16(packet, OffSeq);

    // The order of the tests matters: a request whose length field equals the header size names
    // one number in its sequence field, while any other length means a list after the header.
    if (packet.size() == ControlSize && type == TypeRetransmit && length == ControlSize) {
        handleSingleRequest(seq);
    } else if (packet.size() == ControlSize && type == TypeIAmHere) {
        qCInfo(logUdp()).noquote() << metaObject()->className() << ": Received I am here ";
        m_innerSeq = 0;
        // The peer's identifier is learned here and goes into the packets built from now on, so it
        // has to be stored before the are-you-ready packet is sent.
        m_remoteId = read32(packet, OffSender);
        if (m_areYouThereTimer && m_areYouThereTimer->isActive())
            m_areYouThereTimer->stop();
        sendControl(false, TypeAreYouReady, 1);
    } else if (packet.size() == PingSize && type == TypePing) {
        handlePing(packet);
    } else if (type == TypeRetransmit && length != ControlSize) {
        handleMultipleRequest(packet);
    } else if (type == TypeData && length != PingSize) {
        trackReceived(seq);
    }
}

QString VnUdpBase::seqRange() const
{
    // Takes no lock itself: the caller must hold m_txMutex, as both request handlers do.
    if (m_txSeqBuf.isEmpty())
        return QStringLiteral("none");
    return hex(m_txSeqBuf.firstKey()) + QStringLiteral(" to ") + hex(m_txSeqBuf.lastKey());
}

void VnUdpBase::handleSingleRequest(quint16 seq)
{
    // Counted even if the packet is no longer buffered; handleMultipleRequest counts only the
    // numbers it finds.
    countLost();
    QMutexLocker lock(&m_txMutex);
    auto it = m_txSeqBuf.find(seq);
    if (it != m_txSeqBuf.end()) {
        qCDebug(logUdp()).noquote() << metaObject()->className() << ": Sending (single packet) retransmit of "
                                    << hex(seq);
        ++it->retransmitCount;
        // The stored copy already carries its number, so it goes out unchanged and is not numbered
        // or buffered again.
        writeToPeer(it->data);
    } else {
        qCDebug(logUdp()).noquote() << metaObject()->className() << ": Remote requested packet" << hex(seq)
                                    << "not found, have " << seqRange();
    }
}

void VnUdpBase::handleMultipleRequest(const QByteArray& packet)
{
    // Walked over what arrived: the length field is not trusted, and a
    // trailing odd byte is no number.
    QMutexLocker lock(&m_txMutex);
    for (int offset = ControlSize; offset + 2 <= packet.size(); offset += 2) {
        const quint16 seq = read16(packet, offset);
        auto it = m_txSeqBuf.find(seq);
        if (it != m_txSeqBuf.end()) {
            qCDebug(logUdp()).noquote() << metaObject()->className()
                                        << ": Sending (multiple packet) retransmit of " << hex(seq);
            ++it->retransmitCount;
            writeToPeer(it->data);
            countLost();
        } else {
            qCDebug(logUdp()).noquote() << metaObject()->className() << ": Remote requested packet" << hex(seq)
                                        << "not found, have " << seqRange();
            // An empty data packet under the requested number answers for one that is gone. A
            // receiver that tracks numbers as trackReceived does takes it as the missing one and
            // stops asking.
            writeToPeer(control(TypeData, seq, m_myId, m_remoteId));
        }
    }
}

void VnUdpBase::handlePing(const QByteArray& packet)
{
    const quint16 seq = read16(packet, OffSeq);
    // dataReceived passes on only packets of exactly PingSize, so the ping fields can be read
    // without another check.
    const quint8 reply = quint8(packet.at(OffPingReply));
    if (reply == 0) {
        QByteArray p(PingSize, '\0');
        write32(p, OffLength, PingSize);
        write16(p, OffType, TypePing);
        write16(p, OffSeq, seq);
        write32(p, OffSender, m_myId);
        write32(p, OffReceiver, m_remoteId);
        p[OffPingReply] = 1;
        // The sender's own time goes back unchanged, so only its clock is involved if it measures
        // the round trip.
        write32(p, OffPingTime, read32(packet, OffPingTime));
        writeToPeer(p);
    } else if (reply == 1) {
        // Advances only if the answer matches the current number, so a late or repeated answer has
        // no effect; the cast takes 0xFFFF on to 0.
        quint16 expected = seq;
        m_pingSendSeq.compare_exchange_strong(expected, quint16(seq + 1));
    } else {
        qCInfo(logUdp()).noquote() << metaObject()->className()
                                   << "Unhandled response to ping. I have never seen this! 0x10=" << reply;
    }
}

void VnUdpBase::trackReceived(quint16 seq)
{
    QMutexLocker lock(&m_rxMutex);
    if (seq == 0) {
        // 0 is a data number only as the step after 0xFFFF (or its late
        // copy); otherwise a type-0 packet numbered 0 is an empty control
        // packet, not data.
        const bool wrapStep = !m_rxSeqBuf.isEmpty() && seqAhead(0, m_rxHighest)
            && quint16(0 - m_rxHighest) <= GapLimit;
        if (!wrapStep && !m_rxSeqBuf.contains(0))
            return;
    }
    const QTime stamp = now();
    if (m_rxSeqBuf.isEmpty()) {
        m_rxSeqBuf.insert(seq, stamp);
        m_rxHighest = seq;
        return;
    }
    // The buffer always holds one unbroken run of numbers ending at the
    // highest: gaps are recorded as they open, and entries leave from the
    // low end only.
    auto lowest = [this] { return quint16(m_rxHighest - (m_rxSeqBuf.size() - 1)); };
    // Runs before an insertion and before m_rxHighest moves, because lowest() is worked out from
    // both the size and the highest number: with highest 2 and five entries it is 0xFFFE.
    auto dropLowest = [&] {
        while (m_rxSeqBuf.size() >= BufferLimit)
            m_rxSeqBuf.remove(lowest());
    };
    const quint16 ahead = quint16(seq - m_rxHighest);
    const bool isAhead = seqAhead(seq, m_rxHighest);

    // Either a number older than the whole run or a jump of more than 50: the run starts again
    // from this number, and the old gaps are forgotten.
    if (seqAhead(lowest(), seq) || (isAhead && ahead > GapLimit)) {
        qCInfo(logUdp()).noquote() << metaObject()->className()
                                   << "Large seq number gap detected, previous highest: " << hex(m_rxHighest)
                                   << " current: " << hex(seq);
        m_rxSeqBuf.clear();
        m_rxSeqBuf.insert(seq, stamp);
        m_rxHighest = seq;
        QMutexLocker missing(&m_missMutex);
        m_rxMissing.clear();
    } else if (!m_rxSeqBuf.contains(seq) && (!isAhead || ahead == 1)) {
        dropLowest();
        m_rxSeqBuf.insert(seq, stamp);
        if (isAhead)
            m_rxHighest = seq;
    } else if (!m_rxSeqBuf.contains(seq)) {
        qCInfo(logUdp()).noquote() << metaObject()->className()
                                   << "1 or more missing packets detected, previous: " << hex(m_rxHighest)
                                   << " current: " << hex(seq);
        QMutexLocker missing(&m_missMutex);
        // Fills the run up to `seq` and notes every number before it as missing: with highest 5
        // and seq 8, all of 6, 7 and 8 enter the buffer and 6 and 7 the missing list. The counter
        // wraps by itself past 0xFFFF.
        for (quint16 n = quint16(m_rxHighest + 1);; ++n) {
            dropLowest();
            m_rxSeqBuf.insert(n, stamp);
            m_rxHighest = n;
            if (n == seq)
                break;
            m_rxMissing.insert(n, 0);
        }
    } else {
        QMutexLocker missing(&m_missMutex);
        // A late packet is already in the run, since its gap was filled in, so only its missing
        // entry goes. For a plain duplicate nothing is removed.
        if (m_rxMissing.remove(seq) > 0) {
            qCInfo(logUdp()).noquote() << metaObject()->className() << ": Missing SEQ has been received! "
                                       << hex(seq);
        }
    }
}

void VnUdpBase::flushReceiveTracking()
{
    {
        // Released before the receive mutex is taken: trackReceived nests them the other way, and
        // holding both here could deadlock.
        QMutexLocker missing(&m_missMutex);
        m_rxMissing.clear();
    }
    QMutexLocker rx(&m_rxMutex);
    m_rxSeqBuf.clear();
}

void VnUdpBase::sendRetransmitRequest()
{
    QByteArray list;
    quint16 first = 0;
    int collected = 0;
    {
        QMutexLocker lock(&m_missMutex);
        if (m_rxMissing.isEmpty())
            return;
        if (m_rxMissing.size() > MissingLimit) {
            qCInfo(logUdp()).noquote() << "Too many missing packets," << m_rxMissing.size() << "flushing all buffers";
            // flushReceiveTracking locks the same non-recursive mutex, so it must be free by then.
            lock.unlock();
            flushReceiveTracking();
            return;
        }
        for (auto it = m_rxMissing.begin(); it != m_rxMissing.end();) {
            if (it.key() == 0) {
                // Never asked for; dropped so that it is reported once.
                qCInfo(logUdp()).noquote() << metaObject()->className() << ": found empty key in missing buffer";
                it = m_rxMissing.erase(it);
            } else if (it.value() < MissingTries) {
                // Each number is written twice, making 4 bytes an entry; the log line below reads
                // the list in steps of 2 and so shows each number twice.
                QByteArray pair(4, '\0');
                write16(pair, 0, it.key());
                write16(pair, 2, it.key());
                list += pair;
                if (collected++ == 0)
                    first = it.key();
                // Counts requests from 0, so a number is asked for in four runs and dropped in the
                // fifth.
                ++it.value();
                ++it;
            } else {
                qCInfo(logUdp()).noquote() << metaObject()->className() << ": No response for missing packet"
                                           << hex(it.key()) << "deleting";
                it = m_rxMissing.erase(it);
            }
        }
    }
    if (collected == 1) {
        qCInfo(logUdp()).noquote() << metaObject()->className() << ": sending request for missing packet : "
                                   << hex(first);
        writeToPeer(control(TypeRetransmit, first, m_myId, m_remoteId));
    } else if (collected > 1) {
        QStringList numbers;
        for (int offset = 0; offset + 2 <= list.size(); offset += 2)
            numbers << hex(read16(list, offset));
        qCInfo(logUdp()).noquote() << metaObject()->className()
                                   << ": sending request for multiple missing packets : " << numbers.join(':');
        QByteArray p = control(TypeRetransmit, 0, m_myId, m_remoteId);
        // The length has to cover the list as well: three missing numbers add 12 bytes to the
        // header size.
        write32(p, OffLength, quint32(ControlSize + list.size()));
        p += list;
        writeToPeer(p);
    }
}

void VnUdpBase::purgeOldEntries()
{
    const QTime t = now();
    if (m_txMutex.tryLock(LockWaitMs)) {
        while (!m_txSeqBuf.isEmpty() && ageSecs(m_txSeqBuf.first().timeSent, t) >= PurgeAgeSecs)
            m_txSeqBuf.erase(m_txSeqBuf.begin());
        m_txMutex.unlock();
    } else {
        qCInfo(logUdp()).noquote() << metaObject()->className() << ": txBuffer mutex is locked";
    }

    if (m_rxMutex.tryLock(LockWaitMs)) {
        while (!m_rxSeqBuf.isEmpty()) {
            // The map's first key is not always the oldest: in a run from 0xFFFE to 2 it would be
            // 0. The oldest is therefore worked out from the highest number, and removing only
            // from that end keeps the run unbroken.
            const quint16 lowest = quint16(m_rxHighest - (m_rxSeqBuf.size() - 1));
            auto it = m_rxSeqBuf.find(lowest);
            if (it == m_rxSeqBuf.end() || ageSecs(it.value(), t) < PurgeAgeSecs)
                break;
            m_rxSeqBuf.erase(it);
        }
        m_rxMutex.unlock();
    } else {
        qCInfo(logUdp()).noquote() << metaObject()->className() << ": rxBuffer mutex is locked";
    }

    if (m_missMutex.tryLock(LockWaitMs)) {
        if (m_rxMissing.size() > MissingLimit) {
            // Drops the 25 smallest keys, which brings 60 entries down to 35.
            for (int i = 0; i < 25 && !m_rxMissing.isEmpty(); ++i)
                m_rxMissing.erase(m_rxMissing.begin());
        }
        m_missMutex.unlock();
    } else {
        qCInfo(logUdp()).noquote() << metaObject()->className() << ": missingBuffer mutex is locked";
    }
}

void VnUdpBase::printHex(const QByteArray& data)
{
    printHex(data, false, true);
}

void VnUdpBase::printHex(const QByteArray& data, bool listForm, bool twoLineForm)
{
    qCDebug(logUdp()).noquote() << "---- Begin hex dump -----:";
    if (listForm) {
        for (int i = 0; i < data.size(); ++i) {
            qCDebug(logUdp()).noquote()
                << QStringLiteral("[%1]: %2").arg(i, 8, 10, QLatin1Char('0')).arg(quint8(data.at(i)), 2, 16,
                                                                                  QLatin1Char('0'));
        }
    }
    if (twoLineForm) {
        QString index = QStringLiteral("INDEX: ");
        QString bytes = QStringLiteral("DATA:  ");
        for (int i = 0; i < data.size(); ++i) {
            index += QStringLiteral("%1 ").arg(i, 2, 10, QLatin1Char('0'));
            bytes += QStringLiteral("%1 ").arg(quint8(data.at(i)), 2, 16, QLatin1Char('0'));
        }
        qCDebug(logUdp()).noquote() << index;
        qCDebug(logUdp()).noquote() << bytes;
    }
    qCDebug(logUdp()).noquote() << "----- End hex dump -----";
}
