#pragma once

#include <QtGlobal>

// Plain descriptor I/O for the boot-loader dialogue on the report line. The
// line is non-blocking (or returns at once with VMIN = 0), so both helpers
// never wait on a silent peer longer than asked.

// Writes all `len` bytes, waiting for room up to `timeoutMs` in total.
// Returns false when the descriptor fails or stays full.
bool serial_write_all(int fd, const void* data, qint64 len, int timeoutMs = 2000);

// One read without waiting: the byte count, or 0 when nothing is pending or
// the read failed.
qint64 serial_read_now(int fd, void* buf, qint64 len);

// Throws away everything pending on the descriptor.
void serial_drain(int fd);
