#pragma once

// Qt's mutexes lock inside the uninstrumented Qt library, so ThreadSanitizer
// sees no ordering between the threads that share one; VLocker reports the
// hand-over itself when the build is instrumented.
#if defined(__SANITIZE_THREAD__)
#define KR_TSAN_ACTIVE 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KR_TSAN_ACTIVE 1
#endif
#endif
#ifdef KR_TSAN_ACTIVE
#include <sanitizer/tsan_interface.h>
#endif

namespace vnnamespace {

// Holds a QMutex or QRecursiveMutex for a scope, like QMutexLocker, and tells
// ThreadSanitizer (when present) that the lock orders the threads using it.
template <typename Mutex>
class VLocker
{
public:
    explicit VLocker(Mutex* mutex) : m_mutex(mutex) { relock(); }
    ~VLocker() { unlock(); }
    VLocker(const VLocker&) = delete;
    VLocker& operator=(const VLocker&) = delete;

    void unlock()
    {
        if (!m_locked)
            return;
        m_locked = false;
#ifdef KR_TSAN_ACTIVE
        __tsan_release(m_mutex);
#endif
        m_mutex->unlock();
    }
    void relock()
    {
        if (m_locked)
            return;
        m_mutex->lock();
#ifdef KR_TSAN_ACTIVE
        __tsan_acquire(m_mutex);
#endif
        m_locked = true;
    }

private:
    Mutex* m_mutex;
    bool m_locked = false;
};

} // namespace vnnamespace
