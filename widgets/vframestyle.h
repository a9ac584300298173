#pragma once

#include <QString>

// The style sheet shared by the panels and the paged menus
// (":/vframe_style01.qss"). Registers the resource of this library first:
// a static library's resources are not registered by themselves. Empty when
// the resource is missing, which leaves the dialog unstyled.
QString vframeStyleSheet();
