#pragma once

// GLib's headers use "signals" as a name, which Qt defines as a macro.
#pragma push_macro("signals")
#undef signals
#include "adapter.h"
#pragma pop_macro("signals")

#include <QObject>

// One Bluetooth LE discovery of a fixed length on the default adapter, for a
// worker thread: the slot blocks its thread for the whole run and delivers
// results to the two library callbacks, which therefore run in that thread
// and must not touch GUI objects. The run uses a GLib context and a bus
// connection of its own, so the GUI thread's context and shared connection
// are left alone.
class BtDiscoveryWorker : public QObject
{
    Q_OBJECT
public:
    // Either callback may be null.
    BtDiscoveryWorker(QObject* parent, AdapterDiscoveryResultCallback resultCallback,
                      AdapterDiscoveryStateChangeCallback stateCallback);
    ~BtDiscoveryWorker() override;

public slots:
    // Discovers for `tmo` seconds at RSSI -100 and above, then
    // sig_finished(0); sig_finished(-22) at once without an adapter.
    void slot_doWorkDiscovering(quint32 tmo);

signals:
    void sig_finished(int r);

private:
    AdapterDiscoveryResultCallback m_resultCallback;
    AdapterDiscoveryStateChangeCallback m_stateCallback;
};
