#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM and SIGINT into a clean quit of the Qt event loop: the signal
// handler only writes a byte into a socket pair; the loop reads it and quits,
// so the window and its workers are torn down in the normal order. SIGUSR1
// is a heartbeat of the same loop: answered by aliveAsked() from that loop,
// so a watchdog (or a test) sees whether the window's own thread turns.
class VQuitSignals : public QObject
{
    Q_OBJECT
public:
    explicit VQuitSignals(QObject* parent = nullptr);
    ~VQuitSignals() override;

signals:
    void quitRequested(int signum);
    void aliveAsked();

private:
    void onReadable();
    QSocketNotifier* m_notifier = nullptr;
};
