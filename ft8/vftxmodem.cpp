#include "vftxmodem.h"

#include "ftxmodemaudio.h"
#include "ftxmodemworker.h"

#include <QDebug>

VFTxModem::VFTxModem(QObject* parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("FT8 Modem"));

    decoderWorker = new FTxModemWorker(nullptr, 16000);
    decoderWorker->moveToThread(&decoderThread);
    connect(this, &VFTxModem::startModemWorker, decoderWorker, &FTxModemWorker::start);
    connect(&decoderThread, &QThread::finished, decoderWorker, &QObject::deleteLater);

    captureWorker = new FTxModemAudio(nullptr);
    captureWorker->moveToThread(&captureThread);
    captureWorker->init(QStringLiteral("mixcapture"), SND_PCM_STREAM_CAPTURE, SND_PCM_FORMAT_S16_LE, 16000, 2, 1024);
    connect(this, &VFTxModem::startModemWorker, captureWorker, &FTxModemAudio::start);
    connect(&captureThread, &QThread::finished, captureWorker, &QObject::deleteLater);
    connect(captureWorker, &FTxModemAudio::decoderDataSource, this, &VFTxModem::dataReady);

    decoderThread.start(QThread::InheritPriority);
    captureThread.start(QThread::InheritPriority);
    emit startModemWorker();
}

VFTxModem::~VFTxModem()
{
    decoderWorker->stop();
    decoderThread.quit();
    decoderThread.wait();
    decoderWorker = nullptr; // deleted as its thread finished
    captureWorker->stop();
    captureThread.quit();
    captureThread.wait();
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
