#include "wlaninfoex.h"

#include "vpaths.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>

namespace {

const char kDefaultGateway[] = "192.168.3.1";
const char kDefaultAddress[] = "192.168.3.21";
const char kDefaultDns1[] = "8.8.8.8";
const char kDefaultDns2[] = "8.2.2.2";
const char kDefaultPrefix[] = "24";

// The text after "key=" in the group, as the file holds it. The INI reader
// would end "dns" and "psk" at the first ';' (its comment sign, but
// NetworkManager's list separator) and split a key at its commas.
bool rawValue(const QByteArray& text, const QByteArray& group, const QByteArray& key, QString* value)
{
    bool inGroup = false;
    for (QByteArray line : text.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        // Blanks in front of a line and of a value go, as NetworkManager
        // reads them; a value keeps its own trailing ones.
        while (!line.isEmpty() && (line.at(0) == ' ' || line.at(0) == '\t'))
            line.remove(0, 1);
        if (line.startsWith('[')) {
            inGroup = line.trimmed() == '[' + group + ']';
            continue;
        }
        if (!inGroup || line.startsWith('#') || line.startsWith(';'))
            continue;
        const int eq = line.indexOf('=');
        if (eq > 0 && line.left(eq).trimmed() == key) {
            QByteArray v = line.mid(eq + 1);
            while (!v.isEmpty() && (v.at(0) == ' ' || v.at(0) == '\t'))
                v.remove(0, 1);
            *value = QString::fromUtf8(v);
            return true;
        }
    }
    return false;
}

} // namespace

WLanInfoEx::WLanInfoEx(QObject* parent, QString connectionName_)
    : QObject(parent), gateway(QLatin1String(kDefaultGateway)), address(QLatin1String(kDefaultAddress)),
      dns1(QLatin1String(kDefaultDns1)), dns2(QLatin1String(kDefaultDns2)), prefix(QLatin1String(kDefaultPrefix)),
      owner(parent), connectionName(std::move(connectionName_))
{
    const QString path = keyfilePath(connectionName);
    if (path.isEmpty()) {
        qWarning() << "WLanInfoEx: connection name not read:" << connectionName;
        return;
    }
    readKeyfile(path);
}

QString WLanInfoEx::keyfilePath(const QString& connectionName)
{
    if (connectionName.contains(QLatin1Char('/')) || connectionName.startsWith(QLatin1Char('.'))
        || connectionName.contains(QChar(0)))
        return QString();
    return VPaths::map(QStringLiteral("/etc/NetworkManager/system-connections/%1.nmconnection").arg(connectionName));
}

void WLanInfoEx::readKeyfile(const QString& path)
{
    // A missing file reads as empty: the defaults stay.
    QSettings file(path, QSettings::IniFormat);
    QByteArray text;
    QFile raw(path);
    if (raw.open(QIODevice::ReadOnly))
        text = raw.readAll();

    file.beginGroup(QStringLiteral("connection"));
    if (file.contains(QStringLiteral("uuid"))) {
        uuid = file.value(QStringLiteral("uuid")).toString();
        valid = true;
    }
    file.endGroup();

    file.beginGroup(QStringLiteral("ipv4"));
    if (file.contains(QStringLiteral("address1"))) {
        // The reader splits a value at commas: address[/prefix], gateway.
        const QStringList items = file.value(QStringLiteral("address1")).toStringList();
        if (!items.isEmpty()) {
            const QStringList parts = items.at(0).split(QLatin1Char('/'));
            address = parts.at(0);
            if (parts.size() > 1)
                prefix = parts.at(1);
            if (items.size() > 1)
                gateway = items.at(1);
        }
    }
    QString dns;
    if (rawValue(text, "ipv4", "dns", &dns)) {
        const QStringList servers = dns.split(QLatin1Char(';'));
        dns1 = servers.at(0);
        if (servers.size() > 1)
            dns2 = servers.at(1);
    }
    if (file.contains(QStringLiteral("method")) && file.value(QStringLiteral("method")).toString() == QLatin1String("auto"))
        dhcp = 1;
    file.endGroup();

    file.beginGroup(QStringLiteral("wifi"));
    hidden = file.value(QStringLiteral("hidden")).toString() == QLatin1String("true");
    file.endGroup();

    QString key;
    if (rawValue(text, "wifi-security", "psk", &key))
        psk = key;
}
