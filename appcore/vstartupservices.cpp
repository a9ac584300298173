/*
 * Runs the start-up commands as a chain of callbacks. start() queues the daemon's script or goes
 * on from the event loop, listModules() asks what is loaded, loadBridges() queues the loads that
 * are needed, and finish() ends the chain. Only the module list's output is looked at; the other
 * results are ignored, so a failed command does not stop the chain.
 */
#include "vstartupservices.h"

#include "vlogcategories.h"

#include <QTimer>

const char* const VStartupServices::kWfServerStart = "/usr/share/support/wfserverd start";
const char* const VStartupServices::kLoadPlayback = "pactl load-module module-alsa-sink device=mixplayback";
const char* const VStartupServices::kLoadCapture = "pactl load-module module-alsa-source device=mixcapture";

VStartupServices::VStartupServices(bool wfServer, bool audioBridges, QObject* parent)
    : QObject(parent)
    , m_wfServer(wfServer)
    , m_audioBridges(audioBridges)
{
}

VStartupServices::~VStartupServices()
{
    // The callbacks in the queue hold a bare `this`, so this object's entries are withdrawn before
    // it goes.
    VCommandQueue::startup()->cancel(this);
}

void VStartupServices::start()
{
    // A second call does nothing, even after the end: the chain runs once per object.
    if (m_started)
        return;
    m_started = true;
    if (m_wfServer) {
        queue(VCommandQueue::line(QLatin1String(kWfServerStart)), [this](const vcommand_result_t&) { listModules(); });
        return;
    }
    // The caller connects after start() as well as before.
    QTimer::singleShot(0, this, [this] { listModules(); });
}

void VStartupServices::listModules()
{
    if (!m_audioBridges) {
        finish();
        return;
    }
    // Not started, or not finished in time: what was read is searched, so a
    // missing answer loads both bridges.
    queue(VCommandQueue::args(QStringLiteral("pactl"),
                              {QStringLiteral("list"), QStringLiteral("modules"), QStringLiteral("short")}, {},
                              kPactlTimeoutMs),
          [this](const vcommand_result_t& list) { loadBridges(QString::fromUtf8(list.output)); });
}

void VStartupServices::loadBridges(const QString& modules)
{
    // A list that names only mixplayback leaves one load, the capture one; an empty text leaves
    // both.
    QStringList loads;
    if (needsPlaybackBridge(modules))
        loads << QLatin1String(kLoadPlayback);
    if (needsCaptureBridge(modules))
        loads << QLatin1String(kLoadCapture);
    if (loads.isEmpty()) {
        finish();
        return;
    }
    for (int i = 0; i < loads.size(); ++i) {
        // Captured by value, as the loop is long over when the callback runs. The queue keeps its
        // order, so the last load's end is the end of them all.
        const bool last = i == loads.size() - 1;
        queue(VCommandQueue::line(loads[i]), [this, last](const vcommand_result_t&) {
            if (last)
                finish();
        });
    }
}

void VStartupServices::queue(VCommandQueue::Entry entry, Then then)
{
    // The same pointer is what the destructor passes to cancel().
    entry.owner = this;
    entry.owned = true;
    entry.done = [then](VCommandQueue::Outcome outcome, const vcommand_result_t& result) {
        // Dropped from the queue: the start-up goes no further.
        if (outcome != VCommandQueue::Outcome::Cancelled)
            then(result);
    };
    VCommandQueue::startup()->append(entry);
}

void VStartupServices::finish()
{
    if (m_done)
        return;
    // Set before the signal, so that a slot asking isFinished() gets true.
    m_done = true;
    qCDebug(logSystem) << "Delay init finished";
    emit finished();
}

bool VStartupServices::needsPlaybackBridge(const QString& modules)
{
    // A plain search of the whole text: the name also counts when it stands in a module's
    // arguments, as in "device=mixplayback".
    return !modules.contains(QLatin1String("mixplayback"));
}

bool VStartupServices::needsCaptureBridge(const QString& modules)
{
    return !modules.contains(QLatin1String("mixcapture"));
}
