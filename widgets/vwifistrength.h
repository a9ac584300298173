#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

// The four Wi-Fi strength levels (0 weakest .. 3 strongest) as drawings:
// the icon font's strength glyphs are empty in the fonts the system has,
// so the levels are small vector icons of their own, used in the glyph's
// place by the Wi-Fi lists and the status bar.
namespace VWifiStrength {

constexpr int kLevels = 4;

// The level of a signal strength 0..100: up to 24, 25-49, 50-74, 75 and up.
int levelOf(int strength);

// The resource path of a level's icon (the level is clamped to 0..3).
QString iconPath(int level);

// An HTML image of the level, `pixelSize` square, for rich-text rows.
QString html(int level, int pixelSize);

// The level drawn `pixelSize` square in `colour`.
QPixmap pixmap(int level, int pixelSize, const QColor& colour);

} // namespace VWifiStrength
