// The parameter table (an INI file of items, each a key with the lines tag,
// value, default, "step,mmflag,min,max" and "fmt,unit"). The input is the
// file; every entry read starts with its key, and an entry of a full row
// builds an item whose display text can be made and whose steps stay on
// its format's grid. Both models' tables are in the corpus.
#include "fuzzenv.h"
#include "vparamadmin.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString root = fuzzenv::setUp();
    const QString path = root + QStringLiteral("/tmp/table.ini");
    if (!fuzzenv::writeFile(path, data, size))
        fuzzenv::fail("cannot write the table");
    const QMap<QString, QList<QStringList>> table = VParamAdmin::readParamTable(path);
    for (auto g = table.constBegin(); g != table.constEnd(); ++g) {
        for (const QStringList& entry : g.value()) {
            FUZZ_CHECK(!entry.isEmpty());
            if (entry.size() < 6)
                continue;
            const vnnamespace::vparam_item_t item = vnnamespace::vparam_item_t::fromRow(
                entry.at(0), entry.at(1), entry.at(2), entry.at(3), entry.at(4), entry.at(5));
            FUZZ_CHECK(item.name == entry.at(0));
            item.valueForDisp();
            // A stepped float keeps to the grid its format shows: snapping
            // again changes nothing, and a finite value stays finite.
            if (item.isFloat()) {
                const float stepped = item.value.toFloat() + item.step.toFloat();
                const float snapped = vnnamespace::vSnapToFormat(stepped, item.fmt);
                FUZZ_CHECK(!std::isfinite(stepped) || std::isfinite(snapped));
                FUZZ_CHECK(!std::isfinite(snapped) || vnnamespace::vSnapToFormat(snapped, item.fmt) == snapped);
            }
        }
    }
    return 0;
}
