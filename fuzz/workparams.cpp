// The band-stack work-parameter file ("<application directory>/.config/
// bs.config", an INI file the store keeps one VFO pair per receiver in). The
// input is the file; what is recalled from it lies within each field's
// limits, whatever the file holds.
#include "fuzzenv.h"
#include "vparamadmin.h"

namespace {

bool vfoWithin(const vparam_vfo_t& v)
{
    return v.freq >= 1 && v.freq <= VParamAdmin::PX24_FrequencyMax && v.mode >= 0 && v.mode <= 9 && v.agc >= 0
        && v.agc <= 3 && v.att >= 0 && v.att <= 1 && v.pre >= 0 && v.pre <= 1 && v.sql >= 0 && v.sql <= 100
        && v.sql_wfm >= 0 && v.sql_wfm <= 100 && v.rfg >= 0 && v.rfg <= 100;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzenv::setUp();
    if (!fuzzenv::writeFile(VParamAdmin::workParamsPath(), data, size))
        fuzzenv::fail("cannot write the work-parameter file");
    for (const char* group : {"param_kr570", "param_px24"}) {
        vparam_bsitem_t pair;
        VParamAdmin::recallWorkParams(QLatin1String(group), pair);
        FUZZ_CHECK(vfoWithin(pair.vfoa));
        FUZZ_CHECK(vfoWithin(pair.vfob));
    }
    return 0;
}
