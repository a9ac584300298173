// The parameter table (an INI file of items, each a key with the lines tag,
// value, default, "step,mmflag,min,max" and "fmt,unit"). The input is the
// file; every entry read starts with its key, and an entry of a full row
// builds an item whose display text can be made.
#include "fuzzenv.h"
#include "vparamadmin.h"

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
        }
    }
    return 0;
}
