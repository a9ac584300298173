#pragma once

#include <QObject>
#include <QThread>

class VWBReceiverComm;

// Owner of the wide-band receiver worker and its thread. The main window
// posts the module's commands through `comm` and keeps the frequency it last
// sent in `lastFrequency`.
class VWBReceiver : public QObject
{
    Q_OBJECT
public:
    explicit VWBReceiver(QObject* parent = nullptr);
    ~VWBReceiver() override;

    VWBReceiverComm* comm = nullptr;
    qint64 lastFrequency = 0;

signals:
    void startCommWorker();

public slots:
    void receiverStateChanged(qint32 state);

private:
    QThread m_thread;
};
