/*
 * Counts the pixels of an image region that pass a colour test, so that a test can check what was
 * drawn without comparing whole pictures.
 */
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

namespace uitest {

// Counts pixels in `area` for which `pred` holds.
template <typename Pred>
int countPixels(const QImage& img, const QRect& area, Pred pred)
{
    int n = 0;
    // Keeps img.pixel() inside the image; an area wholly outside it gives an empty rectangle and a
    // count of 0.
    const QRect r = area.intersected(img.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (pred(QColor(img.pixel(x, y))))
                ++n;
    return n;
}

inline bool greenish(const QColor& c) { return c.green() > 150 && c.red() < 80 && c.blue() < 80; }
inline bool reddish(const QColor& c) { return c.red() > 150 && c.green() < 80 && c.blue() < 80; }

} // namespace uitest
