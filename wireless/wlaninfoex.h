#pragma once

#include <QObject>
#include <QString>

// The stored settings of one NetworkManager connection profile, read from
// its keyfile "/etc/NetworkManager/system-connections/<name>.nmconnection"
// by the constructor, with fixed defaults for what the file does not hold.
// The owner reads the public fields.
class WLanInfoEx : public QObject
{
    Q_OBJECT
public:
    WLanInfoEx(QObject* parent, QString connectionName);

    // The keyfile of a connection name; empty for a name that would leave
    // the folder or name a hidden file ("/" anywhere, a leading ".").
    static QString keyfilePath(const QString& connectionName);

    qint32 autoConnect = 1;
    qint32 dhcp = 0;
    QString gateway;
    QString address;
    QString dns1;
    QString dns2;
    QString prefix;
    QString psk;
    QString uuid;
    QObject* owner = nullptr;
    bool valid = false; // the file holds a profile UUID
    QString connectionName;

private:
    void readKeyfile(const QString& path);
};
