/*
 * Compares the calling thread with the recorded owner, or with a QObject's own thread, and passes
 * a mismatch to slipped(). That either calls the installed handler or ends the program. The owner
 * is atomic, and the handler is shared by all checks under a mutex.
 */
#include "vthreadcheck.h"

#include <QMutex>
#include <QObject>
#include <QThread>

namespace {

QMutex g_handlerMutex;
VThreadCheck::SlipHandler g_handler;

} // namespace

VThreadCheck::SlipHandler VThreadCheck::setSlipHandler(SlipHandler handler)
{
    QMutexLocker lock(&g_handlerMutex);
    // After the swap the parameter holds the former handler, which is what goes back to the
    // caller.
    std::swap(g_handler, handler);
    return handler;
}

bool VThreadCheck::enabled()
{
#ifdef KR_THREAD_CHECKS
    return true;
#else
    return false;
#endif
}

VThreadCheck::VThreadCheck()
    : m_owner(enabled() ? QThread::currentThread() : nullptr)
{
}

void VThreadCheck::bind()
{
    if (enabled())
        m_owner.store(QThread::currentThread());
}

void VThreadCheck::check(const char* what) const
{
    if (!enabled())
        return;
    const void* owner = m_owner.load();
    if (owner != QThread::currentThread())
        slipped(what, owner);
}

void VThreadCheck::checkObject(const QObject* object, const char* what)
{
    if (!enabled())
        return;
    const void* owner = object ? object->thread() : nullptr;
    // A null object passes unreported; an object that has no thread is reported, since its null
    // owner matches no caller.
    if (!object || owner == QThread::currentThread())
        return;
    slipped(what, owner);
}

void VThreadCheck::slipped(const char* what, const void* owner)
{
    const QString message = QStringLiteral("%1 called from thread %2; it belongs to thread %3")
                                .arg(QLatin1String(what))
                                .arg(quintptr(QThread::currentThread()), 0, 16)
                                .arg(quintptr(owner), 0, 16);
    SlipHandler handler;
    {
        QMutexLocker lock(&g_handlerMutex);
        // Copied so that it runs without the mutex: a handler that calls setSlipHandler() would
        // otherwise block on it for ever.
        handler = g_handler;
    }
    if (handler) {
        handler(message);
        return;
    }
    qFatal("[FATAL] thread slip: %s", qPrintable(message));
}
