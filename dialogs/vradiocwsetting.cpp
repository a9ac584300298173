/*
 * Gives VSinglePageFrame the title, ten parameter keys, two-row grid and closing key of the CW
 * keyer page, and counts the instances alive.
 */
#include "vradiocwsetting.h"

int VRadioCWSetting::instanceCount = 0;

VRadioCWSetting::VRadioCWSetting(QWidget* parent, VParamAdmin* admin, int x, int y, int w, int h)
    : VSinglePageFrame(parent, admin, x, y, w, h, tr("CW/KEYER SETTING"),
                       {"km", "kimb", "ks", "qsktime", "kr", "cwtrain", "cwvol", "cwtone", "rphscmp", "rmagcmp"},
                       QStringLiteral("menuidx_key"), 2, Qt::Key_3)
{
    ++instanceCount;
}

VRadioCWSetting::~VRadioCWSetting()
{
    if (instanceCount > 0)
        --instanceCount;
}
