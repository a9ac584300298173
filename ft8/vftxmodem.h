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
    // How long the destructor waits for each worker's thread to end.
    static constexpr unsigned long kJoinMs = 2000;

    explicit VFTxModem(QObject* parent = nullptr);
    // Stops both workers and joins their threads, each within kJoinMs: a
    // thread still busy then is left to end by itself (logged), and it and
    // its worker are freed when it does. The GUI thread never waits longer.
    ~VFTxModem() override;

private:
    // Heap threads: one that outlives the decoder must not be destroyed
    // while it runs.
    QThread* decoderThread = nullptr;

public:
    FTxModemWorker* decoderWorker = nullptr;

private:
    QThread* captureThread = nullptr;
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
