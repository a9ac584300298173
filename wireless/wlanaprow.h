#pragma once

#include <QString>

// The rich-text list row of one network, as both Wi-Fi panels show it: the
// strength drawing, a lock for a secured network (a blank otherwise), the
// name as plain text (markup in it is shown, never applied), and
// "connected" on a second line for the network in use.
namespace wlanaprow {

// `strength` in percent (0..100; outside is clamped by the glyph index).
QString html(int strength, bool secured, const QString& ssid, bool connected);

} // namespace wlanaprow
