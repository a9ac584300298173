#pragma once

#include "vframe.h"

#include <QtGlobal>

// Paged display menu: spectrum, waterfall, screen and the band scope's
// colours. On the colour page the head button of each colour row shows a
// swatch of the colour its four components make up.
class VRadioDisplaySettings : public VFrame
{
    Q_OBJECT
public:
    VRadioDisplaySettings(QWidget* parent, VParamAdmin* admin, int x, int y, int w, int h);
    ~VRadioDisplaySettings() override;

    int exec() override;
    void functionButtonClickEvent(QPushButton* button) override;
    void paramChanged(const QString& table, const QString& name) override;

    void updateBandscopeLineColor();
    void updateBandscopeFillColor();
    void updateBwMarkerColor();

    // 0xAARRGGBB of four components, each limited to 0..255.
    static quint32 packColor(int a, int r, int g, int b);

    static int instanceCount;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateSwatch(int index, const char* prefix);
    void clearSwatch(int index);

    int lastPaintedPage = -1;
};
