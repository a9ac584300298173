#pragma once

#include "vcommandqueue.h"

#include <QList>

class VParamAdmin;

namespace kr530 {

// The older radio's factory reset, as the steps the reset panel runs off the
// window's thread: the parameter database and its WAL files go (the store
// never writing back afterwards, from this call on), then "sync", the
// board's power-off request, a second for the register writer to send it,
// and "reboot". Voice messages, .config, the menu positions and the network
// profiles stay.
QList<VCommandQueue::Entry> eraseAndReboot(VParamAdmin* store);

} // namespace kr530
