#pragma once

#include <functional>

class QWidget;

// Gives a window the activation back after a modal panel over it closed,
// with the keyboard focus on its selected entry. Without a window manager
// nothing hands the activation back, and the entry that ENTER would open
// showed no frame (nor took the keys) until the knob moved.
namespace VWindowFocus {

void restore(QWidget* window, QWidget* selected);

// Keeps a main window within the front panel's reach. The input thread posts
// to the active window, and a closing panel leaves none: whenever a panel
// over `window` has gone and no window is active (nor a modal panel open),
// `reactivateOpen` may hand the activation to a modeless panel still open
// over it (returning true), else the window takes it, with the focus on the
// entry it selected last (the knob's key).
void keepActive(QWidget* window, std::function<bool()> reactivateOpen);

} // namespace VWindowFocus
