/*
 * Starts two worker objects, each moved to a thread of its own, and ends them again. The audio
 * worker is set going by the queued start() signal, the CI-V worker by its thread's started()
 * signal. Shutdown tells both workers to stop first, then asks each thread to quit and waits for
 * it. The workers are deleted through their threads' finished() signals.
 */
#include "vudpaudio.h"

#include "audioworker.h"
#include "vudpciv.h"

#include <QDebug>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>

VUdpAudio::VUdpAudio(QObject* parent, const QHostAddress& bindAddress) : QObject(parent)
{
    m_timer = new QTimer(this);
    m_audioThread = new QThread;
    m_civThread = new QThread;

    m_audioWorker = new AudioWorker;
    m_audioWorker->setBindAddress(bindAddress);
    m_audioWorker->moveToThread(m_audioThread);
    connect(this, &VUdpAudio::start, m_audioWorker, &AudioWorker::doWork);
    connect(this, &VUdpAudio::stop, m_audioWorker, &AudioWorker::stop);
    connect(m_audioThread, &QThread::finished, m_audioWorker, &QObject::deleteLater);
    m_audioThread->start();
    emit start(AudioPort);

    // The parent is null because moveToThread() refuses an object that has one. The socket is a
    // child of the worker and moves along with it.
    m_civ = new VUdpCiv(nullptr, CivPort, bindAddress);
    m_civ->moveToThread(m_civThread);
    connect(m_civThread, &QThread::started, m_civ, &VUdpCiv::doWork);
    connect(m_civThread, &QThread::finished, m_civ, &QObject::deleteLater);
    m_civThread->start();

    connect(m_timer, &QTimer::timeout, this, &VUdpAudio::slot_timeout);
    m_timer->start(TimerMs);
}

VUdpAudio::~VUdpAudio()
{
    m_timer->stop();
    // The audio loop never returns to its event loop while it runs, so a
    // queued stop() would never arrive: both flags are set directly.
    emit stop();
    m_audioWorker->stop();
    m_civ->stop();
    // The waits follow one another, so at worst the destructor blocks for 2 x 10000 ms = 20 s.
    join(m_audioThread, "audio");
    join(m_civThread, "CI-V");
}

void VUdpAudio::join(QThread*& thread, const char* name)
{
    thread->quit();
    if (thread->wait(JoinLimitMs)) {
        delete thread;
    } else {
        // Deleting a running thread would abort the program; it is left to
        // end on its own.
        qDebug() << "VUdpAudio:" << name << "thread did not end within" << JoinLimitMs << "ms, left running";
    }
    thread = nullptr;
}

void VUdpAudio::slot_addSampleData(QVector<qint16> sampleData)
{
    Q_UNUSED(sampleData);
}

void VUdpAudio::slot_timeout() {}

void VUdpAudio::getNextAudioChunk() {}

void VUdpAudio::udpDataReceived()
{
    while (m_udp && m_udp->hasPendingDatagrams()) {
        QByteArray datagram(int(qMax<qint64>(m_udp->pendingDatagramSize(), 0)), '\0');
        QHostAddress sender;
        quint16 senderPort = 0;
        const qint64 read = m_udp->readDatagram(datagram.data(), datagram.size(), &sender, &senderPort);
        if (read < 0)
            break;
        qDebug().noquote() << "UDP Audio:" << read << sender.toString() << senderPort;
    }
}
