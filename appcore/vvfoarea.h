#pragma once

#include "mainwidgettypes.h"

#include <QString>

class QPushButton;
class VParamAdmin;

// What both windows' VFO areas show of the display cache.
namespace vvfoarea {

// The record in the main display and the one in the secondary display,
// and the main one's letter (0 "A", 1 "B"). While transmitting in split,
// and no tuner cycle runs, the back VFO is on the air and takes the main
// display with the other letter.
struct shown_t
{
    vparam_vfo_t main;
    vparam_vfo_t other;
    int letter = 0;
};
shown_t shownVfos(const disp_item_t& d);

QString letterText(int letter);
// "AGC-" and S, F, A, U (1..4), else "-".
QString agcText(int agc);
// The memory label: the channel's name and its frequency "MM.kkk.hhh".
QString memoryLabelText(const QString& name, unsigned freqHz);
// The recalled channel's tag, or its slot name when it has none.
QString memoryChannelName(const VParamAdmin& store);
// The VFO letter button shows the channel's slot name, 1.1 times as wide.
void showSlotName(QPushButton* button, const QString& slotName);
// The VFO letter button back to a square with the letter.
void showLetter(QPushButton* button, int letter);

} // namespace vvfoarea
