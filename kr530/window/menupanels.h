#pragma once

namespace kr530 {

class MainWidget;

// The panels and tools of the window's function-key menus. Below, x and y
// are the band scope's position, W and H the window's size.

// RADIO SETTING1 (`set` 0) or 2 (any other), from (x, y) to the window's
// bottom right. Both sets share one panel: with either open, the key closes
// it instead.
void toggleRadioSetting(MainWidget* window, int set);
// DISPLAY SETTINGS from (x, y) to the window's bottom; the key again closes it.
void toggleDisplaySettings(MainWidget* window);
// The memory channels from 50 pixels above the scope to the window's
// bottom; the key again closes them.
void toggleChannelPanel(MainWidget* window);
// The modem terminal below a band scope shrunk to 35 % of its height; the
// scopes get their places back when it closes.
void openModemPanel(MainWidget* window);
// The voice-message player at (x, 380), 800 wide, down to the bottom.
void openVoiceCall(MainWidget* window);
// Text message `index` (0..4) on the whole window.
void openTextMessage(MainWidget* window, int index);
// Voice message `index` (0..4) recorded on the whole window, the board
// routing its audio for recording meanwhile.
void openVoiceRecorder(MainWidget* window, int index);
// The system menu (group 0, F4), run modally and deleted afterwards.
void openSystemMenu(MainWidget* window);

} // namespace kr530
