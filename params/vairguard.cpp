#include "vairguard.h"

#include "vpoweroffmark.h"

#include <QByteArray>
#include <QDebug>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// The source the calling thread keeps for, 0 outside any Keeper.
thread_local VAirGuard::Sources t_keeperSource = 0;

// What a plain yes stands for: no keeper is ever this source.
constexpr VAirGuard::Sources kUnnamed = 1u << 31;

const char* refusalWords(VAirGuard::Refusal why)
{
    switch (why) {
    case VAirGuard::Refusal::None:
        return "granted";
    case VAirGuard::Refusal::Kept:
        return "while a transmission is kept";
    case VAirGuard::Refusal::BoardLost:
        return "while the board is lost";
    case VAirGuard::Refusal::PowerOff:
        return "while powering off";
    case VAirGuard::Refusal::KeyOnFailed:
        return "as its key-on failed";
    }
    return "";
}

void logRefusal(const char* event, VAirGuard::Refusal why, const char* what)
{
    qDebug().noquote() << QStringLiteral("[INFO] %1 %2: %3")
                              .arg(QLatin1String(event), QLatin1String(refusalWords(why)), QLatin1String(what));
}

} // namespace

// What the owner holds: the answer's parts and every grant not yet released.
struct VAirGuard::Book
{
    mutable QMutex lock;
    std::function<Sources()> keepers;
    std::vector<std::shared_ptr<Lease>> leases;
    std::atomic<bool> boardLost{false};
};

// One grant as the owner records it. `why` is None while held.
struct VAirGuard::Lease
{
    Source source = Ptt;
    QByteArray what;
    std::atomic<Refusal> why{Refusal::None};
    // A grant taken back is told once, and its release waits for that: no
    // telling comes after a release, and a holder that saw its grant gone
    // and released is still told (its un-key lives there). The thread that
    // tells may release without waiting (from inside a telling).
    std::mutex telling;
    std::condition_variable told;
    bool tellingDone = false;
    std::atomic<std::thread::id> teller{};
    TakenBack takenBack;
};

VAirGuard::VAirGuard()
    : m_book(std::make_shared<Book>())
{
}

VAirGuard::~VAirGuard() = default;

VAirGuard::Grant::~Grant()
{
    release();
}

VAirGuard::Grant::Grant(Grant&& other) noexcept
    : m_book(std::move(other.m_book)),
      m_lease(std::move(other.m_lease)),
      m_refused(other.m_refused),
      m_source(other.m_source)
{
}

VAirGuard::Grant& VAirGuard::Grant::operator=(Grant&& other) noexcept
{
    if (this != &other) {
        release();
        m_book = std::move(other.m_book);
        m_lease = std::move(other.m_lease);
        m_refused = other.m_refused;
        m_source = other.m_source;
    }
    return *this;
}

bool VAirGuard::Grant::held() const
{
    return m_lease && m_lease->why.load() == Refusal::None;
}

VAirGuard::Refusal VAirGuard::Grant::refusal() const
{
    return m_lease ? m_lease->why.load() : m_refused;
}

VAirGuard::Source VAirGuard::Grant::source() const
{
    return m_source;
}

void VAirGuard::Grant::release()
{
    if (!m_lease)
        return;
    {
        QMutexLocker lock(&m_book->lock);
        auto& leases = m_book->leases;
        leases.erase(std::remove(leases.begin(), leases.end(), m_lease), leases.end());
    }
    {
        std::unique_lock<std::mutex> telling(m_lease->telling);
        // Taken back: the owner's thread tells it; wait for that, unless
        // this is that thread.
        if (m_lease->why.load() != Refusal::None && m_lease->teller.load() != std::this_thread::get_id())
            m_lease->told.wait(telling, [this] { return m_lease->tellingDone; });
        m_lease->takenBack = nullptr;
    }
    m_refused = m_lease->why.load();
    m_lease.reset();
    m_book.reset();
}

VAirGuard::Keeper::Keeper(Source source)
    : m_outer(t_keeperSource)
{
    t_keeperSource = source;
}

VAirGuard::Keeper::~Keeper()
{
    t_keeperSource = m_outer;
}

void VAirGuard::setKeepers(std::function<Sources()> keepers)
{
    QMutexLocker lock(&m_book->lock);
    m_book->keepers = std::move(keepers);
}

void VAirGuard::setKeptTest(std::function<bool()> kept)
{
    if (!kept) {
        setKeepers(nullptr);
        return;
    }
    setKeepers([kept = std::move(kept)]() -> Sources { return kept() ? kUnnamed : 0; });
}

VAirGuard::Sources VAirGuard::keepers() const
{
    return ungrantedKeepers() | granted();
}

VAirGuard::Sources VAirGuard::granted() const
{
    QMutexLocker lock(&m_book->lock);
    Sources held = 0;
    for (const auto& lease : m_book->leases)
        held |= lease->source;
    return held;
}

bool VAirGuard::kept() const
{
    return keepers() != 0;
}

bool VAirGuard::onAir(const QString& group, const QString& name)
{
    if (group == QLatin1String("vfoa") || group == QLatin1String("vfob"))
        return name == QLatin1String("freq") || name == QLatin1String("mode");
    if (group != QLatin1String("wparam"))
        return false;
    // XIT moves the transmitted frequency as the VFO's does.
    static const char* const items[] = {"vi", "vm", "sple", "chnum", "atue", "xit"};
    for (const char* item : items)
        if (name == QLatin1String(item))
            return true;
    return false;
}

bool VAirGuard::heldWhileKept(const QString& group, const QString& name)
{
    return onAir(group, name) || (group == QLatin1String("wparam") && name == QLatin1String("pttmode"));
}

bool VAirGuard::keeping()
{
    return t_keeperSource != 0;
}

bool VAirGuard::refusedNow() const
{
    const Sources now = keepers();
    if (now == 0)
        return false;
    // A keeper moves only its own transmission: while another source keeps
    // too (or instead), its writes meet the guard like anyone's.
    return !(t_keeperSource != 0 && (now & ~t_keeperSource) == 0);
}

bool VAirGuard::refusesChange(const char* what) const
{
    if (!refusedNow())
        return false;
    qDebug() << "[INFO] change refused while a transmission is kept:" << what;
    return true;
}

bool VAirGuard::holds(const QString& group, const QString& name) const
{
    return heldWhileKept(group, name) && refusedNow();
}

bool VAirGuard::operatorKey(Source source)
{
    return source == Ptt || source == Cat;
}

VAirGuard::Refusal VAirGuard::answerLocked(Source source, Sources ungranted) const
{
    if (VPowerOffMark::isSet())
        return Refusal::PowerOff;
    if (m_book->boardLost.load() && source != Reset)
        return Refusal::BoardLost;
    // The keepers that hold no grant (a request line's level, the board's own
    // transmission) were read before the lock; the grants are read under it,
    // with the record: of two asking at once, the second sees the first.
    // A source with its own signal is alone even beside its own kind, granted
    // or not: the answer never depends on which source keyed last.
    Sources others = ungranted;
    for (const auto& lease : m_book->leases)
        others |= lease->source;
    // The operator's keys join each other and the board's own transmission.
    if (operatorKey(source))
        others &= ~Sources(Ptt | Cat | Board);
    return others == 0 ? Refusal::None : Refusal::Kept;
}

VAirGuard::Sources VAirGuard::ungrantedKeepers() const
{
    std::function<Sources()> keepers;
    {
        QMutexLocker lock(&m_book->lock);
        keepers = m_book->keepers;
    }
    // Asked outside the lock: the answer may read what is itself locked
    // while its holder asks the owner.
    return keepers ? keepers() : 0;
}

VAirGuard::Refusal VAirGuard::answer(Source source) const
{
    const Sources ungranted = ungrantedKeepers();
    QMutexLocker lock(&m_book->lock);
    return answerLocked(source, ungranted);
}

VAirGuard::Grant VAirGuard::acquire(Source source, const char* what, TakenBack takenBack)
{
    Grant grant;
    grant.m_source = source;
    const Sources ungranted = ungrantedKeepers();
    {
        QMutexLocker lock(&m_book->lock);
        grant.m_refused = answerLocked(source, ungranted);
        if (grant.m_refused == Refusal::None) {
            auto lease = std::make_shared<Lease>();
            lease->source = source;
            lease->what = what;
            lease->takenBack = std::move(takenBack);
            m_book->leases.push_back(lease);
            grant.m_lease = std::move(lease);
            grant.m_book = m_book;
            return grant;
        }
    }
    logRefusal("start refused", grant.m_refused, what);
    return grant;
}

VAirGuard::Refusal VAirGuard::refusesStart(Source source, const char* what) const
{
    const Refusal why = answer(source);
    if (why != Refusal::None)
        logRefusal("start refused", why, what);
    return why;
}

int VAirGuard::takeBack(Sources sources, Refusal why)
{
    std::vector<std::shared_ptr<Lease>> taken;
    const std::thread::id self = std::this_thread::get_id();
    {
        QMutexLocker lock(&m_book->lock);
        auto& leases = m_book->leases;
        for (auto it = leases.begin(); it != leases.end();) {
            if ((*it)->source & sources) {
                // This thread tells it: set with the take-back, so a release
                // from another thread in between waits for the telling.
                (*it)->teller = self;
                (*it)->why = why;
                taken.push_back(*it);
                it = leases.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Told outside every lock: a holder may ask again or release.
    for (const auto& lease : taken) {
        logRefusal("grant taken back", why, lease->what.constData());
        TakenBack tell;
        {
            std::lock_guard<std::mutex> telling(lease->telling);
            tell = lease->takenBack;
        }
        if (tell)
            tell(why);
        {
            std::lock_guard<std::mutex> telling(lease->telling);
            lease->tellingDone = true;
        }
        lease->told.notify_all();
    }
    return int(taken.size());
}

void VAirGuard::setBoardLost(bool lost)
{
    const bool was = m_book->boardLost.exchange(lost);
    if (lost && !was)
        takeBack(~Sources(Reset), Refusal::BoardLost);
}

bool VAirGuard::boardLost() const
{
    return m_book->boardLost.load();
}

void VAirGuard::powerOffBegun()
{
    takeBack(~Sources(0), Refusal::PowerOff);
}

bool VAirGuard::refuses(const QString& group, const QString& name) const
{
    if (!heldWhileKept(group, name))
        return false;
    return refusesChange(qPrintable(group + QLatin1Char(':') + name));
}
