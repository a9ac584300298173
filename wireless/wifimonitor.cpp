/*
 * Blocks its thread's event loop in start(), so stop() must be called directly, not queued.
 */
#include "wifimonitor.h"

#include <QThread>

WifiMonitor::WifiMonitor(QObject* parent) : QObject(parent) {}

WifiMonitor::~WifiMonitor() { m_shared.reset(); }

void WifiMonitor::start()
{
    while (!m_stop.load())
        QThread::sleep(5);
}

void WifiMonitor::stop() { m_stop.store(true); }
