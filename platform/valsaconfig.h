#pragma once

#include <QString>

// ALSA reads its configuration from ALSA_CONFIG_PATH. Under a sysroot the
// radio's devices ("mixcapture", "mixplayback") are defined by the rooted
// /etc/asound.conf, and the host's configuration must not be read, so the
// variable is pointed there before the first ALSA call.
class VAlsaConfig
{
public:
    // Under KR_SYSROOT with ALSA_CONFIG_PATH unset: sets it to the rooted
    // "/etc/asound.conf" and returns that path. Otherwise changes nothing and
    // returns an empty string. Call it before any thread starts (it changes
    // the environment).
    static QString applyRootedConfig();
};
