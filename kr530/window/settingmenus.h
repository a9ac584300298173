#pragma once

// The older program's parameter menus: one page each on the shared one-page
// frame, which takes the older look's frame options (icon keys, Alt-knob
// stepping, red values, the transmit power kept current).
#include "vradiocwsetting.h"
#include "vradiodfn.h"
#include "vradiosetting.h"
#include "vsinglepageframe.h"

namespace kr530 {

// "RADIO SETTING1" (set 0) or "RADIO SETTING2" (any other set) in the
// params' rectangle, 3 x 5 cells.
class VRadioSetting : public VSinglePageFrame
{
    Q_OBJECT
public:
    VRadioSetting(QWidget* parent, radiosetting_params_t* params);
    ~VRadioSetting() override;

    static int instanceCount;
};

// "DISPLAY SETTINGS": spectrum, waterfall and backlight, 2 x 5 cells.
class VRadioDisplaySettings : public VSinglePageFrame
{
    Q_OBJECT
public:
    VRadioDisplaySettings(QWidget* parent, VParamAdmin* admin, int x, int y, int w, int h);
    ~VRadioDisplaySettings() override;

    static int instanceCount;
};

// The CW keyer's and the DSP functions' pages are the shared ones as they
// stand: with the older look current they are the older menus.
using VRadioCWSetting = ::VRadioCWSetting;
using VRadioDFN = ::VRadioDFN;

} // namespace kr530
