#include "wlanbusopen.h"

#include "vsystembus.h"
#include "wlandbus.h"

#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>

#include <algorithm>
#include <thread>

namespace {

struct Waiter
{
    QObject* context;
    wlanbus::Answer answer;
};

struct OpenState
{
    QMutex mutex;
    bool pending = false;
    QList<Waiter> waiters;
    QDBusConnection bus{QString()};
    QString address;   // where `bus` goes
};

// Never destroyed: a connect thread left waiting at the end still finds it.
OpenState& state()
{
    static OpenState* s = new OpenState;
    return *s;
}

// The open connection when it goes where the bus is now.
bool usable(const OpenState& s)
{
    return s.bus.isConnected() && s.address == wlandbus::rootedAddress();
}

void connectAndAnswer(const QString& address)
{
    const QDBusConnection bus = wlandbus::openConnection(address);
    VSystemBus::noteConnectAnswered();
    OpenState& s = state();
    const QMutexLocker lock(&s.mutex);
    s.bus = bus;
    s.address = address;
    s.pending = false;
    // Posted under the lock: forget() takes it before its context goes, so
    // every context posted to is still there.
    for (const Waiter& waiter : qAsConst(s.waiters)) {
        const wlanbus::Answer answer = waiter.answer;
        QMetaObject::invokeMethod(waiter.context, [answer, bus] { answer(bus); }, Qt::QueuedConnection);
    }
    s.waiters.clear();
}

} // namespace

QDBusConnection wlanbus::current()
{
    OpenState& s = state();
    const QMutexLocker lock(&s.mutex);
    return usable(s) ? s.bus : QDBusConnection(QString());
}

void wlanbus::open(QObject* context, Answer answer)
{
    OpenState& s = state();
    const QMutexLocker lock(&s.mutex);
    if (usable(s)) {
        const QDBusConnection bus = s.bus;
        QMetaObject::invokeMethod(context, [answer = std::move(answer), bus] { answer(bus); }, Qt::QueuedConnection);
        return;
    }
    s.waiters.append(Waiter{context, std::move(answer)});
    if (s.pending)
        return;
    s.pending = true;
    VSystemBus::noteConnectStarted();
    // Detached: a connect the bus never answers is abandoned, not joined.
    std::thread(connectAndAnswer, wlandbus::rootedAddress()).detach();
}

void wlanbus::forget(QObject* context)
{
    OpenState& s = state();
    const QMutexLocker lock(&s.mutex);
    s.waiters.erase(std::remove_if(s.waiters.begin(), s.waiters.end(),
                                   [context](const Waiter& w) { return w.context == context; }),
                    s.waiters.end());
}
