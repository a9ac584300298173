/*
 * Describes the DSP page to VSinglePageFrame: eight parameter keys in two rows, and the parameter
 * that remembers the selected cell.
 */
#include "vradiodfn.h"

int VRadioDFN::instanceCount = 0;

VRadioDFN::VRadioDFN(QWidget* parent, VParamAdmin* admin, int x, int y, int w, int h)
    : VSinglePageFrame(parent, admin, x, y, w, h, tr("DSP FUNCTIONS"),
                       {"nre", "nrthr", "nbe", "nbw", "nbthr", "dnfe", "dnfcnt", "dnfwidth"},
                       QStringLiteral("menuidx_dspfunctions"), 2, Qt::Key_5)
{
    ++instanceCount;
}

VRadioDFN::~VRadioDFN()
{
    if (instanceCount > 0)
        --instanceCount;
}
