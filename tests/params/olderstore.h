#pragma once

// The older model's store in the record tests' fixture: a store of the
// older profile on a fresh database of its own.
#include "recordsfixture.h"

#include "kr530storeprofile.h"
#include "vstoreprofile.h"

namespace kr530test {

const QString W = QStringLiteral("wparam");

struct OlderStore : records::StoreFixture
{
    OlderStore() : records::StoreFixture(kr530::storeProfile()) {}
};

} // namespace kr530test
