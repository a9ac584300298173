#pragma once

#include "vsinglepageframe.h"

// One page of the noise reduction, noise blanker and notch settings; Ctrl+5
// closes it.
class VRadioDFN : public VSinglePageFrame
{
    Q_OBJECT
public:
    VRadioDFN(QWidget* parent, VParamAdmin* admin, int x, int y, int w, int h);
    ~VRadioDFN() override;

    static int instanceCount;
};
