#include "vwbreceiver.h"

#include "vwbreceivercomm.h"

VWBReceiver::VWBReceiver(QObject* parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("WB Receiver"));
    comm = new VWBReceiverComm();
    comm->moveToThread(&m_thread);
    connect(this, &VWBReceiver::startCommWorker, comm, &VWBReceiverComm::start);
    connect(&m_thread, &QThread::finished, comm, &QObject::deleteLater);
    connect(comm, &VWBReceiverComm::receiverStateChanged, this, &VWBReceiver::receiverStateChanged);
    m_thread.start(QThread::InheritPriority);
    emit startCommWorker();
}

VWBReceiver::~VWBReceiver()
{
    comm->stop();
    m_thread.quit();
    m_thread.wait();
}

void VWBReceiver::receiverStateChanged(qint32 state)
{
    // Offline: the module forgets its tuning, so the next post goes out even
    // when the frequency did not change.
    if (state == 0)
        lastFrequency = 0;
}
