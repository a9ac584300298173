/*
 * Maps a signal strength to one of four icons and delivers that icon as a resource path, an HTML
 * image or a recoloured pixmap, with iconPath() as the common source.
 */
#include "vwifistrength.h"

#include <QImage>
#include <QImageReader>
#include <QPainter>

static bool registerWifiIcons()
{
    // Q_INIT_RESOURCE must not be used inside a namespace, hence this function outside
    // VWifiStrength.
    Q_INIT_RESOURCE(vwifiicons);
    return true;
}

namespace VWifiStrength {

int levelOf(int strength)
{
    if (strength < 25)
        return 0;
    if (strength < 50)
        return 1;
    if (strength < 75)
        return 2;
    return 3;
}

QString iconPath(int level)
{
    // The static initialiser registers the icons once, on the first call, before any path is
    // handed out.
    static const bool registered = registerWifiIcons();
    Q_UNUSED(registered);
    // File names count from 1: level 0 gives strength-1.svg, and 7 is clamped to strength-4.svg.
    return QStringLiteral(":/wifi/strength-%1.svg").arg(qBound(0, level, kLevels - 1) + 1);
}

QString html(int level, int pixelSize)
{
    return QStringLiteral("<img src=\"%1\" width=\"%2\" height=\"%2\" style=\"vertical-align:middle\">")
        .arg(iconPath(level))
        .arg(pixelSize);
}

QPixmap pixmap(int level, int pixelSize, const QColor& colour)
{
    QImageReader reader(iconPath(level));
    // Set before read(), so the vector drawing is rendered at this size instead of being scaled
    // afterwards.
    reader.setScaledSize(QSize(pixelSize, pixelSize));
    QImage image = reader.read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // A failed read gives a null image, which cannot be painted on; the caller gets a null pixmap.
    if (image.isNull())
        return QPixmap();
    // The drawing's own alpha (full and faint parts) is kept; its colour is
    // replaced.
    QPainter p(&image);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(image.rect(), colour);
    p.end();
    return QPixmap::fromImage(image);
}

} // namespace VWifiStrength
