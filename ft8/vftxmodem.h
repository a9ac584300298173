#pragma once

#include <QObject>
#include <QStringList>
#include <QThread>
#include <QVector>

class FTxModemAudio;
class FTxModemWorker;

// The FT8 decoder: a capture worker and a decode worker, each in a thread of
// its own, from construction to destruction. The main window creates it while
// "ft8_decoder" is on and connects decoderWorker's decodeMessage to its box.
class VFTxModem : public QObject
{
    Q_OBJECT

public:
    explicit VFTxModem(QObject* parent = nullptr);
    // Stops both workers and joins their threads.
    ~VFTxModem() override;

private:
    QThread decoderThread;

public:
    FTxModemWorker* decoderWorker = nullptr;

private:
    QThread captureThread;
    FTxModemAudio* captureWorker = nullptr;

signals:
    void sig_decodeMessage(QStringList s);
    void startModemWorker();

public slots:
    // A full window from the capture worker, handed to the decoder.
    void dataReady(const QVector<float>& buf);
    // Stops both workers' loops (the threads are joined by the destructor).
    void stop();
};
