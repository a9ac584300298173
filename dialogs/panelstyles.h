#pragma once

#include <QString>

// A style sheet compiled into this library (":/qlabel01.qss",
// ":/pushbutton_style02.qss", ...). A static library's resources are not
// registered by themselves, so this registers them on first use. Empty when
// the file is missing, which leaves the widget unstyled.
QString panelStyleSheet(const QString& path);
