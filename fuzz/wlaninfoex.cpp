// A connection keyfile of any content: the reader must fill its fields
// without crashing, keep its fixed values and hold a UUID only in a valid
// profile.
#include "wlaninfoex.h"

#include "fuzzenv.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString root = fuzzenv::setUp();
    const QString path = root + QStringLiteral("/etc/NetworkManager/system-connections/Fuzz.nmconnection");
    if (!fuzzenv::writeFile(path, data, size))
        fuzzenv::fail("keyfile not written");
    WLanInfoEx info(nullptr, QStringLiteral("Fuzz"));
    FUZZ_CHECK(info.autoConnect == 1);
    FUZZ_CHECK(info.dhcp == 0 || info.dhcp == 1);
    FUZZ_CHECK(info.valid || info.uuid.isEmpty());
    FUZZ_CHECK(info.connectionName == QLatin1String("Fuzz"));
    return 0;
}
