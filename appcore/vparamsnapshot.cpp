/*
 * Answers item reads from group maps taken from the store on first use, so later reads in the same
 * pass see the same values.
 */
#include "vparamsnapshot.h"

namespace {

// Indexed by the first three Group values, so both orders must match.
const QString kGroupNames[3] = {QStringLiteral("vfoa"), QStringLiteral("vfob"), QStringLiteral("wparam")};

} // namespace

const VParamAdmin::ItemMap& VParamSnapshot::map(Group group) const
{
    int index = group;
    if (group == FrontVfo || group == BackVfo) {
        // This nested read asks for Wparam, which skips this branch, so the recursion stops there.
        const bool frontIsVfob = value(Wparam, QStringLiteral("vi")).toInt() != 0;
        index = (group == FrontVfo) == frontIsVfob ? Vfob : Vfoa;
    }
    if (!m_taken[index]) {
        m_maps[index] = m_store.items(kGroupNames[index]);
        m_taken[index] = true;
    }
    return m_maps[index];
}

QVariant VParamSnapshot::value(Group group, const QString& name) const
{
    const VParamAdmin::ItemMap& items = map(group);
    const auto it = items.constFind(name);
    return it == items.constEnd() ? QVariant() : it->value;
}
