#pragma once

#include <QString>

#include <atomic>
#include <functional>

class QObject;

// A one-thread object's check that it is used from its own thread. A slip
// (the parameter mirror's catch-up run on the CAT thread, say) may be hidden
// from the thread checker by a lock both sides take just before and after,
// so the object says so itself: in the sanitizer and thread-checker builds
// (KR_THREAD_CHECKS, seen by the check's own source only) a call from
// another thread stops the program with a message naming the call and both
// threads; elsewhere the check returns at once. The owner is the thread that
// made the object, or the one it was handed to (bind), never whoever calls
// first: a slip that called before the owner would be taken for the owner and
// the owner's own call reported. A QObject's owner is its own thread (which
// follows moveToThread).
class VThreadCheck
{
public:
    // Owned by the thread that makes it.
    VThreadCheck();
    VThreadCheck(const VThreadCheck&) = delete;
    VThreadCheck& operator=(const VThreadCheck&) = delete;

    // Whether the checks are compiled in.
    static bool enabled();

    // Hands the object to the calling thread: one made in a thread for use
    // in another is bound by that thread as it takes the object up.
    void bind();
    // The calling thread must be the owner.
    void check(const char* what) const;
    // The calling thread must be `object`'s own.
    static void checkObject(const QObject* object, const char* what);

    // What a slip does instead of stopping the program (tests see the check
    // fire); null restores the stop. Returns the handler it replaced.
    using SlipHandler = std::function<void(const QString& message)>;
    static SlipHandler setSlipHandler(SlipHandler handler);

private:
    static void slipped(const char* what, const void* owner);

    std::atomic<const void*> m_owner;
};
