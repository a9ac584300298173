#pragma once

#include <QObject>
#include <QSharedPointer>

#include <atomic>

// An idle Wi-Fi worker for a thread of its own: start() waits, five seconds
// per pass, until stop() (called from any thread) sets the stop flag. Its
// signals are declared for owners; nothing emits them.
class WifiMonitor : public QObject
{
    Q_OBJECT
public:
    explicit WifiMonitor(QObject* parent = nullptr);
    ~WifiMonitor() override;

signals:
    void sig_rssiChanged(int rssi);
    void sig_connectionStateChanged(int state);

public slots:
    void start();
    void stop();

private:
    std::atomic<bool> m_stop{false};
    [[maybe_unused]] qint32 m_state = -1;
    QSharedPointer<QObject> m_shared;
};
