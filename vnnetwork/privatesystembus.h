#pragma once

typedef struct _GDBusConnection GDBusConnection;

// A system-bus connection of the caller's own (not GLib's shared one), for
// the Bluetooth managers and a worker that runs the Bluetooth library on a
// GLib context of its own: closing it leaves every other connection open,
// and losing the bus never ends the process. NULL when the bus cannot be
// reached (logged unless `logFailure` is false, for a caller
// that retries every second). The caller closes and unrefs it.
GDBusConnection* vnOpenPrivateSystemBus(bool logFailure = true);
