/*
 * Returns the shared style sheet text, registering the library's resource once, before the first
 * read.
 */
#include "vframestyle.h"

#include "vqrc.h"

static void initUifwResources()
{
    Q_INIT_RESOURCE(uifw);
}

QString vframeStyleSheet()
{
    static const bool registered = (initUifwResources(), true);
    Q_UNUSED(registered);
    return VQRC::getQssFromQrcFile(QStringLiteral(":/vframe_style01.qss"));
}
