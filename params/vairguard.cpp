#include "vairguard.h"

#include <QDebug>

namespace {

// The source the calling thread keeps for, 0 outside any Keeper.
thread_local VAirGuard::Sources t_keeperSource = 0;

// What a plain yes stands for: no keeper is ever this source.
constexpr VAirGuard::Sources kUnnamed = 1u << 31;

} // namespace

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
    QMutexLocker lock(&m_lock);
    m_keepers = std::move(keepers);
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
    std::function<Sources()> keepers;
    {
        QMutexLocker lock(&m_lock);
        keepers = m_keepers;
    }
    return keepers ? keepers() : 0;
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

bool VAirGuard::request(Source source, const char* what) const
{
    Sources others = keepers() & ~Sources(source);
    // The operator's keys join each other and the board's own transmission.
    if (operatorKey(source))
        others &= ~Sources(Ptt | Cat | Board);
    if (others == 0)
        return true;
    qDebug() << "[INFO] start refused while a transmission is kept:" << what;
    return false;
}

bool VAirGuard::refuses(const QString& group, const QString& name) const
{
    if (!heldWhileKept(group, name))
        return false;
    return refusesChange(qPrintable(group + QLatin1Char(':') + name));
}
