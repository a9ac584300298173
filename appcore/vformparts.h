#pragma once

#include <QFont>
#include <QPalette>
#include <QRect>
#include <QString>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QWidget;
struct VLook;

// Pieces of the main windows' fixed 800 x 480 forms that both programs
// build alike: fonts, widget makers, the looks their widgets share and the
// row of five function keys. Each form adds its own geometry and the looks
// that differ.
namespace vformparts {

// Style sheets shared by both forms.
extern const char* const kStyleFunctionKey;
extern const char* const kStyleBackVfoFrame;
extern const char* const kStyleTagButton;
extern const char* const kStyleSquelchTag;
extern const char* const kStyleBackVfoLetter;
extern const char* const kStyleVfoValue;
extern const char* const kStyleFrontVfoLetter;
extern const char* const kStyleAgcValue;
extern const char* const kStyleStatusTag;
extern const char* const kStyleStatusIcon;
extern const char* const kStyleFullbandLabel;
extern const char* const kStyleClockLabel;

// The function keys' sheet in `look`: kStyleFunctionKey, with the pressed
// key's border widths turned over where the look asks for it.
QString functionKeyStyle(const VLook& look);

QFont font(const char* family, int points, bool bold = true);
// A button without focus, named and styled.
QPushButton* button(QWidget* parent, const char* name, const QFont& font, const char* style);
QLabel* label(QWidget* parent, const char* name, const QRect& geometry, const char* style);
// A named row widget at `geometry` with a named horizontal layout without
// margins.
QHBoxLayout* row(QWidget* parent, const char* widgetName, const char* layoutName, const QRect& geometry,
                 int spacing, QWidget** widget);
// Adds a 40 x 20 horizontal spacer (expanding, minimum).
void addSpacer(QHBoxLayout* layout, int width = 40);
// "pushButton_F1".."pushButton_F5" in a row at (4, 428, 791, 51): fixed
// 153 x 49 or more, "DejaVu Sans Mono" 16 pt bold, click focus.
void functionKeys(QWidget* window, QWidget** rowWidget, QHBoxLayout** rowLayout, QPushButton* keys[5]);

// The forms' dark palette: white texts, the given grey levels for the button
// and window shades, black base and shadow.
struct Shades
{
    int button = 0;
    int window = 0;
    int light = 0;
    int midlight = 0;
    int dark = 0;
    int mid = 0;
    int alternateBase = 0;
};
QPalette palette(const Shades& shades);

} // namespace vformparts
