#pragma once

#include "vsinglepageframe.h"

// One page of the CW keyer's settings; Ctrl+3 closes it.
class VRadioCWSetting : public VSinglePageFrame
{
    Q_OBJECT
public:
    VRadioCWSetting(QWidget* parent, VParamAdmin* admin, int x, int y, int w, int h);
    ~VRadioCWSetting() override;

    static int instanceCount;
};
