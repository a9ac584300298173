/*
 * Registers the vdisplays resources once: the static's initialiser runs only on the first call.
 */
#include "vdisplayresources.h"

#include <QtGlobal>

static bool registerDisplayResources()
{
    Q_INIT_RESOURCE(vdisplays);
    return true;
}

void initDisplayResources()
{
    static const bool registered = registerDisplayResources();
    Q_UNUSED(registered);
}
