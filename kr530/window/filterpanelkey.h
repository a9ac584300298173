#pragma once

namespace kr530 {

class MainWidget;

// Ctrl+6: the twin filter from the band scope's top to the screen's bottom,
// modal; the window's filter changes reach it while it is open. Nothing while
// one is open already.
void runFilterPanel(MainWidget* window);

} // namespace kr530
