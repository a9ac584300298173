/*
 * Builds the argument lists that drive nmcli and turns its terse profile listing back into names.
 * Nothing here runs a command: each function returns a list for the caller to pass on, with the
 * program name kept apart. The profile name ties the steps together, since addConnection gives the
 * profile the name that the "con mod" and "con down" lists later use to find it.
 */
#include "wlannmcli.h"

// Built during static initialisation, so another file's static initialiser must not rely on it
// being ready.
const QString wlannmcli::program = QStringLiteral("nmcli");

namespace {
// Returns the list by value, so callers can append further setting and value pairs and have one
// nmcli call change them together.
QStringList modify(const QString& name, const QString& setting, const QString& value)
{
    return {QStringLiteral("con"), QStringLiteral("mod"), name, setting, value};
}
} // namespace

QStringList wlannmcli::listConnectionNames()
{
    return {QStringLiteral("-t"), QStringLiteral("-f"), QStringLiteral("NAME"), QStringLiteral("con"),
            QStringLiteral("show")};
}

QStringList wlannmcli::parseConnectionNames(const QByteArray& output)
{
    QStringList names;
    // Splitting before unescaping is enough, because the escapes cover only ':' and '\'. The
    // newline that ends the output leaves an empty last piece, skipped below.
    for (const QByteArray& raw : output.split('\n')) {
        QByteArray line = raw;
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        QByteArray name;
        name.reserve(line.size());
        // Works on bytes: "a\:b" gives "a:b", and "a\\b" gives "a\b", as the skipped backslash
        // cannot escape a second time.
        for (int i = 0; i < line.size(); ++i) {
            // A backslash takes the next byte as it is; a lone one at the end stays.
            if (line.at(i) == '\\' && i + 1 < line.size())
                ++i;
            name.append(line.at(i));
        }
        // nmcli never prints a NUL; a line holding one is no connection name
        // (and Qt's QByteArray conversion would stop at it).
        if (name.contains('\0'))
            continue;
        names << QString::fromUtf8(name.constData(), name.size());
    }
    return names;
}

// The name is used twice, as profile name and as SSID, and the profile is bound to wlan0.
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
    return modify(name, QStringLiteral("wifi-sec.key-mgmt"), QStringLiteral("wpa-psk"))
        << QStringLiteral("wifi-sec.psk") << password;
}

// The address goes in unchanged, so a prefix length must already be part of it, unlike in
// setIpv4Address.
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
    return modify(name, QStringLiteral("connection.autoconnect"), on ? QStringLiteral("yes") : QStringLiteral("no"));
}

QStringList wlannmcli::reloadAll()
{
    return {QStringLiteral("con"), QStringLiteral("reload")};
}

QStringList wlannmcli::connectTo(const QString& name, bool hidden)
{
    QStringList args{QStringLiteral("dev"), QStringLiteral("wifi"), QStringLiteral("connect"), name};
    // "hidden" and its value are two elements, as nmcli reads them as separate arguments.
    if (hidden)
        args << QStringLiteral("hidden") << QStringLiteral("yes");
    return args;
}

QStringList wlannmcli::setHidden(const QString& name)
{
    return modify(name, QStringLiteral("802-11-wireless.hidden"), QStringLiteral("yes"));
}

QStringList wlannmcli::setIpv4Address(const QString& name, const QString& address, const QString& prefix, bool dhcp)
{
    return modify(name, QStringLiteral("ipv4.address"), address + QLatin1Char('/') + prefix)
        << QStringLiteral("ipv4.method") << (dhcp ? QStringLiteral("auto") : QStringLiteral("manual"));
}

QStringList wlannmcli::setIpv4Gateway(const QString& name, const QString& gateway)
{
    return modify(name, QStringLiteral("ipv4.gateway"), gateway);
}

QStringList wlannmcli::setIpv4Dns(const QString& name, const QString& dns)
{
    return modify(name, QStringLiteral("ipv4.dns"), dns);
}

// The '+' keeps the servers already set, so a fresh list starts with setIpv4Dns.
QStringList wlannmcli::addIpv4Dns(const QString& name, const QString& dns)
{
    return modify(name, QStringLiteral("+ipv4.dns"), dns);
}

QStringList wlannmcli::connectionDown(const QString& name)
{
    return {QStringLiteral("con"), QStringLiteral("down"), name};
}
