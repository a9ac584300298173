#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

// The state of one remote Bluetooth device as "bluetoothctl info <address>"
// reports it: name, alias and four yes/no flags, read by the owner from the
// public fields. Each update blocks the caller for up to 30 s.
class BluetoothInfo : public QObject
{
    Q_OBJECT
public:
    BluetoothInfo(QObject* parent, QString address);

    // Address and name of one "Device <address> <name>" line of the tool's
    // listing; empty for a line without "Device".
    static QStringList parseDeviceLine(QString line);
    // True for six hex pairs separated by ':' (the only form ever run).
    static bool isDeviceAddress(const QString& address);

    // Reads the tool's output into the fields. Values start at fixed
    // indices: a line with a leading blank keeps it, and a final line without
    // a line feed loses its last character. Flags are only ever set.
    void parseInfoOutput(const QByteArray& output);

    QString address;
    bool paired = false;
    bool trusted = false;
    bool blocked = false;
    bool connected = false;
    QString name;
    QString alias;
    QString queriedAddress;

public slots:
    void slot_updateInfo();
};
