/*
 * Registers the translations resource once, however often initAppResources() is called.
 */
#include "vappresources.h"

#include <QtGlobal>

static void initTranslationsResource()
{
    Q_INIT_RESOURCE(translations);
}

void initAppResources()
{
    static const bool done = [] {
        initTranslationsResource();
        return true;
    }();
    (void)done;
}
