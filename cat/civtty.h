#pragma once

#include <QString>

// The terminal side of the CAT server: opening a serial node without ever
// blocking, making it raw, and writing to it without waiting. A small
// procedural module so the server's loop stays free of termios details.

// Opens the system path (mapped beneath the sysroot) read-write, without
// becoming its controlling terminal and non-blocking, then sets it raw 8N1
// at `speed` (a termios speed constant) with VMIN = VTIME = 0, and discards
// the input that waited in the line before the open. Returns the
// descriptor, or -1 when the node cannot be opened; `attrFailed` is set when
// the node opened but its attributes could not be set (it is closed again).
int civtty_open(const QString& systemPath, int speed, bool* attrFailed = nullptr);

// Writes what the descriptor takes now; stops at the first error or when
// the line is full. Returns the bytes written.
int civtty_write(int fd, const char* data, int size);

// Discards the pending input and then the pending output of a terminal.
void civtty_flush(int fd);
