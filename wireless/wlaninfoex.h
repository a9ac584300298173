#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// The stored settings of one NetworkManager connection profile, read from
// its keyfile "/etc/NetworkManager/system-connections/<name>.nmconnection"
// by the constructor, with fixed defaults for what the file does not hold.
// The owner reads the public fields, may change them and write the profile
// back with saveConnection() (wlaninfoex_nmcli.cpp).
class WLanInfoEx : public QObject
{
    Q_OBJECT
public:
    WLanInfoEx(QObject* parent, QString connectionName);

    // The keyfile of a connection name; empty for a name that would leave
    // the folder or name a hidden file ("/" anywhere, a leading ".").
    static QString keyfilePath(const QString& connectionName);

    // Runs one command without a shell in a "Please Wait" box over the
    // owner (when it is a widget), the box closing as soon as the command
    // ends. True when the command ran and exited with status 0.
    bool runCommand(const QString& program, const QStringList& args);
    // Writes the fields into NetworkManager's profile with nmcli, one step
    // a box: adds the profile when there is none, then key, address and
    // method, gateway, DNS servers, the hidden mark and auto-connect; empty
    // fields, the mark on a network that shows its name and, on an
    // open network, the key are left out. Stops at the first failing step
    // (logged, the password masked); true when every step succeeded.
    bool saveConnection();
    // "nmcli dev wifi connect <name>" ("hidden yes" after it for a hidden
    // network); true when it succeeded.
    bool activateConnection();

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
    // The network asks for a key (WPA or RSN flags): saveConnection() sets
    // WPA-PSK and the password only then.
    bool secured = true;
    // The network does not broadcast its name (the keyfile's "hidden" in
    // [wifi]): saveConnection() marks the profile so and activateConnection()
    // asks NetworkManager to probe for it.
    bool hidden = false;

private:
    void readKeyfile(const QString& path);
};
