/*
 * Reads the two style sheets from the compiled-in resource and sets one by value.
 */
#include "vtagbuttonstyle.h"

#include "vqrc.h"

#include <QPushButton>

static void initTagButtonStyles()
{
    Q_INIT_RESOURCE(mainwidget);
}

VTagButtonStyle VTagButtonStyle::load()
{
    // The initialiser runs on the first load() only, before either sheet is read.
    static const bool registered = [] {
        initTagButtonStyles();
        return true;
    }();
    (void)registered;
    return VTagButtonStyle{VQRC::getQssFromQrcFile(QStringLiteral(":/tagbutton_enable.qss")),
                           VQRC::getQssFromQrcFile(QStringLiteral(":/tagbutton_disable.qss"))};
}

void VTagButtonStyle::apply(QPushButton* button, int value) const
{
    button->setStyleSheet(value != 0 ? on : off);
}
