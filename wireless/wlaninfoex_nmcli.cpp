// Writing a connection profile back through nmcli, one step a box.
#include "wlaninfoex.h"

#include "dialogexecutecmd.h"
#include "vcommandline.h"
#include "wlannmcli.h"

#include <QDebug>
#include <QList>
#include <QPointer>
#include <QWidget>

bool WLanInfoEx::runCommand(const QString& program, const QStringList& args)
{
    // The box is a child of the owner widget, or has no parent when the owner is not a widget. The
    // guarded pointer turns null if the box is destroyed during execCommand(), so it is tested
    // before the results are read.
    QPointer<DialogExecuteCmd> box = new DialogExecuteCmd(qobject_cast<QWidget*>(owner));
    box->cmdList << program;
    box->argList << args;
    box->execCommand(0, QString());
    if (!box)
        return false;   // its parent went while it ran
    // One command was queued, so anything but exactly one result counts as failure. With an empty
    // list value(0) below yields a default result instead of reading out of range.
    const bool ok = box->resultList.size() == 1 && box->resultList.first().ok();
    if (!ok) {
        const vcommand_result_t r = box->resultList.value(0);
        QString message = QString::fromLocal8Bit(r.errorOutput).trimmed();
        if (message.isEmpty())
            message = r.error;
        // The tool may repeat its arguments, the password among them.
        qWarning().noquote() << "[ERR] Command failed:" << program
                             << VCommandLine::maskSecrets(args).join(QLatin1Char(' ')) << "exit" << r.exitCode
                             << VCommandLine::maskSecrets(message);
    }
    box->deleteLater();
    return ok;
}

bool WLanInfoEx::saveConnection()
{
    const QString& n = connectionName;
    QList<QStringList> steps;
    // This has to come first, because the later steps change the profile of this name.
    if (!valid)
        steps << wlannmcli::addConnection(n);
    if (secured)
        steps << wlannmcli::setWpaPsk(n, psk);
    // The dhcp flag travels with the address, so an empty address leaves the method unwritten too.
    // The address goes before the gateway because NetworkManager takes no gateway on a profile
    // without addresses.
    if (!address.isEmpty())
        steps << wlannmcli::setIpv4Address(n, address, prefix, dhcp != 0);
    if (!gateway.isEmpty())
        steps << wlannmcli::setIpv4Gateway(n, gateway);
    if (!dns1.isEmpty())
        steps << wlannmcli::setIpv4Dns(n, dns1);
    if (!dns2.isEmpty())
        steps << wlannmcli::addIpv4Dns(n, dns2);
    if (hidden)
        steps << wlannmcli::setHidden(n);
    steps << wlannmcli::setAutoConnect(n, autoConnect != 0);

    // Each step is a separate nmcli run, so steps done before a failure stay in effect; nothing is
    // rolled back.
    for (const QStringList& step : qAsConst(steps)) {
        if (!runCommand(wlannmcli::program, step)) {
            qWarning().noquote() << "[ERR] The connection" << n << "was not saved, stopped at:"
                                 << VCommandLine::maskSecrets(step).join(QLatin1Char(' '));
            return false;
        }
    }
    return true;
}

bool WLanInfoEx::activateConnection()
{
    return runCommand(wlannmcli::program, wlannmcli::connectTo(connectionName, hidden));
}
