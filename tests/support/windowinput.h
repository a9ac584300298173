#pragma once

// Events sent to a main window as the input thread posts them, and the store
// items the window tests read and set by one short name.

#include "knobevent.h"
#include "vparamadmin.h"
#include "vradioevent.h"
#include "vwindowinputsink.h"

#include <QApplication>
#include <QKeyEvent>
#include <QString>

namespace krtest {

inline void sendKey(QObject* to, QEvent::Type type, int key, Qt::KeyboardModifiers mods, const QString& text)
{
    QKeyEvent e(type, key, mods, text, false, 1);
    QApplication::sendEvent(to, &e);
}

// A key as the input worker delivers it: through the input seam to the
// window on top, then what that window hands on, delivered.
inline void routeKey(QEvent::Type type, int key, Qt::KeyboardModifiers mods, const QString& text)
{
    post_key_event(new QKeyEvent(type, key, mods, text, false, 1));
    // Events posted while these are delivered wait for the next round.
    for (int i = 0; i < 4; ++i)
        QCoreApplication::sendPostedEvents();
}

inline void sendKnob(QObject* to, int delta, int modifier)
{
    QWheelEvent e = knobEvent(delta, modifier);
    QApplication::sendEvent(to, &e);
}

// A click (1000) or long press (1001) of a key-table key.
inline void sendRadioEvent(QObject* to, int type, quint32 code)
{
    VRadioEvent e(QEvent::Type(type), code);
    QApplication::sendEvent(to, &e);
}

// "name" is a wparam item, "vfo:name" the front VFO's, "vfob:name" VFO B's.
inline int storeValue(const VParamAdmin& store, const QString& key)
{
    if (key.startsWith(QLatin1String("vfo:")))
        return store.vfoFront(key.mid(4)).value.toInt();
    if (key.startsWith(QLatin1String("vfob:")))
        return store.paramItem(QStringLiteral("vfob"), key.mid(5)).value.toInt();
    return store.paramItem(QStringLiteral("wparam"), key).value.toInt();
}

inline void setStoreValue(VParamAdmin& store, const QString& key, int v)
{
    if (key.startsWith(QLatin1String("vfo:")))
        store.setVfoFront(key.mid(4), v);
    else if (key.startsWith(QLatin1String("vfob:")))
        store.setParamItem(QStringLiteral("vfob"), key.mid(5), v);
    else
        store.setParamItem(QStringLiteral("wparam"), key, v);
}

} // namespace krtest
