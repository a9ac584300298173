#pragma once

#include <QString>

// The screen's backlight, written through the shell on its own command
// queue (VCommandQueue::backlight()): the caller, the window's thread among
// them, never waits for the write, however long the system takes. The last
// level asked wins: a write still queued when a newer one is asked is
// dropped, the one already running is let end.
namespace vbacklight {

extern const char* const kFile;   // "/sys/class/backlight/backlight/brightness"

// The line that writes `value` to the backlight.
QString line(int value);

// Queues `line(value)`.
void write(int value);
// Queues a backlight line as it stands.
void writeLine(const QString& line);

// The program ends (in the queue's thread): the last level asked is written,
// within timeoutMs, so the screen is left at the level the store keeps; the
// writes it replaced are dropped, or ended where they run. False, with a
// warning, when the time ran out.
bool finishForQuit(int timeoutMs);

} // namespace vbacklight
