/*
 * Streams captured audio as Speex packets over UDP to whichever peer last sent a datagram. doWork
 * holds its thread in one loop of reading, converting, sending and polling until stop() sets the
 * flag. Between the steps m_capture keeps raw bytes and m_queue keeps left-channel samples, so
 * capture periods and codec frames need not match in length. Each way out of doWork releases
 * everything and then emits sig_finishWork. The bind address is read once, at the start of doWork.
 */
#include "audioworker.h"

#include "vaudiopcm.h"

#include <QDebug>
#include <QThread>
#include <QUdpSocket>
#include <QtEndian>

namespace {
constexpr unsigned BytesPerFrame = AudioWorker::Channels * 2;
}

AudioWorker::AudioWorker(QObject* parent) : QObject(parent) {}

AudioWorker::~AudioWorker()
{
    release();
}

void AudioWorker::setBindAddress(const QHostAddress& address)
{
    m_bindAddress = address;
}

void AudioWorker::stop()
{
    m_stop = true;
}

// The left and right arrays must hold at least the given number of frames. Both are filled, but
// the queue gets the left channel alone, and that is what is encoded. Samples are read bytewise as
// little-endian, so the input needs no alignment.
void AudioWorker::convertPeriod(const char* interleaved, unsigned frames, float* left, float* right,
                                QVector<float>& queue)
{
    queue.reserve(queue.size() + int(frames));
    for (unsigned i = 0; i < frames; ++i) {
        const char* frame = interleaved + i * BytesPerFrame;
        left[i] = float(qFromLittleEndian<qint16>(frame)) * Gain;
        right[i] = float(qFromLittleEndian<qint16>(frame + 2)) * Gain;
        queue.append(left[i]);
    }
}

void AudioWorker::doWork(int lport)
{
    qDebug() << this << "Started";
    m_localPort = quint16(lport);
    // Made here and not in the constructor, so the socket belongs to the thread that runs the
    // loop.
    m_udp = new QUdpSocket;
    if (!m_udp->bind(m_bindAddress, m_localPort))
        qDebug().noquote() << "UDP Server cannot bind port" << m_localPort << ":" << m_udp->errorString();
    // Asked back from the socket, because a requested port of 0 lets the system choose one.
    m_boundPort = m_udp->localPort();
    qDebug() << "UDP Server Created:" << m_udp << m_udp->localAddress() << m_udp->localPort();

    m_encoder.reset(new VSpeexWbEncoder);
    if (!m_encoder->open(Quality)) {
        qDebug() << "Speex Encoder cannot be used, audio server ends";
        release();
        emit sig_finishWork();
        return;
    }
    m_speexFrameSize = m_encoder->frameSize();
    m_frame = new float[size_t(m_speexFrameSize)];

    m_period = Period;
    m_left = new float[m_period];
    m_right = new float[m_period];
    if (!openCapture()) {
        release();
        emit sig_finishWork();
        return;
    }

    while (!m_stop) {
        readCapture();
        // At most one period is converted per pass, which keeps up because readCapture adds at
        // most one. A shorter remainder waits for later reads.
        if (unsigned(m_capture.size()) >= m_period * BytesPerFrame)
            convertBlock();
        sendFrames();
        pollClients();
        QThread::msleep(PassMs);
    }

    release();
    emit sig_finishWork();
}

bool AudioWorker::openCapture()
{
    m_pcm = new vaudio_pcm_t(CaptureDevice, SND_PCM_STREAM_CAPTURE, SND_PCM_FORMAT_S16_LE, Rate, Channels,
                             m_period, 4096);
    qDebug() << "PCM Capture Created:" << static_cast<void*>(m_pcm);
    // Another channel count would break the fixed frame stride that convertPeriod steps by.
    if (!m_pcm->opened() || m_pcm->channels != Channels) {
        qDebug() << "PCM Capture cannot be opened:" << CaptureDevice << ", audio server ends";
        return false;
    }
    // Reads never wait: the loop sleeps between passes and must see stop().
    snd_pcm_nonblock(m_pcm->handle, 1);
    snd_pcm_prepare(m_pcm->handle);
    snd_pcm_start(m_pcm->handle);
    return true;
}

void AudioWorker::readCapture()
{
    // Up to one period, and never more than the record's buffer holds.
    const snd_pcm_uframes_t frames =
        qMin<snd_pcm_uframes_t>(m_period, m_pcm->buffer_bytes / BytesPerFrame);
    const snd_pcm_sframes_t n = snd_pcm_readi(m_pcm->handle, m_pcm->buffer, frames);
    // An overrun stops the stream, so it is prepared and started again. When no data is ready the
    // read returns a negative code too, and the next pass simply tries again.
    if (n == -EPIPE) {
        const int err = snd_pcm_prepare(m_pcm->handle);
        if (err < 0)
            qDebug("Can't recovery from underrun, prepare failed: %s\n", snd_strerror(err));
        else
            snd_pcm_start(m_pcm->handle);
    } else if (n > 0) {
        m_capture.append(m_pcm->buffer, int(n) * int(BytesPerFrame));
    }
}

void AudioWorker::convertBlock()
{
    if (m_blocks % 10 == 0) {
        qDebug().noquote() << this << m_capture.size() << m_queue.size() << (m_clientConnected ? "true" : "false")
                           << m_clientAddress.toString() << m_blocks;
    }
    ++m_blocks;
    convertPeriod(m_capture.constData(), m_period, m_left, m_right, m_queue);
    m_capture.remove(0, int(m_period * BytesPerFrame));
}

void AudioWorker::sendFrames()
{
    char bits[VSpeexWbEncoder::MaxBytes];
    // The queue is drained even with no client, so it cannot grow and a new client hears current
    // sound. With a frame of 320 samples, 1000 queued ones make three frames and leave 40.
    while (m_queue.size() >= m_speexFrameSize) {
        if (m_clientConnected) {
            std::copy(m_queue.constBegin(), m_queue.constBegin() + m_speexFrameSize, m_frame);
            const int bytes = m_encoder->encode(m_frame, bits, int(sizeof bits));
            if (bytes > 0)
                m_udp->writeDatagram(bits, bytes, m_clientAddress, m_clientPort);
            // Counts frames since the last datagram pollClients saw, so a client must keep sending
            // something to stay connected.
            if (++m_framesSent > FramesWithoutClient) {
                m_clientConnected = false;
                qDebug() << "Connection Closed";
            }
        }
        m_queue.remove(0, m_speexFrameSize);
    }
}

void AudioWorker::pollClients()
{
    while (m_udp->hasPendingDatagrams()) {
        // The pending size can be -1, which must not become an array length. An empty datagram
        // still registers its sender.
        QByteArray datagram(int(qMax<qint64>(m_udp->pendingDatagramSize(), 0)), '\0');
        QHostAddress sender;
        quint16 senderPort = 0;
        if (m_udp->readDatagram(datagram.data(), datagram.size(), &sender, &senderPort) < 0)
            break;
        m_clientAddress = sender;
        m_clientPort = senderPort;
        m_clientConnected = true;
        m_framesSent = 0;
    }
}

void AudioWorker::udpDataReceived()
{
    // The null check covers calls made before doWork creates the socket or after release() deletes
    // it.
    while (m_udp && m_udp->hasPendingDatagrams()) {
        QByteArray datagram(int(qMax<qint64>(m_udp->pendingDatagramSize(), 0)), '\0');
        QHostAddress sender;
        quint16 senderPort = 0;
        const qint64 read = m_udp->readDatagram(datagram.data(), datagram.size(), &sender, &senderPort);
        if (read < 0)
            break;
        m_clientAddress = sender;
        m_clientPort = senderPort;
        m_clientConnected = true;
        qDebug().noquote() << "UDP Audio:" << read << sender.toString() << senderPort;
    }
}

// Copes with a partly finished setup and with being called twice, as the destructor does after
// doWork: each pointer is cleared once its object is gone.
void AudioWorker::release()
{
    if (m_pcm) {
        if (m_pcm->handle)
            snd_pcm_drop(m_pcm->handle);
        delete m_pcm;
        m_pcm = nullptr;
    }
    delete[] m_left;
    m_left = nullptr;
    delete[] m_right;
    m_right = nullptr;
    // Deleted here rather than later: the loop has left the event loop of
    // its thread, which may end before it turns again.
    delete m_udp;
    m_udp = nullptr;
    m_encoder.reset();
    delete[] m_frame;
    m_frame = nullptr;
    m_capture.clear();
    m_queue.clear();
}
