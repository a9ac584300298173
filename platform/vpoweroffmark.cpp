#include "vpoweroffmark.h"

#include "vcommandrunner.h"

#include <QDebug>

#include <atomic>

namespace {

std::atomic<bool> g_set { false };

} // namespace

VPowerOffMark& VPowerOffMark::instance()
{
    static VPowerOffMark* mark = new VPowerOffMark;   // outlives every window that listens
    return *mark;
}

bool VPowerOffMark::isSet()
{
    return g_set.load();
}

void VPowerOffMark::set()
{
    if (!g_set.exchange(true))
        qDebug() << "[INFO] power off: nothing keys from here on";
}

void VPowerOffMark::fail(const QString& reason)
{
    g_set.store(false);
    qDebug().noquote() << "[ERR] power off failed:" << reason << "- the radio stays on and may transmit again";
    emit instance().failed(reason);
}

void VPowerOffMark::lift()
{
    g_set.store(false);
}

bool VPowerOffMark::runCommand(const QString& line)
{
    const vcommand_result_t r = VCommandRunner::runLine(line);
    if (!r.ok())
        fail(QStringLiteral("%1 (exit %2)").arg(r.error).arg(r.exitCode));
    return r.ok();
}
