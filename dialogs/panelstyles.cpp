/*
 * A function-local static makes the first call register the resources; later calls only read.
 */
#include "panelstyles.h"

#include "vqrc.h"

static void initPanelStyleResources()
{
    Q_INIT_RESOURCE(panelstyles);
}

QString panelStyleSheet(const QString& path)
{
    static const bool registered = (initPanelStyleResources(), true);
    Q_UNUSED(registered);
    return VQRC::getQssFromQrcFile(path);
}
