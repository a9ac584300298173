#include "vnetworkstatus.h"

#include "vwifistrength.h"

#include "vcommandrunner.h"

#include <algorithm>

VNetworkStatus::VNetworkStatus(QObject* parent) : QObject(parent) {}

VNetworkStatus::~VNetworkStatus()
{
    // A run still out is ended with its job (the job is our child).
    if (m_job)
        m_job->disconnect(this);
}

void VNetworkStatus::networkMonitor()
{
    m_tick = (m_tick + 1) % kPollTicks;
    if (m_tick != 0)
        return;
    if (m_job)
        return;   // the last run is still out: skip this turn
    // An argument list: the tool runs without a shell.
    VCommandJob* job = VCommandRunner::startArgs(
        QStringLiteral("iw"), {QStringLiteral("dev"), QStringLiteral("wlan0"), QStringLiteral("link")}, kRunTimeoutMs,
        this);
    m_job = job;
    connect(job, &VCommandJob::finished, this, [this, job](const vcommand_result_t& result) {
        if (m_job == job)
            m_job = nullptr;
        job->deleteLater();
        onRunFinished(result);
    });
}

void VNetworkStatus::onRunFinished(const vcommand_result_t& result)
{
    int level = 0;
    switch (parseLink(QString::fromUtf8(result.output), &level)) {
    case LinkSignal:
        emit apRssiChanged(level);
        break;
    case LinkNotConnected:
        emit wifiDisconnected();
        break;
    case LinkUnknown:
        break;
    }
}

bool VNetworkStatus::bluetoothMonitor() const
{
    return m_bluetoothProbe && m_bluetoothProbe();
}

VNetworkStatus::LinkState VNetworkStatus::parseLink(const QString& output, int* level)
{
    if (output.isEmpty() || !output.contains(QLatin1String("signal"), Qt::CaseInsensitive))
        return LinkNotConnected;
    // The station block lists "signal: <dBm> dBm" among other fields whose
    // number and order differ between tool versions: find the line by its
    // name, never by its position.
    QString text = output;
    text.remove(QLatin1Char('\t'));
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::KeepEmptyParts);
    static const QLatin1String kName("signal:");
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (!line.startsWith(kName, Qt::CaseInsensitive))
            continue;
        const QString value = line.mid(kName.size()).trimmed().section(QLatin1Char(' '), 0, 0);
        bool ok = false;
        const int dbm = value.toInt(&ok, 10);
        if (!ok)
            return LinkUnknown;
        *level = levelFromDbm(dbm);
        return LinkSignal;
    }
    return LinkUnknown;
}

int VNetworkStatus::levelFromDbm(int dbm)
{
    const qint64 level = 2 * (qint64(dbm) + 100);
    return int(std::clamp<qint64>(level, 0, 100));
}

int VNetworkStatus::wifiStrengthIndex(int level)
{
    return VWifiStrength::levelOf(level);
}

QString VNetworkStatus::bluetoothGlyph()
{
    return QString(QChar(0xF293));
}
