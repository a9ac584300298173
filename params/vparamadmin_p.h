#pragma once
// Shared by the parameter store's own source files and by nothing else: the
// names of the three parameter groups and the few helpers more than one of
// those files needs.

#include "vnnamespace.h"

#include <QRegularExpression>
#include <QString>
#include <QVariant>

namespace vparamadmin_internal {

const QString kGroupVfoa = QStringLiteral("vfoa");
const QString kGroupVfob = QStringLiteral("vfob");
const QString kGroupWparam = QStringLiteral("wparam");

// The VFO fields a stored record keeps, in the record's order.
const char* const kVfoRecordNames[] = {"freq", "mode", "agc", "att", "pre"};

// The parameter table is compiled into the static library; its resource must
// be registered explicitly before the first look-up.
void initParamResources();

// Table names cannot be bound; only plain lower-case identifiers pass.
inline bool isTableName(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("^[a-z_][a-z0-9_]*$"));
    return re.match(name).hasMatch();
}

inline bool isParamGroup(const QString& group)
{
    return group == kGroupVfoa || group == kGroupVfob || group == kGroupWparam;
}

// What a failed read gives: a nameless item with zero values.
inline vnnamespace::vparam_item_t placeholderItem()
{
    const QVariant zero(QStringLiteral("0"));
    return vnnamespace::vparam_item_t(QString(), QString(), QString(), QString(), QString(), zero, zero, zero, zero,
                                      zero);
}

} // namespace vparamadmin_internal
