#pragma once

#include <QFont>
#include <QString>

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

    static VLook newer();
    static VLook older();

    static const VLook& current();
    static void setCurrent(const VLook& look);

    // The font of a bar of function keys: icon glyphs (the private-use area
    // from U+F000) when the first label starts with one, else text; an
    // empty first label counts as text.
    QFont functionKeyFont(const QString& firstLabel) const;
};
