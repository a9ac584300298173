/*
 * Defines the two sets of fonts, sheets and drawing rules, and holds the one in force for the
 * whole program. current() and setCurrent() work on a single shared object, which starts as the
 * newer look. The font helpers read the look they are called on, so they also work on one that is
 * not current.
 */
#include "vlook.h"

#include "vutilites.h"

namespace {

VLook& currentLook()
{
    // Built on first use rather than at program start, so no QFont is created before something
    // asks for a look.
    static VLook look = VLook::newer();
    return look;
}

} // namespace

VLook VLook::newer()
{
    VLook look;
    look.panelFont = QFont(QStringLiteral("Ubuntu"), 18, QFont::Bold);
    look.textKeyFont = QFont(QStringLiteral("Ubuntu"), 16, QFont::Bold);
    look.iconKeyFont = QFont(QStringLiteral("FontAwesome"), 20, QFont::Normal);
    look.tagFont = QFont(QStringLiteral("Ubuntu"), 16, QFont::Bold);
    look.valueFont = QFont(QStringLiteral("Ubuntu"), 16, QFont::Normal);
    look.richButtons = true;
    look.vfoDigitStyle = QStringLiteral("QPushButton{border:0px;color:white;padding:0px;background-color:rgb(0,0,0);}");
    look.vfoPointStyle = QStringLiteral("QLabel{border:0px;background:rgb(0,0,0);color:white;}");
    look.jetZeroIsBlack = true;
    look.plotSkipsFirstColumn = true;
    return look;
}

VLook VLook::older()
{
    // Starts from the newer look, so a field not set below, such as iconKeyFont, is the same in
    // both.
    VLook look = newer();
    // One font for the panel, its title and its text keys.
    look.panelFont = QFont(QStringLiteral("DejaVu Sans Mono"), 16, QFont::Bold);
    look.textKeyFont = look.panelFont;
    look.tagFont = QFont(QStringLiteral("Bahnschrift"), 16, QFont::Bold);
    look.valueFont = QFont(QStringLiteral("Bahnschrift"), 16, QFont::Normal);
    look.richButtons = false;
    // The digits sit on the window's own background.
    look.vfoDigitStyle =
        QStringLiteral("QPushButton{border:0px;color:white;padding:0px;background-color:rgba(0,0,0,0);}");
    look.vfoPointStyle = QStringLiteral("QLabel{border:0px;background:rgba(0,0,0,0);color:white;}");
    look.jetZeroIsBlack = false;
    look.plotSkipsFirstColumn = false;
    look.pressedKeySwapsBorderWidths = true;
    look.fitWidthPad = 1;
    // One-page menus: icon keys, stepping by the Alt knob only, values in
    // red, and only the transmit power (which the supply can lower) kept
    // current while open.
    look.frame.iconKeys = true;
    look.frame.stepKeys = true;
    look.frame.tuningKnobSteps = false;
    look.frame.refreshEveryCell = false;
    look.frame.paramColour = false;
    look.frame.valueRgb = 0xFFFF0000;
    look.frame.clampRememberedCell = true;
    look.frame.cellsNamedByPlace = true;
    return look;
}

const VLook& VLook::current()
{
    return currentLook();
}

void VLook::setCurrent(const VLook& look)
{
    // Overwrites the shared object in place, so references already obtained from current() show
    // the new values too.
    currentLook() = look;
}

QFont VLook::functionKeyFont(const QString& firstLabel) const
{
    // The empty check must come first, since at(0) needs a character. A label starting with "D"
    // (0x44) gets the text font, one starting with U+F011 the icon font.
    const bool icons = !firstLabel.isEmpty() && firstLabel.at(0).unicode() >= 0xF000;
    return icons ? iconKeyFont : textKeyFont;
}

int VLook::fitFontSize(const QString& text, const QFont& font, int width) const
{
    return vnnamespace::VUtilites::autoFontSize(text, font, width, fitWidthPad);
}
