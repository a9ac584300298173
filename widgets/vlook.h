#pragma once

#include <QFont>
#include <QString>

// How the paged parameter menus (VFrame) behave in a program. A menu takes
// the options of the look current when it is built.
struct VFrameOptions
{
    // The single-page keys DEFAULT, DEC, INC, SELECT and EXIT show icon
    // glyphs instead of their (translated) words.
    bool iconKeys = false;
    // F2 and F3 are DEC and INC: they step the selected value, again and
    // again while held. Without it they turn pages.
    bool stepKeys = false;
    // The main tuning knob (raw modifier value 1) steps the selected value as
    // the Alt knob does; without it only the Alt knob does.
    bool tuningKnobSteps = true;
    // Every cell's value is compared and redrawn every 100 ms. Without it
    // only the transmit-power cell is, and the timer runs only while the
    // menu holds one.
    bool refreshEveryCell = true;
    // Values take the colour chosen by "param_color"; without it they are
    // drawn in `valueRgb`.
    bool paramColour = true;
    unsigned valueRgb = 0xFFFFFFFF;
    // A remembered cell beyond the last one selects the last one; without it
    // such a memory is ignored.
    bool clampRememberedCell = false;
    // Cells are named "PushButton_<row>_<column>" whether or not they hold a
    // parameter; without it a cell with a parameter is named after it.
    bool cellsNamedByPlace = false;
};

// How the shared widgets look in this program: fonts, the frequency
// display's sheets and a few drawing rules the two radio models draw
// differently. The newer model's look is the default; the older program
// sets its own once in main(), before it builds any widget. A widget takes
// the look that is current when it is built.
struct VLook
{
    QFont panelFont;     // VPanel and its title line
    QFont textKeyFont;   // function keys labelled with text, in any bar
    QFont iconKeyFont;   // function keys labelled with icon glyphs
    QFont tagFont;       // VRichTextPushButton's tag line
    QFont valueFont;     // and its value line
    // Parameter buttons draw a tag holding "<html>" as rich text, shrink a
    // plain tag to fit the cell and paint their colour swatch.
    bool richButtons = true;
    QString vfoDigitStyle;   // VVFOFrequencyWidget: a digit that is not the tuning digit
    QString vfoPointStyle;   // and its two separator points
    // VColorMap::getColorJet256: a level of exactly 0 has no colour (black).
    bool jetZeroIsBlack = true;
    // XYPlot: sample i at (i + 1) x step, and samples left of x = 1 neither
    // drawn nor fed to the gain control.
    bool plotSkipsFirstColumn = true;
    // A pressed main-window function key also swaps its border widths (2 px
    // top and left, 1 px bottom and right), not only their colours.
    bool pressedKeySwapsBorderWidths = false;
    // Pixels added to a text's measured width before fitting it
    // (fitFontSize).
    int fitWidthPad = 0;
    VFrameOptions frame;

    static VLook newer();
    static VLook older();

    static const VLook& current();
    static void setCurrent(const VLook& look);

    // The font of a bar of function keys: icon glyphs (the private-use area
    // from U+F000) when the first label starts with one, else text; an
    // empty first label counts as text.
    QFont functionKeyFont(const QString& firstLabel) const;
    // The largest point size at which the text fits the width, measured the
    // way this program measures (VUtilites::autoFontSize with the pad).
    int fitFontSize(const QString& text, const QFont& font, int width) const;
};
