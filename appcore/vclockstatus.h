#pragma once

class VMainFormWidgets;
struct vclock_tick_result_t;

// Shows a clock tick's power items on either main-window form: the voltage
// and battery buttons (hidden during the start-up seconds), the battery
// glyph and its colour, and the remote-server badge.
namespace vclockstatus {

void apply(VMainFormWidgets* form, const vclock_tick_result_t& result);

} // namespace vclockstatus
