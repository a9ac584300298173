#pragma once

#include "vparamadmin.h"

#include <QString>
#include <QVariant>

// The store's items as a reader that asks for many of them at once (the
// display tick) sees them: each group is taken from the store once, on its
// first read, under one lock; the store's map is shared, not copied (the
// store copies it only if it writes while the snapshot is held, so hold one
// for a pass, not longer). A read builds no key text and copies no item.
//
// Keys are resolved by the reader once: a group and the item's plain,
// lower-case name (no "group:" in front).
class VParamSnapshot
{
public:
    enum Group { Vfoa, Vfob, Wparam, FrontVfo, BackVfo };
    struct Key
    {
        Group group = Wparam;
        QString name;
    };

    explicit VParamSnapshot(const VParamAdmin& store) : m_store(store) {}

    // The item's value; an invalid QVariant when the group lacks it. The
    // front VFO is "vfob" when wparam "vi" is non-zero, else "vfoa".
    QVariant value(const Key& key) const { return value(key.group, key.name); }
    QVariant value(Group group, const QString& name) const;

private:
    const VParamAdmin::ItemMap& map(Group group) const;

    const VParamAdmin& m_store;
    mutable VParamAdmin::ItemMap m_maps[3];   // vfoa, vfob, wparam
    mutable bool m_taken[3] = {false, false, false};
};
