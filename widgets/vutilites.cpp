/*
 * Finds a fitting font size by trial, measuring the text again at one point less each round.
 */
#include "vutilites.h"

#include <QFontMetrics>

namespace vnnamespace {

int VUtilites::autoFontSize(const QString& text, const QFont& font, int width, int widthPad)
{
    int size = font.pointSize();
    if (size < 0)
        return -1;
    for (;;) {
        QFont probe(font.family(), size, font.weight(), false);
        const int w = QFontMetrics(probe).boundingRect(text).width() + widthPad;
        // At 7 points or below the size is returned whether or not the text fits, which also ends
        // the loop.
        if (int(float(w) * 1.05f) < width - 2 || size <= 7)
            return size;
        --size;
    }
}

} // namespace vnnamespace
