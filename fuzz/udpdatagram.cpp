// One datagram from the network, as the reliable-datagram base and the
// control server take it. The base is primed with three buffered packets
// and a receive gap, so that requests, duplicates and late numbers all have
// something to act on. Checks: buffers stay within their limits and every
// answer is one the protocol defines.
#include "fuzzenv.h"
#include "vnudpbase.h"
#include "vradioudp.h"

#include <QUdpSocket>

#include <cstdint>

namespace {

class FuzzBase : public VnUdpBase
{
public:
    using VnUdpBase::VnUdpBase;
    int txSize() const { return m_txSeqBuf.size(); }
    int rxSize() const { return m_rxSeqBuf.size(); }
};

quint32 le32(const QByteArray& d, int offset)
{
    quint32 v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | quint8(d.at(offset + i));
    return v;
}

struct Harness
{
    QUdpSocket baseSink;
    QUdpSocket radioSink;

    Harness()
    {
        FUZZ_CHECK(baseSink.bind(QHostAddress(QHostAddress::LocalHost), 0));
        FUZZ_CHECK(radioSink.bind(QHostAddress(QHostAddress::LocalHost), 0));
    }

    // Every datagram waiting on `sink`, handed to `each`.
    template <typename F>
    int drain(QUdpSocket& sink, F each)
    {
        int n = 0;
        while (sink.hasPendingDatagrams() && n < 100000) {
            QByteArray d(int(qMax<qint64>(sink.pendingDatagramSize(), 0)), '\0');
            const qint64 got = sink.readDatagram(d.data(), d.size());
            if (got < 0)
                break;
            d.resize(int(got));
            each(d);
            ++n;
        }
        return n;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzenv::setUp();
    static Harness h;
    const QByteArray datagram(reinterpret_cast<const char*>(data), int(size));

    {
        FuzzBase base(QHostAddress::LocalHost, h.baseSink.localPort());
        base.init(0, QHostAddress::LocalHost);
        QByteArray packet(20, '\0');
        packet[0] = 20;
        for (int i = 0; i < 3; ++i)
            base.sendTrackedPacket(packet);
        QByteArray seq10(16, '\0');
        seq10[0] = 16;
        seq10[6] = 10;
        base.dataReceived(seq10);
        QByteArray seq13 = seq10;
        seq13[6] = 13;
        base.dataReceived(seq13);
        h.drain(h.baseSink, [](const QByteArray&) {});

        base.dataReceived(datagram);
        base.sendRetransmitRequest();
        base.purgeOldEntries();
        FUZZ_CHECK(base.txSize() <= VnUdpBase::BufferLimit);
        FUZZ_CHECK(base.rxSize() <= VnUdpBase::BufferLimit);
        const int pairs = size > 16 ? int(size - 16) / 2 : 0;
        const int answers = h.drain(h.baseSink, [](const QByteArray& d) {
            FUZZ_CHECK(d.size() == 16 || d.size() == 20 || d.size() == 21 || d.size() >= 24);
            if (d.size() != 20)
                FUZZ_CHECK(le32(d, 0) == quint32(d.size()));
        });
        // A retransmission, an answer or a request per number at most.
        FUZZ_CHECK(answers <= pairs + 2);
    }

    {
        VRadioUdp radio;
        radio.processDatagram(datagram, QHostAddress::LocalHost, h.radioSink.localPort());
        h.drain(h.radioSink, [&](const QByteArray& d) {
            FUZZ_CHECK(d.size() == 16 || (d.size() == 96 && size == 128));
            FUZZ_CHECK(le32(d, 0) == quint32(d.size()));
        });
    }
    return 0;
}
