/*
 * Brings a panel to the front with the activation, and builds the channel and filter panels with
 * this window's fixed choices.
 */
#include "panelopeners.h"

namespace kr530 {

void showPanel(QWidget* panel)
{
    // togglePanel hands over whatever its create callback returned, so a null is dropped here.
    if (!panel)
        return;
    panel->show();
    panel->raise();
    panel->activateWindow();
}

VRadioChSetting* newChannelPanel(QWidget* parent, VParamAdmin* store, const QRect& rect)
{
    return new VRadioChSetting(parent, store, rect.x(), rect.y(), rect.width(), rect.height(),
                               VRadioChSetting::SecondKey::Mark);
}

VRadioFilterSetting* newFilterPanel(QWidget* parent, VParamAdmin* store, const QRect& rect)
{
    return new VRadioFilterSetting(parent, store, rect.x(), rect.y(), rect.width(), rect.height(),
                                   kCwFilterHalfSpan);
}

} // namespace kr530
