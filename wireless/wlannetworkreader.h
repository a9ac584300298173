#pragma once

#include "accesspointprop.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

// What one Wi-Fi device gave in a refresh: either a scan was asked for, or
// the access points and the active wireless connections were listed.
struct WlanDeviceRead
{
    QString hwAddress;
    bool scanAsked = false;
    QString activePath;        // the last wireless active connection (empty: none)
    QStringList activeNames;   // "Id" of each wireless active connection, in order
    QList<AccessPointProp> accessPoints;
};

// One refresh: a record per Wi-Fi device, in NetworkManager's order (empty
// when the manager or its device list could not be read: logged).
struct WlanNetworkRead
{
    QList<WlanDeviceRead> devices;
};
Q_DECLARE_METATYPE(WlanNetworkRead)

// Reads the WLAN panel's view of NetworkManager on a pool thread, so a slow
// or hung NetworkManager (each call may wait for D-Bus's time-out) never
// holds the window's thread, nor the program's end (the pool is not the
// application's global one, which the end waits for). One read at a time; the result comes back
// queued as finished() in the reader's thread. A reader deleted while its
// read runs gets nothing back: the read stops at its next call and its
// result is dropped.
class WlanNetworkReader : public QObject
{
    Q_OBJECT
public:
    explicit WlanNetworkReader(QObject* parent = nullptr);
    ~WlanNetworkReader() override;

    // Starts a read; `scanRequested` is the panel's scan phase as the first
    // Wi-Fi device sees it (it flips once per Wi-Fi device). False, and
    // nothing started, while a read is still running.
    bool start(bool scanRequested);
    bool isBusy() const { return busy; }

    // The read itself, synchronous (the pool thread runs it); stops early
    // when `cancelled` becomes true.
    static WlanNetworkRead read(bool scanRequested, const std::atomic<bool>& cancelled);

    // Waits at most timeoutMs for every read still running, of any reader;
    // true when none is left. Nothing waits for them otherwise.
    static bool waitForReads(int timeoutMs);

signals:
    void finished(const WlanNetworkRead& result);

private:
    struct Shared;
    void deliver(const WlanNetworkRead& result);

    std::shared_ptr<Shared> shared;
    bool busy = false;
};
