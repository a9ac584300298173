#pragma once

class VParamAdmin;

namespace kr530 {

// The older radio's factory reset: the parameter database and its WAL files
// go (the store never writing back afterwards), then "sync", the board's
// power-off request, a second for the register writer to send it, and
// "reboot", one after another off the window's thread. Voice messages,
// .config, the menu positions and the network profiles stay.
void eraseAndReboot(VParamAdmin* store);

} // namespace kr530
