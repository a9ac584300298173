#pragma once

#include "vnnamespace.h"

#include <QMap>
#include <QString>

class VParamAdmin;

// What the CAT server reads of the store's filter and band-stack records,
// gathered in one place so the command handlers stay independent of how the
// records hand out their data.
namespace civstore {

// Selected filter pair of the front VFO mode's family (0 .. 2).
int twinFilterGroupIndex(const VParamAdmin& store);
// Selects pair `index` of the front mode's family (the store limits it).
void setTwinFilterGroupIndex(VParamAdmin& store, int index);
// Width in Hz of the overlap of the selected twin filter's two passbands.
float twinFilterWidth(const VParamAdmin& store);
// Band-plan index of the front VFO frequency.
int bandIndex(const VParamAdmin& store);
// The front VFO's items as they would be with the band's stack slot applied.
QMap<QString, vnnamespace::vparam_item_t> bandStackItem(VParamAdmin& store, int band);

} // namespace civstore
