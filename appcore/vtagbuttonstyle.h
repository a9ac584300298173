#pragma once

#include <QString>

class QPushButton;

// The two looks of the tag buttons above the VFO display (NR, NB, ATU, ...):
// the resource style sheets ":/tagbutton_enable.qss" and
// ":/tagbutton_disable.qss".
struct VTagButtonStyle
{
    QString on;
    QString off;

    // Reads both sheets (registering the resource first).
    static VTagButtonStyle load();
    // The "on" look when `value` is non-zero, else the "off" look.
    void apply(QPushButton* button, int value) const;
};
