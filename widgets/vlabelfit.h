#pragma once

#include <QFont>
#include <QString>

class QLabel;

// Keeps a label's whole text visible with whatever fonts the machine has:
// when the text, as the label lays it out (its border and padding
// included), needs more room than the label has, its font sizes are scaled
// down together to the largest that fits. Rich text has the point sizes it
// names ("font-size:Npt") scaled; plain text the label's own font. Never
// below 6 pt; a text that fits is set unchanged.
namespace VLabelFit {

// Whether the label's current text fits the label.
bool fits(QLabel* label);

// Sets `text` on the label, scaled down where it would not fit.
void setFittedText(QLabel* label, const QString& text);

// Rich text with every "font-size:Npt" scaled to `percent` (never below
// 6 pt).
QString scaledFontSizes(const QString& text, int percent);

// `font` made smaller (point size, never below 6 pt) until `text` fits
// `width` on one line; unchanged when it fits already.
QFont fontToFit(const QFont& font, const QString& text, int width);

// For a label with plain text: shrinks the label's own font until its
// current text fits.
void fitFont(QLabel* label);

} // namespace VLabelFit
