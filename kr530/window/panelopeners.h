#pragma once

// What the older window's panel keys build and how they show them.
#include "vradiochsetting.h"
#include "vradiofiltersetting.h"

#include <QPointer>
#include <QRect>

class VParamAdmin;

namespace kr530 {

// The filter drawing's half span in CW: the older radio's CW passbands are
// narrow, 1200 Hz of drawing shows them.
constexpr float kCwFilterHalfSpan = 600.0f;

// Shows a panel over the window without blocking. The input thread posts to
// the active window, so the panel takes the activation too (where no window
// manager would hand it over).
void showPanel(QWidget* panel);

// A panel's key: while none of its kind is open (`count` 0) builds one with
// `create` and shows it; otherwise closes the one open. The new panel, or
// null when none was built.
template <class Panel, class Create>
Panel* togglePanel(QPointer<Panel>& open, int count, Create create)
{
    if (count != 0) {
        if (open)
            open->deleteLater();
        return nullptr;
    }
    Panel* panel = create();
    open = panel;
    showPanel(panel);
    return panel;
}

// The memory channels, F2 marking the home channel.
VRadioChSetting* newChannelPanel(QWidget* parent, VParamAdmin* store, const QRect& rect);
// The twin filter with the older CW span.
VRadioFilterSetting* newFilterPanel(QWidget* parent, VParamAdmin* store, const QRect& rect);

} // namespace kr530
