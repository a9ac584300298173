#pragma once

class VInfoPopup;

// What the main window tells the operator when the power key's power-off
// command failed: the radio stays on, and may transmit again.
namespace vpoweroffnotice {

extern const char* const kFailedText;
constexpr int kShowMs = 10000;

// Shows the message in `popup` whenever a power-off fails, from whichever
// thread ran it; the connection ends with the pop-up.
void watch(VInfoPopup* popup);

} // namespace vpoweroffnotice
