#include "vftxmodem.h"

#include "ftxmodemaudio.h"
#include "ftxmodemworker.h"

#include "vlogcategories.h"

#include <QDebug>

VFTxModem::VFTxModem(QObject* parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("FT8 Modem"));

    decoderThread = new QThread;
    captureThread = new QThread;

    decoderWorker = new FTxModemWorker(nullptr, 16000);
    decoderWorker->moveToThread(decoderThread);
    connect(this, &VFTxModem::startModemWorker, decoderWorker, &FTxModemWorker::start);
    connect(decoderThread, &QThread::finished, decoderWorker, &QObject::deleteLater);

    captureWorker = new FTxModemAudio(nullptr);
    captureWorker->moveToThread(captureThread);
    captureWorker->init(QStringLiteral("mixcapture"), SND_PCM_STREAM_CAPTURE, SND_PCM_FORMAT_S16_LE, 16000, 2, 1024);
    connect(this, &VFTxModem::startModemWorker, captureWorker, &FTxModemAudio::start);
    connect(captureThread, &QThread::finished, captureWorker, &QObject::deleteLater);
    connect(captureWorker, &FTxModemAudio::decoderDataSource, this, &VFTxModem::dataReady);

    decoderThread->start(QThread::InheritPriority);
    captureThread->start(QThread::InheritPriority);
    emit startModemWorker();
}

namespace {

// Asks the thread's event loop to end (its worker's loop was stopped) and
// waits a bounded time. A thread that ended is deleted here; one still busy
// deletes itself when it ends.
void joinOrRelease(QThread* thread, const char* what)
{
    thread->quit();
    if (thread->wait(VFTxModem::kJoinMs)) {
        delete thread;
        return;
    }
    qCWarning(logAudio) << "[WARN]" << what << "did not stop within" << VFTxModem::kJoinMs
                        << "ms: left to end by itself";
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // It may have ended between the wait and the connection.
    if (thread->isFinished())
        thread->deleteLater();
}

} // namespace

VFTxModem::~VFTxModem()
{
    // Both are asked first, so their ends overlap.
    decoderWorker->stop();
    captureWorker->stop();
    joinOrRelease(decoderThread, "FT8 decoder thread");
    decoderThread = nullptr;
    decoderWorker = nullptr; // deleted as its thread finishes
    joinOrRelease(captureThread, "FT8 capture thread");
    captureThread = nullptr;
    captureWorker = nullptr;
    qDebug() << "[DEBUG]" << this << "destroyed";
}

void VFTxModem::dataReady(const QVector<float>& buf)
{
    decoderWorker->dataSink(buf);
}

void VFTxModem::stop()
{
    if (decoderWorker)
        decoderWorker->stop();
    if (captureWorker)
        captureWorker->stop();
}
