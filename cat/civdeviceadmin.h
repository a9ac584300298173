#pragma once

#include <QObject>
#include <QThread>

#include "civprofile.h"

class CivDevice;

// Owns the CAT server and the thread it runs in. The constructor starts the
// thread; the owner sets the server up (civDevice->setParams) and emits
// start(), which runs the server loop in that thread. The destructor stops
// the loop and joins the thread before anything the server uses goes away.
class CivDeviceAdmin : public QObject
{
    Q_OBJECT
public:
    explicit CivDeviceAdmin(QObject* parent = nullptr);
    // The server answers as the radio `profile` describes.
    explicit CivDeviceAdmin(const CivProfile& profile, QObject* parent = nullptr);
    ~CivDeviceAdmin() override;

    CivDevice* civDevice = nullptr;   // deleted by its thread when that finishes

signals:
    void start();

private:
    QThread m_thread;
};
