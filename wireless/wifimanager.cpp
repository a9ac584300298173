/*
 * Hands any parent to QObject, which then deletes the manager with it.
 */
#include "wifimanager.h"

WifiManager::WifiManager(QObject* parent) : QObject(parent) {}
