#pragma once

#include "vcommandrunner.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>

// The service step of the delayed initialisation: the remote-server daemon's
// start (when asked), then the audio server's module list and the bridge
// modules it lacks, one command after another through the runner's
// asynchronous form. The daemon's script and pactl can take seconds (pactl
// up to its 30 s time-out), and the window's thread must answer keys
// meanwhile. Failures are logged by the runner; the step goes on.
//
// Deleting the object drops what has not started. A command still running
// is left to the application (a system change is not cut half-way), which
// ends it when the program ends first; with the application already gone
// it is ended at once.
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
    void nextLoad();
    void follow(VCommandJob* job, Then then);
    void jobEnded(const vcommand_result_t& result, Then then);
    void finish();

    bool m_wfServer;
    bool m_audioBridges;
    QStringList m_loads;
    QPointer<VCommandJob> m_job;
    bool m_started = false;
    bool m_done = false;
};
