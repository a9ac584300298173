#include "filterpanelkey.h"

#include "mainwidget.h"
#include "panelopeners.h"

#include <QPointer>

namespace kr530 {

void runFilterPanel(MainWidget* window)
{
    if (!window || VRadioFilterSetting::instanceCount != 0)
        return;
    const int y = window->scopeRect.top();
    VRadioFilterSetting* panel = newFilterPanel(window, window->paramAdmin(), QRect(0, y, 800, 480 - y));
    QObject::connect(window, &MainWidget::sig_updateFilter, panel, &VRadioFilterSetting::updateFilter);
    // The keys show the panel's own while it runs.
    QObject::connect(panel, &VRadioFilterSetting::sig_setFunctionButtons, window,
                     &MainWidget::slot_updateFunctionButtons);
    QPointer<VRadioFilterSetting> guard(panel);
    panel->exec();
    // The panel may already have gone with the window.
    if (guard) {
        guard->deleteLater();
        window->restoreFunctionKeys();
    }
}

} // namespace kr530
