#pragma once

// Registers the embedded translations (":/en_US.qm", ":/zh_CN.qm") of
// kr_translations, which a test links; a static library's resources are not
// registered by themselves.

#include <QtGlobal>

inline void initTranslations()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(translations);
        return true;
    }();
    (void)done;
}
