// The memory-channel list (menu 0's MEMORY key) and the twin-filter panel
// (Ctrl+6), both over the band-scope area.
#include "mainwidget.h"

#include "vradiochsetting.h"
#include "vradiofiltersetting.h"

#include <QPointer>

void MainWidget::openChannelList()
{
    if (VRadioChSetting::instanceCounter != 0) {
        // The same key while the list is open closes it.
        if (chSetting)
            chSetting->deleteLater();
        return;
    }
    const int top = scopeRect.top() - 50;
    auto* panel = new VRadioChSetting(this, paramAdmin, scopeRect.left(), top, width(), height() - top);
    chSetting = panel;
    connect(panel, &QObject::destroyed, this, &MainWidget::slot_panelDestroy);
    // Not modal: the window keeps working (and gets the keys the list does not
    // use). The front-panel input goes to the active window, so the list
    // takes the activation even where no window manager would hand it over.
    panel->show();
    panel->raise();
    panel->activateWindow();
}

void MainWidget::openFilterPanel()
{
    if (VRadioFilterSetting::instanceCount != 0)
        return;
    const int y = scopeRect.top();
    auto* panel = new VRadioFilterSetting(this, paramAdmin, 0, y, 800, 480 - y);
    connect(this, &MainWidget::sig_updateFilter, panel, &VRadioFilterSetting::updateFilter);
    connect(panel, &VRadioFilterSetting::sig_setFunctionButtons, this, &MainWidget::slot_updateFunctionButtons);
    QPointer<VRadioFilterSetting> guard(panel);
    panel->exec();
    if (guard)
        guard->deleteLater();
    // The memory list, when open under it, takes the keys back once the
    // panel is gone (VWindowFocus::keepActive at construction).
    restoreFunctionKeys();
}
