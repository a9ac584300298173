#include "vairguard.h"

#include <QDebug>

namespace {

thread_local int t_keeperDepth = 0;

} // namespace

VAirGuard::Keeper::Keeper()
{
    ++t_keeperDepth;
}

VAirGuard::Keeper::~Keeper()
{
    --t_keeperDepth;
}

void VAirGuard::setKeptTest(std::function<bool()> kept)
{
    QMutexLocker lock(&m_lock);
    m_kept = std::move(kept);
}

bool VAirGuard::kept() const
{
    std::function<bool()> kept;
    {
        QMutexLocker lock(&m_lock);
        kept = m_kept;
    }
    return kept && kept();
}

bool VAirGuard::onAir(const QString& group, const QString& name)
{
    if (group == QLatin1String("vfoa") || group == QLatin1String("vfob"))
        return name == QLatin1String("freq") || name == QLatin1String("mode");
    if (group != QLatin1String("wparam"))
        return false;
    static const char* const items[] = {"vi", "vm", "sple", "chnum", "atue"};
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
    return t_keeperDepth > 0;
}

bool VAirGuard::refusesChange(const char* what) const
{
    if (keeping() || !kept())
        return false;
    qDebug() << "[INFO] change refused while a transmission is kept:" << what;
    return true;
}

bool VAirGuard::holds(const QString& group, const QString& name) const
{
    return heldWhileKept(group, name) && !keeping() && kept();
}

bool VAirGuard::refuses(const QString& group, const QString& name) const
{
    if (!heldWhileKept(group, name))
        return false;
    return refusesChange(qPrintable(group + QLatin1Char(':') + name));
}
