#pragma once

#include <QString>

#include <atomic>
#include <functional>

class QObject;

// A one-thread object's check that it is used from its own thread. A slip
// (the parameter mirror's catch-up run on the CAT thread, say) may be hidden
// from the thread checker by a lock both sides take just before and after,
// so the object says so itself: in the sanitizer and thread-checker builds
// (KR_THREAD_CHECKS) a call from another thread stops the program with a
// message naming the call and both threads; elsewhere the check costs
// nothing. The owner is the thread that first checks, or a QObject's own
// thread (which follows moveToThread).
class VThreadCheck
{
public:
    // Whether the checks are compiled in.
    static constexpr bool enabled()
    {
#ifdef KR_THREAD_CHECKS
        return true;
#else
        return false;
#endif
    }

    // The calling thread must be the one that checked first.
    void check(const char* what) const
    {
#ifdef KR_THREAD_CHECKS
        checkBound(what);
#else
        (void)what;
#endif
    }
    // The calling thread must be `object`'s own.
    static void checkObject(const QObject* object, const char* what)
    {
#ifdef KR_THREAD_CHECKS
        checkAffinity(object, what);
#else
        (void)object;
        (void)what;
#endif
    }

    // What a slip does instead of stopping the program (tests see the check
    // fire); null restores the stop. Returns the handler it replaced.
    using SlipHandler = std::function<void(const QString& message)>;
    static SlipHandler setSlipHandler(SlipHandler handler);

private:
    void checkBound(const char* what) const;
    static void checkAffinity(const QObject* object, const char* what);
    static void slipped(const char* what, const void* owner);

    mutable std::atomic<const void*> m_owner{nullptr};
};
