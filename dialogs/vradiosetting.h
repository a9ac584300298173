#pragma once

#include "vframe.h"

#include <QRect>

class VParamAdmin;

// What the opener hands the radio-setting menu.
struct radiosetting_params_t
{
    int index = 0;                 // page set: 0 SETTING1, 1 SETTING2 (the menu itself ignores it)
    VParamAdmin* admin = nullptr;
    QRect rect;                    // inclusive corners x1, y1, x2, y2
};

// Paged menu of the radio's general settings; the opener appends the pages.
// Keys are work parameters or "vfo:" and an item of the VFO in front.
class VRadioSetting : public VFrame
{
    Q_OBJECT
public:
    VRadioSetting(QWidget* parent, radiosetting_params_t* params);
    ~VRadioSetting() override;

    int exec() override;
    void functionButtonClickEvent(QPushButton* button) override;

    static int instanceCount;
};
