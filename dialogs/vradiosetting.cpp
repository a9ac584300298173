/*
 * Unpacks the opener's parameter block into the position, size and store that VFrame needs, then
 * runs the menu as a grid of five by four.
 */
#include "vradiosetting.h"

#include "vtranslator.h"

namespace {

// The rectangle's corners are inclusive: x2 is the last column, not one past it.
int spanOf(int first, int last)
{
    // Corners 0 and 799 give a width of 800.
    return last - first + 1;
}

} // namespace

int VRadioSetting::instanceCount = 0;

// A null block is accepted and gives a frame of size zero at the origin, without a store.
VRadioSetting::VRadioSetting(QWidget* parent, radiosetting_params_t* params)
    : VFrame(parent, params ? params->admin : nullptr, params ? params->rect.left() : 0,
             params ? params->rect.top() : 0, params ? spanOf(params->rect.left(), params->rect.right()) : 0,
             params ? spanOf(params->rect.top(), params->rect.bottom()) : 0)
{
    titleLabel.setAlignment(Qt::AlignCenter);
    for (const char* label : {"DEFAULT", "PREV", "NEXT", "SELECT", "EXIT"})
        functionLabels << VTranslator::translate(QString::fromLatin1(label));
    ++instanceCount;
}

VRadioSetting::~VRadioSetting()
{
    if (instanceCount > 0)
        --instanceCount;
}

int VRadioSetting::exec()
{
    // Set before the base class runs the menu, which happens inside its exec().
    columns = 5;
    rows = 4;
    return VFrame::exec();
}

void VRadioSetting::functionButtonClickEvent(QPushButton* button)
{
    VFrame::functionButtonClickEvent(button);
}
