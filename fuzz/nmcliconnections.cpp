// NetworkManager's terse connection listing, as nmcli prints it or as
// anything else might: every name must be non-empty, hold no line break
// and come from one line of the output.
#include "wlannmcli.h"

#include "fuzzenv.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzenv::setUp();
    const QByteArray output(reinterpret_cast<const char*>(data), int(size));
    const QStringList names = wlannmcli::parseConnectionNames(output);
    FUZZ_CHECK(names.size() <= output.count('\n') + 1);
    for (const QString& name : names) {
        FUZZ_CHECK(!name.isEmpty());
        FUZZ_CHECK(!name.contains(QLatin1Char('\n')));
    }
    return 0;
}
