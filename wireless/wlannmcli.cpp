#include "wlannmcli.h"

const QString wlannmcli::program = QStringLiteral("nmcli");

QStringList wlannmcli::addConnection(const QString& name)
{
    return {QStringLiteral("con"), QStringLiteral("add"), QStringLiteral("type"), QStringLiteral("wifi"),
            QStringLiteral("con-name"), name, QStringLiteral("ifname"), QStringLiteral("wlan0"),
            QStringLiteral("ssid"), name};
}

QStringList wlannmcli::reloadConnection(const QString& name)
{
    return {QStringLiteral("con"), QStringLiteral("reload"), name};
}

QStringList wlannmcli::setWpaPsk(const QString& name, const QString& password)
{
    return {QStringLiteral("con"), QStringLiteral("mod"), name, QStringLiteral("wifi-sec.key-mgmt"),
            QStringLiteral("wpa-psk"), QStringLiteral("wifi-sec.psk"), password};
}

QStringList wlannmcli::setIpv4(const QString& name, const QString& address, const QString& gateway,
                               const QString& dns, bool dhcp)
{
    return {QStringLiteral("con"), QStringLiteral("mod"), name,
            QStringLiteral("ipv4.address"), address,
            QStringLiteral("ipv4.gateway"), gateway,
            QStringLiteral("ipv4.dns"), dns,
            QStringLiteral("ipv4.method"), dhcp ? QStringLiteral("auto") : QStringLiteral("manual")};
}

QStringList wlannmcli::setAutoConnect(const QString& name, bool on)
{
    return {QStringLiteral("con"), QStringLiteral("mod"), name, QStringLiteral("connection.autoconnect"),
            on ? QStringLiteral("yes") : QStringLiteral("no")};
}

QStringList wlannmcli::reloadAll()
{
    return {QStringLiteral("con"), QStringLiteral("reload")};
}

QStringList wlannmcli::connectTo(const QString& name)
{
    return {QStringLiteral("dev"), QStringLiteral("wifi"), QStringLiteral("connect"), name};
}
