// The older WLAN panel joining and leaving networks, and taking the active
// connection down when closed with Wi-Fi off.
#include "wlanpanel.h"

#include "vcommandrunner.h"
#include "wlaninfoex.h"
#include "wlannmcli.h"

#include <QDebug>
#include <QEventLoop>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTimer>

namespace kr530 {

namespace {

void logDownFailure(const QString& name, const vcommand_result_t& r)
{
    qWarning().noquote() << "can't disconnect from" << name << r.exitCode
                         << QString::fromLocal8Bit(r.output + r.errorOutput).trimmed() << r.error;
}

} // namespace

DialogWLanSetting::~DialogWLanSetting()
{
    monitorTimer->stop();
    // The active connection as last read: asking NetworkManager now could
    // hold the screen as long as it does not answer.
    if (devicePath.isEmpty())
        return;
    if (wifiEnable() == 0 && !activeName.isEmpty()) {
        const QString name = activeName;
        qDebug() << "disconnect" << name;
        if (!name.isEmpty()) {
            // Started and left to finish on its own: the panel is going, and
            // the screen must not wait for NetworkManager.
            VCommandJob* job = VCommandRunner::startArgs(wlannmcli::program, wlannmcli::connectionDown(name),
                                                         downTimeoutMs);
            if (job) {
                const auto finish = [job, name](const vcommand_result_t& r) {
                    if (!r.ok())
                        logDownFailure(name, r);
                    job->deleteLater();
                };
                if (job->isFinished())
                    finish(job->result());
                else
                    QObject::connect(job, &VCommandJob::finished, job, finish);
            }
        }
    }
}

bool DialogWLanSetting::connectionDown(const QString& name)
{
    QPointer<VCommandJob> job = VCommandRunner::startArgs(wlannmcli::program, wlannmcli::connectionDown(name),
                                                          downTimeoutMs);
    if (!job)
        return false;
    if (!job->isFinished()) {
        // The screen keeps drawing while NetworkManager takes the connection
        // down; the runner ends the command at its time-out.
        QEventLoop loop;
        connect(job.data(), &VCommandJob::finished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!job)
        return false;
    const vcommand_result_t r = job->result();
    job->deleteLater();
    if (!r.ok())
        logDownFailure(name, r);
    return r.ok();
}

void DialogWLanSetting::fillProfile(WLanInfoEx& profile) const
{
    profile.dhcp = switchButtons.value(2) && switchButtons.at(2)->isChecked() ? 1 : 0;
    profile.autoConnect = switchButtons.value(1) && switchButtons.at(1)->isChecked() ? 1 : 0;
    QString* const targets[] = {&profile.psk, &profile.address, &profile.gateway,
                                &profile.dns1, &profile.dns2, &profile.prefix};
    for (int i = 0; i < int(sizeof(targets) / sizeof(targets[0])); ++i) {
        if (QLineEdit* f = field(i))
            *targets[i] = f->text();
    }
}

void DialogWLanSetting::connectToAccessPoint()
{
    if (busy || devicePath.isEmpty() || !apListView)
        return;
    const int row = apListView->currentIndex().row();
    if (row < 0 || row >= listedSsids.size())
        return;
    const QString target = listedSsids.at(row);
    const QString active = deviceActiveSsid();
    qDebug() << "Target SSID:" << target << "Active SSID:" << active << "Connection name:" << activeName;

    // No key reaches the panel until this is done; the monitor waits too.
    QPointer<DialogWLanSetting> self(this);
    const bool monitoring = monitorTimer->isActive();
    busy = true;
    monitorTimer->stop();
    setAllButtonsEnable(false);
    const auto done = [this, monitoring] {
        busy = false;
        scanState = 1;
        setAllButtonsEnable(true);
        if (monitoring)
            monitorTimer->start();
    };

    // NetworkManager takes a connection down by its own name, which need not
    // be the SSID.
    const QString down = activeName.isEmpty() ? active : activeName;
    if (!active.isEmpty() && active == target) {
        qDebug() << "disconnect from " << active;
        connectionDown(down);
        if (!self)
            return;
        if (QPushButton* key = functionButton(1))
            key->setText(QStringLiteral("CONNECT"));
        done();
        return;
    }
    if (!active.isEmpty()) {
        connectionDown(down);   // a failure is logged; joining goes on
        if (!self)
            return;
    }

    // No parent: the command boxes run event loops, and a stack object must
    // not be among the children a closing panel deletes.
    WLanInfoEx profile(nullptr, target);
    profile.owner = this;
    fillProfile(profile);
    profile.secured = listedSecured.value(row, true);
    qDebug() << "connect to " << target << ", exist flag=" << (profile.valid ? "true" : "false");
    if (profile.saveConnection() && self)
        profile.activateConnection();
    if (self)
        done();
}

} // namespace kr530
