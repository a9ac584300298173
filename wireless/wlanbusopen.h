#pragma once

#include <QDBusConnection>

#include <functional>

class QObject;

// The system-bus connection the NetworkManager readers use, made without
// waiting: the connect runs on a thread of its own (Qt's connect waits for
// the bus daemon's Hello with no bound), and its answer is taken in the
// asker's own thread. A bus daemon that never answers holds that thread
// only: nothing on a window's path and nothing of the program's end waits
// for it (VSystemBus::connectOutstanding()).
namespace wlanbus {

using Answer = std::function<void(const QDBusConnection& bus)>;

// The open connection, or an unconnected one when none is open yet (never
// waits).
QDBusConnection current();

// Connects when no connection is open and calls `answer` with the result
// (connected or not) in `context`'s thread once the bus answers, always
// after open() returned. One connect is out at a time; askers meanwhile
// wait for its answer. `context` must call forget() before it goes.
void open(QObject* context, Answer answer);

// Drops what `context` still waits for: no answer reaches it any more.
void forget(QObject* context);

} // namespace wlanbus
