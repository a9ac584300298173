#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Argument lists for "nmcli", one per step of joining a network. Each value
// (network name, password, address) is one element exactly as given: they go
// to the command runner's argument-list form and never through a shell.
namespace wlannmcli {

extern const QString program;   // "nmcli"

// "-t -f NAME con show": the names of NetworkManager's connection profiles,
// one a line, terse (':' and '\' escaped with '\').
QStringList listConnectionNames();
// The names of that listing's output, unescaped; empty lines are skipped.
// Output that is not UTF-8 gives replacement characters, never a crash.
QStringList parseConnectionNames(const QByteArray& output);

// "con add type wifi con-name N ifname wlan0 ssid N"
QStringList addConnection(const QString& name);
// "con reload N"
QStringList reloadConnection(const QString& name);
// "con mod N wifi-sec.key-mgmt wpa-psk wifi-sec.psk P"
QStringList setWpaPsk(const QString& name, const QString& password);
// "con mod N ipv4.address A ipv4.gateway G ipv4.dns D ipv4.method auto|manual"
QStringList setIpv4(const QString& name, const QString& address, const QString& gateway, const QString& dns,
                    bool dhcp);
// "con mod N connection.autoconnect yes|no"
QStringList setAutoConnect(const QString& name, bool on);
// "con reload"
QStringList reloadAll();
// "dev wifi connect N", and "hidden yes" for a network that does not
// broadcast its name: NetworkManager then probes for it instead of looking
// it up among the scanned ones, which never list it.
QStringList connectTo(const QString& name, bool hidden = false);
// "con mod N 802-11-wireless.hidden yes": the profile of a network that does
// not broadcast its name, so NetworkManager probes for it when it activates
// the profile by itself (auto-connect) as well.
QStringList setHidden(const QString& name);

// The single steps of writing a profile field by field:
// "con mod N ipv4.address A/P ipv4.method auto|manual"
QStringList setIpv4Address(const QString& name, const QString& address, const QString& prefix, bool dhcp);
// "con mod N ipv4.gateway G"
QStringList setIpv4Gateway(const QString& name, const QString& gateway);
// "con mod N ipv4.dns D" (replaces the servers) and "con mod N +ipv4.dns D" (adds one)
QStringList setIpv4Dns(const QString& name, const QString& dns);
QStringList addIpv4Dns(const QString& name, const QString& dns);
// "con down N"
QStringList connectionDown(const QString& name);

} // namespace wlannmcli
