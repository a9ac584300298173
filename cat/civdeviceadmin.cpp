/*
 * Builds the CAT server, moves it to its own thread and ties its start and its deletion to
 * signals.
 */
#include "civdeviceadmin.h"

#include "civdevice.h"

#include <QDebug>

CivDeviceAdmin::CivDeviceAdmin(QObject* parent) : CivDeviceAdmin(CivProfile(), parent) {}

CivDeviceAdmin::CivDeviceAdmin(const CivProfile& profile, QObject* parent) : QObject(parent)
{
    m_thread.setObjectName(QStringLiteral("civ"));
    civDevice = new CivDevice(profile);
    civDevice->moveToThread(&m_thread);
    connect(this, &CivDeviceAdmin::start, civDevice, &CivDevice::start);
    connect(&m_thread, &QThread::finished, civDevice, &QObject::deleteLater);
    m_thread.start();
    qDebug() << this << "created";
}

CivDeviceAdmin::~CivDeviceAdmin()
{
    // Called directly from the destroying thread: quit() takes effect only once the server's loop
    // has returned.
    civDevice->stop();
    m_thread.quit();
    m_thread.wait();
}
