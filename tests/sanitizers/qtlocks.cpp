// Tells the thread checker about Qt's locks. Qt here is the distribution's,
// built without the checker, so QMutex::lock() and unlock() are atomics and a
// futex it cannot see: every member guarded by a QMutex would look racy. Each
// function below stands in front of Qt's own (this library comes before
// libQt5Core in every executable of the thread-checker build), reports the
// acquire or release on the lock's address through the checker's interface
// and calls Qt's function, found with dlsym(RTLD_NEXT).
//
// Calls Qt makes to its own locks stay inside libQt5Core and are not seen,
// which is why QWaitCondition::wait() reports the release and re-acquire of
// the mutex it is given, and why a QThread's end is reported here: wait() and
// isFinished() learn of it under a lock inside libQt5Core.
//
// For the same reason a posted event, a queued call or a signal's delivery is
// handed to the receiver's thread where the checker cannot see it. Each
// hand-over is released on a key of its own and acquired only where Qt orders
// it: the receiver's handling of the very event or call posted, and the call
// of a connection's own slot that each emission of its signal makes. A value Qt
// copies for a queued call or signal, of a type the program registered, is
// released on the copy and acquired where it is read and destroyed.
#include <QByteArray>
#include <QCoreApplication>
#include <QMetaMethod>
#include <QMetaType>
#include <QMutex>
#include <QReadWriteLock>
#include <QThread>
#include <QThreadStorage>
#include <QVariant>
#include <QtGlobal>
#include <QWaitCondition>

#include <sanitizer/tsan_interface.h>

#include <dlfcn.h>
#include <link.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// Qt's function behind one of ours, looked up on first use: Qt's own static
// initialisers may lock before this library's would run.
template <typename Fn>
Fn realFunction(std::atomic<void *> &slot, const char *symbol)
{
    void *fn = slot.load(std::memory_order_acquire);
    if (!fn) {
        fn = dlsym(RTLD_NEXT, symbol);
        if (!fn) {
            std::fprintf(stderr, "qtlocks: %s not found after this library: %s\n", symbol, dlerror());
            std::abort();
        }
        slot.store(fn, std::memory_order_release);
    }
    return reinterpret_cast<Fn>(fn);
}

#define KR_REAL(symbol, type)                                                                                \
    static std::atomic<void *> slot_{nullptr};                                                               \
    const auto real = realFunction<type>(slot_, symbol)

// A QReadWriteLock's unlock() does not say whether it ends a read or a write;
// the checker needs to know. Each thread keeps the modes of the locks it holds.
struct HeldLock
{
    const void *lock;
    bool read;
};
constexpr int kMaxHeld = 64;
thread_local HeldLock t_held[kMaxHeld];
thread_local int t_heldCount = 0;

void rememberHeld(const void *lock, bool read)
{
    if (t_heldCount < kMaxHeld)
        t_held[t_heldCount++] = {lock, read};
}

bool forgetHeld(const void *lock)
{
    for (int i = t_heldCount - 1; i >= 0; --i) {
        if (t_held[i].lock == lock) {
            const bool read = t_held[i].read;
            for (int j = i; j + 1 < t_heldCount; ++j)
                t_held[j] = t_held[j + 1];
            --t_heldCount;
            return read;
        }
    }
    return false;
}

bool tryLocked(void *addr, unsigned flags, bool locked)
{
    __tsan_mutex_post_lock(addr, __tsan_mutex_try_lock | flags | (locked ? 0u : __tsan_mutex_try_lock_failed), 0);
    return locked;
}

// Whether code at this address belongs to the executable itself, where the
// program's code is, rather than to a library.
const void *mainProgramBase()
{
    static const void *const base = [] {
        const void *found = nullptr;
        dl_iterate_phdr(
            [](dl_phdr_info *info, size_t, void *data) {
                *static_cast<const void **>(data) = reinterpret_cast<const void *>(info->dlpi_addr);
                return 1; // the first entry is the executable
            },
            &found);
        return found;
    }();
    return base;
}

bool calledByTheProgram(const void *returnAddress)
{
    Dl_info info{};
    return dladdr(returnAddress, &info) != 0 && info.dli_fbase == mainProgramBase();
}

} // namespace

void QMutex::lock() QT_MUTEX_LOCK_NOEXCEPT
{
    KR_REAL("_ZN6QMutex4lockEv", void (*)(QMutex *));
    __tsan_mutex_pre_lock(this, 0);
    real(this);
    __tsan_mutex_post_lock(this, 0, 0);
}

bool QMutex::tryLock(int timeout) QT_MUTEX_LOCK_NOEXCEPT
{
    KR_REAL("_ZN6QMutex7tryLockEi", bool (*)(QMutex *, int));
    __tsan_mutex_pre_lock(this, __tsan_mutex_try_lock);
    return tryLocked(this, 0, real(this, timeout));
}

void QMutex::unlock() noexcept
{
    KR_REAL("_ZN6QMutex6unlockEv", void (*)(QMutex *));
    __tsan_mutex_pre_unlock(this, 0);
    real(this);
    __tsan_mutex_post_unlock(this, 0);
}

// A lock's address may be used again by the next object: the checker forgets
// what it knew about it when the lock goes. Only for the program's own locks:
// a lock of Qt's own (QtDBus's pending calls and connections) goes after a
// reference count inside Qt that orders it after its last use, which the
// checker cannot see; its memory is forgotten anyway when it is freed.
QMutex::~QMutex()
{
    KR_REAL("_ZN6QMutexD2Ev", void (*)(QMutex *));
    if (calledByTheProgram(__builtin_return_address(0)))
        __tsan_mutex_destroy(this, 0);
    real(this);
}

QRecursiveMutex::~QRecursiveMutex()
{
    KR_REAL("_ZN15QRecursiveMutexD2Ev", void (*)(QRecursiveMutex *));
    if (calledByTheProgram(__builtin_return_address(0)))
        __tsan_mutex_destroy(this, 0);
    real(this);
}

void QReadWriteLock::lockForRead()
{
    KR_REAL("_ZN14QReadWriteLock11lockForReadEv", void (*)(QReadWriteLock *));
    __tsan_mutex_pre_lock(this, __tsan_mutex_read_lock);
    real(this);
    __tsan_mutex_post_lock(this, __tsan_mutex_read_lock, 0);
    rememberHeld(this, true);
}

bool QReadWriteLock::tryLockForRead()
{
    KR_REAL("_ZN14QReadWriteLock14tryLockForReadEv", bool (*)(QReadWriteLock *));
    __tsan_mutex_pre_lock(this, __tsan_mutex_try_lock | __tsan_mutex_read_lock);
    const bool locked = tryLocked(this, __tsan_mutex_read_lock, real(this));
    if (locked)
        rememberHeld(this, true);
    return locked;
}

bool QReadWriteLock::tryLockForRead(int timeout)
{
    KR_REAL("_ZN14QReadWriteLock14tryLockForReadEi", bool (*)(QReadWriteLock *, int));
    __tsan_mutex_pre_lock(this, __tsan_mutex_try_lock | __tsan_mutex_read_lock);
    const bool locked = tryLocked(this, __tsan_mutex_read_lock, real(this, timeout));
    if (locked)
        rememberHeld(this, true);
    return locked;
}

void QReadWriteLock::lockForWrite()
{
    KR_REAL("_ZN14QReadWriteLock12lockForWriteEv", void (*)(QReadWriteLock *));
    __tsan_mutex_pre_lock(this, 0);
    real(this);
    __tsan_mutex_post_lock(this, 0, 0);
    rememberHeld(this, false);
}

bool QReadWriteLock::tryLockForWrite()
{
    KR_REAL("_ZN14QReadWriteLock15tryLockForWriteEv", bool (*)(QReadWriteLock *));
    __tsan_mutex_pre_lock(this, __tsan_mutex_try_lock);
    const bool locked = tryLocked(this, 0, real(this));
    if (locked)
        rememberHeld(this, false);
    return locked;
}

bool QReadWriteLock::tryLockForWrite(int timeout)
{
    KR_REAL("_ZN14QReadWriteLock15tryLockForWriteEi", bool (*)(QReadWriteLock *, int));
    __tsan_mutex_pre_lock(this, __tsan_mutex_try_lock);
    const bool locked = tryLocked(this, 0, real(this, timeout));
    if (locked)
        rememberHeld(this, false);
    return locked;
}

void QReadWriteLock::unlock()
{
    KR_REAL("_ZN14QReadWriteLock6unlockEv", void (*)(QReadWriteLock *));
    const unsigned flags = forgetHeld(this) ? __tsan_mutex_read_lock : 0u;
    __tsan_mutex_pre_unlock(this, flags);
    real(this);
    __tsan_mutex_post_unlock(this, flags);
}

QReadWriteLock::~QReadWriteLock()
{
    KR_REAL("_ZN14QReadWriteLockD2Ev", void (*)(QReadWriteLock *));
    if (calledByTheProgram(__builtin_return_address(0)))
        __tsan_mutex_destroy(this, 0);
    real(this);
}

// The wait gives the lock up and takes it again, in the same mode, inside
// libQt5Core. Qt refuses a recursive mutex without unlocking it.
namespace {

template <typename Wait>
bool waitReleasing(QMutex *mutex, Wait wait)
{
    if (!mutex || mutex->isRecursive())
        return wait();
    __tsan_mutex_pre_unlock(mutex, 0);
    __tsan_mutex_post_unlock(mutex, 0);
    const bool woken = wait();
    __tsan_mutex_pre_lock(mutex, 0);
    __tsan_mutex_post_lock(mutex, 0, 0);
    return woken;
}

template <typename Wait>
bool waitReleasing(QReadWriteLock *lock, Wait wait)
{
    if (!lock)
        return wait();
    const bool read = forgetHeld(lock);
    const unsigned flags = read ? __tsan_mutex_read_lock : 0u;
    __tsan_mutex_pre_unlock(lock, flags);
    __tsan_mutex_post_unlock(lock, flags);
    const bool woken = wait();
    __tsan_mutex_pre_lock(lock, flags);
    __tsan_mutex_post_lock(lock, flags, 0);
    rememberHeld(lock, read);
    return woken;
}

// The address quit() releases on: one byte into the QThread, apart from the
// address its end is released on.
void *quitKey(const QThread *thread)
{
    return reinterpret_cast<char *>(const_cast<QThread *>(thread)) + 1;
}

// What the thread did is ordered before an answer that it has ended.
bool endedAcquired(const QThread *thread, bool ended)
{
    if (ended)
        __tsan_acquire(const_cast<QThread *>(thread));
    return ended;
}

} // namespace

bool QWaitCondition::wait(QMutex *lockedMutex, QDeadlineTimer deadline)
{
    KR_REAL("_ZN14QWaitCondition4waitEP6QMutex14QDeadlineTimer", bool (*)(QWaitCondition *, QMutex *, QDeadlineTimer));
    return waitReleasing(lockedMutex, [&] { return real(this, lockedMutex, deadline); });
}

bool QWaitCondition::wait(QMutex *lockedMutex, unsigned long time)
{
    KR_REAL("_ZN14QWaitCondition4waitEP6QMutexm", bool (*)(QWaitCondition *, QMutex *, unsigned long));
    return waitReleasing(lockedMutex, [&] { return real(this, lockedMutex, time); });
}

bool QWaitCondition::wait(QReadWriteLock *lockedReadWriteLock, QDeadlineTimer deadline)
{
    KR_REAL("_ZN14QWaitCondition4waitEP14QReadWriteLock14QDeadlineTimer",
            bool (*)(QWaitCondition *, QReadWriteLock *, QDeadlineTimer));
    return waitReleasing(lockedReadWriteLock, [&] { return real(this, lockedReadWriteLock, deadline); });
}

bool QWaitCondition::wait(QReadWriteLock *lockedReadWriteLock, unsigned long time)
{
    KR_REAL("_ZN14QWaitCondition4waitEP14QReadWriteLockm",
            bool (*)(QWaitCondition *, QReadWriteLock *, unsigned long));
    return waitReleasing(lockedReadWriteLock, [&] { return real(this, lockedReadWriteLock, time); });
}

namespace {
void watchThreadEnd(QThread *thread);
} // namespace

// A QThread's end is told from the thread itself: at its finished(), and
// again once the deleteLater()s its end carries out and its thread storage
// are done, which is before wait() can return. Everything the thread did is
// ordered before that return. What was done before quit() or exit() is
// ordered before the end of the thread's loop and what follows it there; the
// loop learns of it under a lock inside libQt5Core.
void QThread::start(Priority priority)
{
    KR_REAL("_ZN7QThread5startENS_8PriorityE", void (*)(QThread *, Priority));
    watchThreadEnd(this);
    real(this, priority);
}

void QThread::exit(int returnCode)
{
    KR_REAL("_ZN7QThread4exitEi", void (*)(QThread *, int));
    __tsan_release(quitKey(this));
    real(this, returnCode);
}

void QThread::quit()
{
    KR_REAL("_ZN7QThread4quitEv", void (*)(QThread *));
    __tsan_release(quitKey(this));
    real(this);
}

bool QThread::wait(QDeadlineTimer deadline)
{
    KR_REAL("_ZN7QThread4waitE14QDeadlineTimer", bool (*)(QThread *, QDeadlineTimer));
    return endedAcquired(this, real(this, deadline));
}

bool QThread::wait(unsigned long time)
{
    KR_REAL("_ZN7QThread4waitEm", bool (*)(QThread *, unsigned long));
    return endedAcquired(this, real(this, time));
}

bool QThread::isFinished() const
{
    KR_REAL("_ZNK7QThread10isFinishedEv", bool (*)(const QThread *));
    return endedAcquired(this, real(this));
}

namespace {

// Keys inside an object, so that the checker forgets what was released on
// them when the object's memory goes. Offset 0 is a QThread's end and 1 its
// quit() (above).
void *deleteLaterKey(const QObject *object)
{
    return reinterpret_cast<char *>(const_cast<QObject *>(object)) + 2;
}

void *callByNameKey(const QObject *object)
{
    return reinterpret_cast<char *>(const_cast<QObject *>(object)) + 3;
}

// The bookkeeping below must not order the threads it serves: a spin lock of
// this library's own, out of the checker's sight (nothing here is
// instrumented, and tsan.supp leaves this library's allocations alone).
class SpinLock
{
public:
    void lock()
    {
        while (m_flag.test_and_set(std::memory_order_acquire)) {
        }
    }
    void unlock() { m_flag.clear(std::memory_order_release); }

private:
    std::atomic_flag m_flag = ATOMIC_FLAG_INIT;
};

// Whether a value of this type is one pointer to data shared by reference
// count, the count first in it (QArrayData, QListData, QMapData).
bool sharesData(int type)
{
    switch (type) {
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::QStringList:
    case QMetaType::QByteArrayList:
    case QMetaType::QVariantList:
    case QMetaType::QVariantMap:
        return true;
    default:
        break;
    }
    if (type < QMetaType::User)
        return false;
    const char *const name = QMetaType::typeName(type);
    return name
           && (std::strncmp(name, "QVector<", 8) == 0 || std::strncmp(name, "QList<", 6) == 0
               || std::strncmp(name, "QMap<", 5) == 0);
}

class OrderedSlot;

// The emissions the current thread is making (nested ones too), with the key
// each published to a connection: a call of that connection's slot inside
// the emission, in this thread, is the direct call of that very emission.
struct DirectEmission
{
    OrderedSlot *slot;
    char *key; // null once its call took it
};
thread_local std::vector<DirectEmission> t_emitting;

// Stands in front of a slot object (a connection's, or a queued functor's):
// what the connecting or posting thread did before is ordered before each
// call of this slot, in whichever thread it runs, and what the sending thread
// did before an emission of the connection's signal is ordered before the
// call that emission makes, and no later emission before it. Qt makes one
// connection's queued calls in the order of their emissions: each emission
// releases a key of its own, queued here, and a queued call takes the oldest
// (a direct call takes its own emission's). So are the arguments Qt copied
// for it (see the type registration below).
class OrderedSlot : public QtPrivate::QSlotObjectBase
{
public:
    OrderedSlot(QtPrivate::QSlotObjectBase *inner, const QObject *sender, const QMetaObject *metaObject, int signal,
                int argumentCount)
        : QSlotObjectBase(&impl)
        , m_inner(inner)
        , m_sender(sender)
        , m_metaObject(metaObject)
        , m_signal(signal)
        , m_argumentCount(argumentCount)
    {
    }

    void publish() { __tsan_release(this); }

    // An emission of the connection's signal: its key, released now.
    void emitted()
    {
        char *const key = new char;
        __tsan_release(key);
        m_keysLock.lock();
        m_emissions.push_back(key);
        m_keysLock.unlock();
        t_emitting.push_back({this, key});
    }

    // The key of the emission this call belongs to (null: none published,
    // e.g. a signal Qt emits inside libQt5Core). Called once per call.
    char *takeEmission()
    {
        char *key = nullptr;
        for (auto it = t_emitting.rbegin(); it != t_emitting.rend() && !key; ++it) {
            if (it->slot == this && it->key) {
                key = it->key;
                it->key = nullptr;
            }
        }
        m_keysLock.lock();
        if (key) {
            for (auto it = m_emissions.begin(); it != m_emissions.end(); ++it) {
                if (*it == key) {
                    m_emissions.erase(it);
                    break;
                }
            }
        } else if (!m_emissions.empty()) {
            key = m_emissions.front();
            m_emissions.pop_front();
        }
        m_keysLock.unlock();
        return key;
    }

    // The keys of emissions whose calls never came (the receiver went first).
    void dropEmissions()
    {
        for (DirectEmission &emission : t_emitting) {
            if (emission.slot == this)
                emission = {nullptr, nullptr};
        }
        m_keysLock.lock();
        for (char *key : m_emissions)
            delete key;
        m_emissions.clear();
        m_keysLock.unlock();
    }

    // The argument types Qt would look up at the connection's first queued
    // emission, looked up now: Qt would ask the sender's metaObject() for
    // them in the sending thread after the emission is published, a read of
    // the sender that nothing orders before a receiver deleting it. Null
    // when a type is not registered yet (Qt then looks them up itself).
    const int *queuedTypes(const QMetaMethod &signal)
    {
        const QList<QByteArray> names = signal.parameterTypes();
        m_types.clear();
        for (const QByteArray &name : names) {
            const int id = name.endsWith('*') ? int(QMetaType::VoidStar) : QMetaType::type(name);
            if (id == QMetaType::UnknownType) {
                m_types.clear();
                return nullptr;
            }
            m_types.push_back(id);
        }
        m_types.push_back(0);
        return m_types.data();
    }

    // The argument types, for the shared data some of them carry.
    void rememberArgumentTypes(const QMetaMethod &signal)
    {
        for (int i = 0; i < signal.parameterCount(); ++i)
            m_argumentTypes.push_back(signal.parameterType(i));
    }

    // A queued argument of an implicitly shared Qt type (a QString, a
    // QStringList, a QVector) shares its data with the sender's value; Qt
    // drops its copy's reference inside libQt5Core, out of sight, so the
    // sender's own later release of that data (and the free, if last) would
    // not be ordered after the slot's reads. The slot's reads are released
    // on the data's reference count, which every release of a reference
    // acquires.
    void releaseSharedArguments(void **args) const
    {
        for (int i = 1; args && i <= int(m_argumentTypes.size()); ++i) {
            if (args[i] && sharesData(m_argumentTypes[size_t(i - 1)]))
                __tsan_release(*static_cast<void *const *>(args[i]));
        }
    }

    const QObject *sender() const { return m_sender; }
    void *lastUseKey() { return reinterpret_cast<char *>(this) + 1; }
    bool isFor(const QMetaObject *metaObject, int signal) const
    {
        return m_metaObject == metaObject && m_signal == signal;
    }

private:
    static void impl(int which, QSlotObjectBase *self, QObject *receiver, void **args, bool *ret);

    QtPrivate::QSlotObjectBase *const m_inner;
    const QObject *const m_sender;
    const QMetaObject *const m_metaObject;
    const int m_signal;
    const int m_argumentCount;
    std::vector<int> m_types; // the connection's queued argument types, while it lives
    std::vector<int> m_argumentTypes;
    SpinLock m_keysLock;
    std::deque<char *> m_emissions; // m_keysLock: the keys of emissions not called yet, oldest first
};

// The connections of each sender, by signal, for the emissions to publish to.
SpinLock g_connectionsLock;
std::unordered_multimap<const QObject *, OrderedSlot *> *g_connections = nullptr;

void rememberConnection(OrderedSlot *slot)
{
    g_connectionsLock.lock();
    if (!g_connections)
        g_connections = new std::unordered_multimap<const QObject *, OrderedSlot *>;
    g_connections->emplace(slot->sender(), slot);
    g_connectionsLock.unlock();
}

void forgetConnection(OrderedSlot *slot)
{
    g_connectionsLock.lock();
    if (g_connections) {
        const auto range = g_connections->equal_range(slot->sender());
        for (auto it = range.first; it != range.second; ++it) {
            if (it->second == slot) {
                g_connections->erase(it);
                break;
            }
        }
    }
    g_connectionsLock.unlock();
}

void publishEmission(const QObject *sender, const QMetaObject *metaObject, int signal)
{
    g_connectionsLock.lock();
    if (g_connections) {
        const auto range = g_connections->equal_range(sender);
        for (auto it = range.first; it != range.second; ++it) {
            if (it->second->isFor(metaObject, signal))
                it->second->emitted();
        }
    }
    g_connectionsLock.unlock();
}

void OrderedSlot::impl(int which, QSlotObjectBase *self, QObject *receiver, void **args, bool *ret)
{
    auto *slot = static_cast<OrderedSlot *>(self);
    switch (which) {
    case Call: {
        __tsan_acquire(slot);
        if (char *const key = slot->takeEmission()) {
            __tsan_acquire(key);
            delete key;
        }
        for (int i = 1; args && i <= slot->m_argumentCount; ++i) {
            if (args[i])
                __tsan_acquire(args[i]);
        }
        slot->m_inner->call(receiver, args);
        slot->releaseSharedArguments(args);
        // Qt's reference count (out of sight) puts the slot's destruction
        // after its last call, in whichever thread drops the last reference.
        __tsan_release(slot->lastUseKey());
        break;
    }
    case Compare:
        *ret = slot->m_inner->compare(args);
        break;
    case Destroy:
        __tsan_acquire(slot);
        __tsan_acquire(slot->lastUseKey());
        if (slot->m_sender)
            forgetConnection(slot);
        slot->dropEmissions();
        slot->m_inner->destroyIfLastRef();
        delete slot;
        break;
    default:
        break;
    }
}

// The signal a connection is made to, as an emission names it: the class
// that declares it and its index there (Qt's own lookup, in moc's code).
int declaredSignal(const QMetaObject *&metaObject, void **signal)
{
    for (; metaObject && signal; metaObject = metaObject->superClass()) {
        int index = -1;
        void *args[] = {&index, signal};
        metaObject->static_metacall(QMetaObject::IndexOfMethod, 0, args);
        if (index >= 0)
            return index;
    }
    return -1;
}

// Released once the thread's end has run everything it runs (QThread's
// storage is destroyed after its deferred deletes, before wait() returns).
struct ThreadEndMark
{
    QThread *thread;
    ~ThreadEndMark() { __tsan_release(thread); }
};

QThreadStorage<ThreadEndMark *> *threadEndMarks()
{
    static auto *const marks = new QThreadStorage<ThreadEndMark *>;
    return marks;
}

int finishedSignal()
{
    static const int index =
        QMetaMethod::fromSignal(&QThread::finished).methodIndex() - QThread::staticMetaObject.methodOffset();
    return index;
}

void watchThreadEnd(QThread *thread)
{
    static const char *const kWatched = "krTsanEndWatched";
    if (thread->property(kWatched).isValid())
        return;
    thread->setProperty(kWatched, true);
    QObject::connect(
        thread, &QThread::finished, thread,
        [thread] {
            __tsan_acquire(quitKey(thread));
            // Qt queues the slots of finished() without the program's moc
            // code: published here, before it does.
            const size_t emitting = t_emitting.size();
            publishEmission(thread, &QThread::staticMetaObject, finishedSignal());
            t_emitting.resize(emitting);
            __tsan_release(thread);
            threadEndMarks()->setLocalData(new ThreadEndMark{thread});
        },
        Qt::DirectConnection);
}

} // namespace

// Posting an event: what the poster wrote before is ordered before the
// handling of this event. Only posts from outside libQt5Core come here,
// which are the program's own.
void QCoreApplication::postEvent(QObject *receiver, QEvent *event, int priority)
{
    KR_REAL("_ZN16QCoreApplication9postEventEP7QObjectP6QEventi", void (*)(QObject *, QEvent *, int));
    __tsan_release(event);
    real(receiver, event, priority);
}

bool QMetaObject::invokeMethodImpl(QObject *object, QtPrivate::QSlotObjectBase *slot, Qt::ConnectionType type,
                                   void *ret)
{
    KR_REAL("_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv",
            bool (*)(QObject *, QtPrivate::QSlotObjectBase *, Qt::ConnectionType, void *));
    auto *ordered = new OrderedSlot(slot, nullptr, nullptr, -1, 0);
    ordered->publish();
    return real(object, ordered, type, ret);
}

// A call by the method's name carries no object of the program's that its
// handling could be told by: it is released on the receiver, and every
// queued call that reaches the receiver acquires it. Only tests call this way.
bool QMetaObject::invokeMethod(QObject *obj, const char *member, Qt::ConnectionType type, QGenericReturnArgument ret,
                               QGenericArgument val0, QGenericArgument val1, QGenericArgument val2,
                               QGenericArgument val3, QGenericArgument val4, QGenericArgument val5,
                               QGenericArgument val6, QGenericArgument val7, QGenericArgument val8,
                               QGenericArgument val9)
{
    KR_REAL("_ZN11QMetaObject12invokeMethodEP7QObjectPKcN2Qt14ConnectionTypeE22QGenericReturnArgument"
            "16QGenericArgumentS7_S7_S7_S7_S7_S7_S7_S7_S7_",
            bool (*)(QObject *, const char *, Qt::ConnectionType, QGenericReturnArgument, QGenericArgument,
                     QGenericArgument, QGenericArgument, QGenericArgument, QGenericArgument, QGenericArgument,
                     QGenericArgument, QGenericArgument, QGenericArgument, QGenericArgument));
    __tsan_release(callByNameKey(obj));
    return real(obj, member, type, ret, val0, val1, val2, val3, val4, val5, val6, val7, val8, val9);
}

// A connection made in one thread and used in another (the slot object, a
// lambda and its captures, is published under Qt's lock; a queued signal's
// arguments are handed over under another).
QMetaObject::Connection QObject::connectImpl(const QObject *sender, void **signal, const QObject *receiver,
                                             void **slot, QtPrivate::QSlotObjectBase *slotObj,
                                             Qt::ConnectionType type, const int *types,
                                             const QMetaObject *senderMetaObject)
{
    KR_REAL("_ZN7QObject11connectImplEPKS_PPvS1_S3_PN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPKiPK11"
            "QMetaObject",
            QMetaObject::Connection(*)(const QObject *, void **, const QObject *, void **,
                                       QtPrivate::QSlotObjectBase *, Qt::ConnectionType, const int *,
                                       const QMetaObject *));
    if (!slotObj || !sender)
        return real(sender, signal, receiver, slot, slotObj, type, types, senderMetaObject);
    // The thread's own watch comes first among its connections, so that a
    // queued slot of finished() is told of everything the thread did.
    // (Told by the signal's class: the sender's own metaObject() is the
    // program's code, and a read of the sender here would be a read of its.)
    if (senderMetaObject && senderMetaObject->inherits(&QThread::staticMetaObject))
        watchThreadEnd(static_cast<QThread *>(const_cast<QObject *>(sender)));
    const QMetaObject *declaring = senderMetaObject;
    const int index = declaredSignal(declaring, signal);
    const QMetaMethod method = index >= 0 ? declaring->method(declaring->methodOffset() + index) : QMetaMethod();
    auto *ordered = new OrderedSlot(slotObj, index >= 0 ? sender : nullptr, declaring, index,
                                    index >= 0 ? method.parameterCount() : 0);
    if (index >= 0) {
        ordered->rememberArgumentTypes(method);
        rememberConnection(ordered);
    }
    if (!types && index >= 0)
        types = ordered->queuedTypes(method);
    ordered->publish();
    return real(sender, signal, receiver, slot, ordered, type, types, senderMetaObject);
}

// A signal sent from the program's moc code: what the sender did so far is
// ordered before the calls its connections make of this emission.
void QMetaObject::activate(QObject *sender, const QMetaObject *metaObject, int localSignalIndex, void **argv)
{
    KR_REAL("_ZN11QMetaObject8activateEP7QObjectPKS_iPPv", void (*)(QObject *, const QMetaObject *, int, void **));
    // A blocked signal calls nothing: no emission to queue a key for.
    const size_t emitting = t_emitting.size();
    if (!sender->signalsBlocked())
        publishEmission(sender, metaObject, localSignalIndex);
    real(sender, metaObject, localSignalIndex, argv);
    t_emitting.resize(emitting);
}

void QObject::deleteLater()
{
    KR_REAL("_ZN7QObject11deleteLaterEv", void (*)(QObject *));
    __tsan_release(deleteLaterKey(this));
    real(this);
}

// A receiver's destruction reads each of its senders (their metaObject(),
// for disconnectNotify()) under a lock the sender's own destruction then
// waits for, inside libQt5Core. The key, inside the sender, is released where
// the sender is told of the disconnection and acquired once its QObject part
// is destroyed (QObject::~QObject, called by the program's destructors).
namespace {

void *disconnectedKey(const QObject *object)
{
    return reinterpret_cast<char *>(const_cast<QObject *>(object)) + 4;
}

} // namespace

void QObject::disconnectNotify(const QMetaMethod &signal)
{
    KR_REAL("_ZN7QObject16disconnectNotifyERK11QMetaMethod", void (*)(QObject *, const QMetaMethod &));
    __tsan_release(disconnectedKey(this));
    real(this, signal);
}

void destroyQObject(QObject *object) __asm__("_ZN7QObjectD2Ev");
void destroyQObject(QObject *object)
{
    KR_REAL("_ZN7QObjectD2Ev", void (*)(QObject *));
    real(object);
    __tsan_acquire(disconnectedKey(object));
}

// A type the program registers: Qt copies a queued call's or signal's
// arguments with its constructor in the sending thread and hands the copy to
// the receiver's under a lock of its own. The copy is released on its
// address once made, and acquired where a slot reads it (OrderedSlot) and
// where it is destroyed. The reads of the source while copying stay checked.
namespace {

constexpr int kTypeSlots = 256;
std::atomic<QMetaType::Constructor> g_constructors[kTypeSlots];
std::atomic<QMetaType::Destructor> g_destructors[kTypeSlots];
int g_typeSlotsUsed = 0; // g_typesLock
SpinLock g_typesLock;

template <int N>
void *constructHandedOver(void *where, const void *copy)
{
    void *const made = g_constructors[N].load(std::memory_order_acquire)(where, copy);
    __tsan_release(where);
    return made;
}

template <int N>
void destructHandedOver(void *where)
{
    __tsan_acquire(where);
    g_destructors[N].load(std::memory_order_acquire)(where);
}

template <int... N>
std::pair<QMetaType::Constructor, QMetaType::Destructor> typeSlotFunctions(int slot, std::integer_sequence<int, N...>)
{
    static constexpr QMetaType::Constructor constructors[] = {&constructHandedOver<N>...};
    static constexpr QMetaType::Destructor destructors[] = {&destructHandedOver<N>...};
    return {constructors[slot], destructors[slot]};
}

// The slot's functions for this type's pair, the same slot for the same pair;
// {} when all are taken (the type is then registered as it is).
std::pair<QMetaType::Constructor, QMetaType::Destructor> handedOverFunctions(QMetaType::Constructor constructor,
                                                                             QMetaType::Destructor destructor)
{
    g_typesLock.lock();
    int slot = 0;
    while (slot < g_typeSlotsUsed
           && (g_constructors[slot].load(std::memory_order_relaxed) != constructor
               || g_destructors[slot].load(std::memory_order_relaxed) != destructor))
        ++slot;
    if (slot == g_typeSlotsUsed && slot < kTypeSlots) {
        g_constructors[slot].store(constructor, std::memory_order_release);
        g_destructors[slot].store(destructor, std::memory_order_release);
        ++g_typeSlotsUsed;
    }
    g_typesLock.unlock();
    if (slot == kTypeSlots) {
        std::fprintf(stderr, "qtlocks: more than %d registered types; the rest are copied unseen\n", kTypeSlots);
        return {};
    }
    return typeSlotFunctions(slot, std::make_integer_sequence<int, kTypeSlots>());
}

} // namespace

int QMetaType::registerNormalizedType(const ::QByteArray &normalizedTypeName, Destructor destructor,
                                      Constructor constructor, int size, TypeFlags flags,
                                      const QMetaObject *metaObject)
{
    KR_REAL("_ZN9QMetaType22registerNormalizedTypeERK10QByteArrayPFvPvEPFS3_S3_PKvEi6QFlagsINS_8TypeFlagEEPK11"
            "QMetaObject",
            int (*)(const ::QByteArray &, Destructor, Constructor, int, TypeFlags, const QMetaObject *));
    if (constructor && destructor) {
        const auto handedOver = handedOverFunctions(constructor, destructor);
        if (handedOver.first)
            return real(normalizedTypeName, handedOver.second, handedOver.first, size, flags, metaObject);
    }
    return real(normalizedTypeName, destructor, constructor, size, flags, metaObject);
}

namespace {

// Every event, posted or sent, passes here in the receiver's thread before
// it is handled. Never claims the event: returns false.
bool eventReachesReceiver(void **data)
{
    if (!data || !data[0] || !data[1])
        return false;
    const auto *receiver = static_cast<QObject *>(data[0]);
    auto *event = static_cast<QEvent *>(data[1]);
    __tsan_acquire(event);
    if (event->type() == QEvent::DeferredDelete)
        __tsan_acquire(deleteLaterKey(receiver));
    else if (event->type() == QEvent::MetaCall)
        __tsan_acquire(callByNameKey(receiver));
    return false;
}

[[maybe_unused]] const bool g_eventHook = QInternal::registerCallback(QInternal::EventNotifyCallback, eventReachesReceiver);

} // namespace
