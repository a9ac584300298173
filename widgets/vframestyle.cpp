#include "vframestyle.h"

#include <QFile>

static void initUifwResources()
{
    Q_INIT_RESOURCE(uifw);
}

QString vframeStyleSheet()
{
    static const bool registered = (initUifwResources(), true);
    Q_UNUSED(registered);
    QFile f(QStringLiteral(":/vframe_style01.qss"));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    QByteArray bytes = f.readAll();
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    return QString::fromLatin1(bytes);
}
