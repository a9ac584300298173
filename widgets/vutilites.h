#pragma once

#include <QFont>
#include <QString>

namespace vnnamespace {

// Small display helpers shared by the widgets.
class VUtilites
{
public:
    // The largest point size, from the font's own size down to 7, at which
    // the text (measured, plus `widthPad` pixels, with 5 % margin) fits the
    // width less 2 pixels. A font given in pixels returns -1.
    static int autoFontSize(const QString& text, const QFont& font, int width, int widthPad = 0);
};

} // namespace vnnamespace
