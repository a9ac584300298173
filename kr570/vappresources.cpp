/*
 * Registers two Qt resource sets through a static local's initializer, so repeated calls to
 * initAppResources() do nothing more.
 */
#include "vappresources.h"

#include <QtGlobal>

static void initTranslationsResource()
{
    Q_INIT_RESOURCE(translations);
}

static void initWindowStylesResource()
{
    Q_INIT_RESOURCE(mainwidget);
}

void initAppResources()
{
    static const bool done = [] {
        initTranslationsResource();
        initWindowStylesResource();
        return true;
    }();
    (void)done;
}
