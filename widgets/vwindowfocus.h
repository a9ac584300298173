#pragma once

class QWidget;

// Gives a window the activation back after a modal panel over it closed,
// with the keyboard focus on its selected entry. Without a window manager
// nothing hands the activation back, and the entry that ENTER would open
// showed no frame (nor took the keys) until the knob moved.
namespace VWindowFocus {

void restore(QWidget* window, QWidget* selected);

} // namespace VWindowFocus
