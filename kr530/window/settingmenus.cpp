/*
 * Each constructor hands VSinglePageFrame a title, an ordered list of parameter keys, a menu index
 * key and a row count, and then counts itself in its class's instanceCount. VRadioSetting picks
 * between two sets of these arguments by the index in its params, while VRadioDisplaySettings has
 * one fixed set.
 */
#include "settingmenus.h"

namespace kr530 {

namespace {

constexpr int kSettingRows = 3;
constexpr int kDisplayRows = 2;

bool firstSet(const radiosetting_params_t* params)
{
    // Null params count as set 0, so title, keys and menu index still agree.
    return !params || params->index == 0;
}

QStringList settingKeys(const radiosetting_params_t* params)
{
    if (firstSet(params))
        return {"agcknee", "agcslope", "agchang", "txpwr", "micsel", "imicg", "hmicg",
                "ling",    "loutg",    "monilevel", "pttmode", "bsmode", "spmode", "chge"};
    return {"rit", "xit", "sple", "handle_f1", "handle_f2"};
}

// The rectangle's corners are inclusive, as QRect's are: x2 is the last column.
QRect frameRect(const radiosetting_params_t* params)
{
    // Null params give an empty rectangle at 0,0 with width and height 0. Columns 0 to 799 make a
    // width of 800, not 799.
    return params ? params->rect : QRect();
}

} // namespace

int VRadioSetting::instanceCount = 0;

VRadioSetting::VRadioSetting(QWidget* parent, radiosetting_params_t* params)
    : VSinglePageFrame(parent, params ? params->admin : nullptr, frameRect(params).x(), frameRect(params).y(),
                       frameRect(params).width(), frameRect(params).height(),
                       QStringLiteral("RADIO SETTING%1").arg(firstSet(params) ? 1 : 2), settingKeys(params),
                       firstSet(params) ? QStringLiteral("menuidx_radiosetting1")
                                        : QStringLiteral("menuidx_radiosetting2"),
                       kSettingRows)
{
    ++instanceCount;
}

VRadioSetting::~VRadioSetting()
{
    // The guard keeps the count from going below zero.
    if (instanceCount > 0)
        --instanceCount;
}

int VRadioDisplaySettings::instanceCount = 0;

VRadioDisplaySettings::VRadioDisplaySettings(QWidget* parent, VParamAdmin* admin, int x, int y, int w, int h)
    : VSinglePageFrame(parent, admin, x, y, w, h, QStringLiteral("DISPLAY SETTINGS"),
                       {"fftave", "fftref", "fftdec", "fftpke", "wfref", "affftave", "affftref", "bllevel"},
                       QStringLiteral("menuidx_dispsettings"), kDisplayRows)
{
    ++instanceCount;
}

VRadioDisplaySettings::~VRadioDisplaySettings()
{
    if (instanceCount > 0)
        --instanceCount;
}

} // namespace kr530
