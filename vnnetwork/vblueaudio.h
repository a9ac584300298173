#pragma once

#include <QObject>

#include <atomic>

// An idle worker for a thread of its own: start() waits, a second per pass,
// until stop() (called from any thread) sets the stop flag.
class VBlueAudio : public QObject
{
    Q_OBJECT
public:
    explicit VBlueAudio(QObject* parent = nullptr);

public slots:
    void start();
    void stop();

private:
    std::atomic<bool> m_stop{false};
};
