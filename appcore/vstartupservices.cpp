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
    VCommandJob::abandon(m_job.data(), this);
}

void VStartupServices::start()
{
    if (m_started)
        return;
    m_started = true;
    if (m_wfServer) {
        follow(VCommandRunner::startLine(QLatin1String(kWfServerStart), VCommandRunner::kDefaultTimeoutMs, this),
               [this](const vcommand_result_t&) { listModules(); });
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
    follow(VCommandRunner::startArgs(QStringLiteral("pactl"),
                                     {QStringLiteral("list"), QStringLiteral("modules"), QStringLiteral("short")},
                                     kPactlTimeoutMs, this),
           [this](const vcommand_result_t& list) { loadBridges(QString::fromUtf8(list.output)); });
}

void VStartupServices::loadBridges(const QString& modules)
{
    if (needsPlaybackBridge(modules))
        m_loads << QLatin1String(kLoadPlayback);
    if (needsCaptureBridge(modules))
        m_loads << QLatin1String(kLoadCapture);
    nextLoad();
}

void VStartupServices::nextLoad()
{
    if (m_loads.isEmpty()) {
        finish();
        return;
    }
    follow(VCommandRunner::startLine(m_loads.takeFirst(), VCommandRunner::kDefaultTimeoutMs, this),
           [this](const vcommand_result_t&) { nextLoad(); });
}

void VStartupServices::follow(VCommandJob* job, Then then)
{
    if (!job) {
        vcommand_result_t failed;
        failed.error = QStringLiteral("could not be started");
        QTimer::singleShot(0, this, [this, failed, then] { jobEnded(failed, then); });
        return;
    }
    m_job = job;
    if (job->isFinished()) {
        // Refused at once, before a connection could exist: from the event loop.
        const vcommand_result_t result = job->result();
        QTimer::singleShot(0, this, [this, result, then] { jobEnded(result, then); });
        return;
    }
    connect(job, &VCommandJob::finished, this,
            [this, then](const vcommand_result_t& result) { jobEnded(result, then); });
}

void VStartupServices::jobEnded(const vcommand_result_t& result, Then then)
{
    // `then` is a copy: the connection that held it goes here.
    if (m_job) {
        m_job->disconnect(this);
        m_job->deleteLater();
        m_job.clear();
    }
    then(result);
}

void VStartupServices::finish()
{
    if (m_done)
        return;
    m_done = true;
    qCDebug(logSystem) << "Delay init finished";
    emit finished();
}

bool VStartupServices::needsPlaybackBridge(const QString& modules)
{
    return !modules.contains(QLatin1String("mixplayback"));
}

bool VStartupServices::needsCaptureBridge(const QString& modules)
{
    return !modules.contains(QLatin1String("mixcapture"));
}
