#pragma once

#include "vcommandqueue.h"
#include "vcommandrunner.h"

#include <QObject>
#include <QStringList>

// The service step of the delayed initialisation: the remote-server daemon's
// start (when asked), then the audio server's module list and the bridge
// modules it lacks, one command after another on the start-up services'
// queue (VCommandQueue::startup()). The daemon's script and pactl can take
// seconds (pactl up to its 30 s time-out), and the window's thread must
// answer keys meanwhile. Failures are logged by the runner; the step goes on.
//
// Deleting the object drops what has not started. A command still running
// is left to the queue (a system change is not cut half-way), which ends it
// when the program ends first; the program's end does not wait for it.
class VStartupServices : public QObject
{
    Q_OBJECT
public:
    static const char* const kWfServerStart;
    static const char* const kLoadPlayback;
    static const char* const kLoadCapture;
    static constexpr int kPactlTimeoutMs = 30000;

    VStartupServices(bool wfServer, bool audioBridges, QObject* parent = nullptr);
    ~VStartupServices() override;

    // Starts the first command; with none, finishes from the event loop.
    void start();
    bool isFinished() const { return m_done; }

    // Whether the audio server needs the playback / capture bridge loaded,
    // from the output of "pactl list modules short".
    static bool needsPlaybackBridge(const QString& modules);
    static bool needsCaptureBridge(const QString& modules);

signals:
    // Once, after the last command ended; "Delay init finished" is logged
    // just before.
    void finished();

private:
    using Then = std::function<void(const vcommand_result_t&)>;

    void listModules();
    void loadBridges(const QString& modules);
    // Queues one entry that is this object's; `then` follows its end.
    void queue(VCommandQueue::Entry entry, Then then);
    void finish();

    bool m_wfServer;
    bool m_audioBridges;
    bool m_started = false;
    bool m_done = false;
};
