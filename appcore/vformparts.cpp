/*
 * Supplies the building blocks from which a form is assembled. The small makers each create one
 * named, styled widget under a given parent, which then owns it through Qt's parent tree, and
 * functionKeys combines them into the finished key row. Styling comes from the constant sheets,
 * while palette() gives the colours for what the sheets leave alone. Nothing here keeps state of
 * its own.
 */
#include "vformparts.h"

#include "vlook.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QWidget>

namespace vformparts {

// The raised look comes from lighter top and left edges against darker bottom and right ones.
// Pressing swaps the two shades and moves the text down by 2 pixels.
const char* const kStyleFunctionKey =
    "QPushButton{border-width:1px 2px 2px 1px;border-style:outset;"
    "border-top-color:rgb(50,50,50);border-left-color:rgb(50,50,50);"
    "border-bottom-color:rgb(10,10,10);border-right-color:rgb(10,10,10);"
    "border-radius:2px;background-color:rgb(30,30,30);color:white;padding:0px;}"
    "QPushButton:pressed{border-style:inset;"
    "border-top-color:rgb(10,10,10);border-left-color:rgb(10,10,10);"
    "border-bottom-color:rgb(50,50,50);border-right-color:rgb(50,50,50);padding-top:2px;}"
    "QPushButton:focus{background-color:rgba(0,255,100,100);outline:none;}";
// Added to the pressed rule where the look turns the borders over.
const char* const kStyleFunctionKeyPressedWidths = "QPushButton:pressed{border-width:2px 1px 1px 2px;}";
const char* const kStyleBackVfoFrame =
    "QFrame{border:0px;border-radius:5px;background-color:rgb(100,100,80);}";
const char* const kStyleTagButton =
    "QPushButton{border:0px;color:black;padding:0px;background-color:white;}";
// The dotted border has the same grey as the fill and so does not stand out; with focus a 2 pixel
// green frame replaces it.
const char* const kStyleSquelchTag =
    "QPushButton{border:1px dotted rgb(80,80,80);color:black;padding:0px;background-color:rgb(80,80,80);}"
    "QPushButton:pressed{padding-top:2px;}"
    "QPushButton:focus{border:2px solid rgb(0,255,0);outline:none;}";
const char* const kStyleBackVfoLetter =
    "QPushButton{border:2px solid black;border-radius:5px;color:black;padding:0px;"
    "background-color:rgb(100,100,80);text-align:center;}";
// The transparent background lets whatever lies behind the value show through, so the sheet works
// on any frame colour.
const char* const kStyleVfoValue =
    "QPushButton{border:0px;color:white;padding:0px;background-color:transparent;text-align:center;}";
const char* const kStyleFrontVfoLetter =
    "QPushButton{border:0px;border-radius:5px;color:black;padding:0px;"
    "background-color:rgb(0,200,255);text-align:center;}";
const char* const kStyleAgcValue =
    "QPushButton{border:0px;color:#ffff00;padding:0px;background-color:transparent;text-align:left;}";
const char* const kStyleStatusTag =
    "QPushButton{border:0px;border-radius:5px;color:black;padding:0px;background-color:rgb(0,100,255);}";
const char* const kStyleStatusIcon =
    "QPushButton{border:0px;color:white;padding:0px;background-color:transparent;}";
const char* const kStyleFullbandLabel =
    "QLabel{border:2px solid red;border-radius:5px;color:red;background-color:transparent;}";
const char* const kStyleClockLabel =
    "QLabel{border:1px solid white;border-radius:5px;color:white;background-color:transparent;}";

// The extra rule is appended after the base sheet. Its selector is the same as that of the earlier
// pressed rule, so the later widths win, while the colours and the padding of the earlier rule
// stay in force.
QString functionKeyStyle(const VLook& look)
{
    QString style = QString::fromLatin1(kStyleFunctionKey);
    if (look.pressedKeySwapsBorderWidths)
        style += QLatin1String(kStyleFunctionKeyPressedWidths);
    return style;
}

QFont font(const char* family, int points, bool bold)
{
    QFont f;
    f.setFamily(QString::fromLatin1(family));
    f.setPointSize(points);
    f.setBold(bold);
    // On Qt's 0 to 99 weight scale 75 is bold and 50 is normal, in agreement with the setBold()
    // call above.
    f.setWeight(bold ? 75 : 50);
    return f;
}

// The default of no focus keeps a click from taking the keyboard focus away from another widget. A
// caller that wants focus sets the policy afterwards, as functionKeys does.
QPushButton* button(QWidget* parent, const char* name, const QFont& font, const char* style)
{
    auto* b = new QPushButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setFont(font);
    b->setStyleSheet(QString::fromLatin1(style));
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

QLabel* label(QWidget* parent, const char* name, const QRect& geometry, const char* style)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(geometry);
    l->setStyleSheet(QString::fromLatin1(style));
    return l;
}

// Returns the layout and hands the row widget back through `widget`, which must not be null. The
// caller needs both: the layout to add items to, and the widget as parent for them.
QHBoxLayout* row(QWidget* parent, const char* widgetName, const char* layoutName, const QRect& geometry,
                 int spacing, QWidget** widget)
{
    auto* w = new QWidget(parent);
    w->setObjectName(QString::fromLatin1(widgetName));
    w->setGeometry(geometry);
    // Constructing the layout with the widget installs it there, so the widget owns the layout and
    // no separate setLayout() call is needed.
    auto* layout = new QHBoxLayout(w);
    layout->setObjectName(QString::fromLatin1(layoutName));
    layout->setSpacing(spacing);
    layout->setContentsMargins(0, 0, 0, 0);
    *widget = w;
    return layout;
}

void addSpacer(QHBoxLayout* layout, int width)
{
    // The layout takes ownership of the spacer. The width is only the preferred one: the expanding
    // policy lets the spacer absorb spare room in the row.
    layout->addItem(new QSpacerItem(width, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
}

// Fills all five entries of `keys`, so the caller's array must have at least that many. At minimum
// size the keys fit the row closely: 5 x 153 plus 4 gaps of 6 make 789 of the 791 pixels, and 49
// of the 51 in height.
void functionKeys(QWidget* window, QWidget** rowWidget, QHBoxLayout** rowLayout, QPushButton* keys[5])
{
    *rowLayout = row(window, "horizontalLayoutWidget", "horizontalLayout", QRect(4, 428, 791, 51), 6, rowWidget);
    // Held in a local so that the pointer from constData() stays valid for the whole loop. The
    // look is read once here, so keys already built do not follow a later change of it.
    const QByteArray style = functionKeyStyle(VLook::current()).toLatin1();
    for (int i = 0; i < 5; ++i) {
        // Numbered from 1 while the array counts from 0: keys[0] is "pushButton_F1".
        const QByteArray name = "pushButton_F" + QByteArray::number(i + 1);
        QPushButton* b = button(*rowWidget, name.constData(), font("DejaVu Sans Mono", 16), style.constData());
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        b->setMinimumSize(153, 49);
        // Replaces the no-focus policy set by button(), without which the focus rule in the sheet
        // could not take effect on a click.
        b->setFocusPolicy(Qt::ClickFocus);
        b->setCheckable(false);
        b->setAutoExclusive(false);
        (*rowLayout)->addWidget(b);
        keys[i] = b;
    }
}

// Sets the three colour groups separately, because setColor() with a group leaves the others
// alone. Active and Inactive get the same colours, so the window does not change its look when it
// loses activation.
QPalette palette(const Shades& shades)
{
    QPalette p;
    const QColor white(255, 255, 255);
    const QColor black(0, 0, 0);
    const QColor tipBase(255, 255, 220);
    // One level serves all three channels, so a shade of 30 becomes rgb(30,30,30).
    auto grey = [](int v) { return QColor(v, v, v); };
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        for (QPalette::ColorRole r : {QPalette::WindowText, QPalette::Text, QPalette::BrightText, QPalette::ButtonText})
            p.setColor(g, r, white);
        p.setColor(g, QPalette::Button, grey(shades.button));
        p.setColor(g, QPalette::Window, grey(shades.window));
        p.setColor(g, QPalette::Light, grey(shades.light));
        p.setColor(g, QPalette::Midlight, grey(shades.midlight));
        p.setColor(g, QPalette::Dark, grey(shades.dark));
        p.setColor(g, QPalette::Mid, grey(shades.mid));
        p.setColor(g, QPalette::AlternateBase, grey(shades.alternateBase));
        p.setColor(g, QPalette::Base, black);
        p.setColor(g, QPalette::Shadow, black);
        p.setColor(g, QPalette::ToolTipBase, tipBase);
        p.setColor(g, QPalette::ToolTipText, black);
    }
    // The disabled group ignores the given shades: these roles are plain black, and only the
    // bright text and the tool tip base differ.
    for (QPalette::ColorRole r : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::Button,
                                  QPalette::Light, QPalette::Midlight, QPalette::Dark, QPalette::Mid, QPalette::Base,
                                  QPalette::Window, QPalette::Shadow, QPalette::AlternateBase, QPalette::ToolTipText})
        p.setColor(QPalette::Disabled, r, black);
    p.setColor(QPalette::Disabled, QPalette::BrightText, white);
    p.setColor(QPalette::Disabled, QPalette::ToolTipBase, tipBase);
    return p;
}

} // namespace vformparts
