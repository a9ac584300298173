#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>

class FwLoaderEntry;

// The older board's boot loader, entered through two GPIO lines (203 boot
// select, 204 reset) on the report line the device record's reader owns.
namespace kr530 {

// Suspends the frame reader, pulses the reset line with the boot line low
// and awaits the loader's greeting; the boot line is released whatever the
// outcome. True when the loader greeted. The reader stays suspended: the
// caller resumes it (vradio_set_uart_suspend(0)). Blocks for over a second.
// `msLeft`, when given, hears how long the wait for the greeting has left.
bool vradio_start_xmodem(const std::function<void(qint64)>& msLeft = {});

// The upgrade's loader entry on the current device record: the reader's
// descriptor, the GPIO entry, 'r' and 'p' answered by any byte, the reader
// resumed at the end; a run that failed after the erase leaves the board in
// its loader.
std::shared_ptr<FwLoaderEntry> vradio_loader_entry();

} // namespace kr530
