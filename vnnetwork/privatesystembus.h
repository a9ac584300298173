#pragma once

typedef struct _GDBusConnection GDBusConnection;

// A system-bus connection of the caller's own (not GLib's shared one), for a
// worker that runs the Bluetooth library on a GLib context of its own:
// closing it leaves the shared connection, which the Bluetooth manager uses,
// open, and losing the bus never ends the process. NULL (logged) when the
// bus cannot be reached. The caller closes and unrefs it.
GDBusConnection* vnOpenPrivateSystemBus();
