#pragma once

#include <gio/gio.h>

// A system-bus connection of the caller's own (not GLib's shared one), for
// the Bluetooth managers and a worker that runs the Bluetooth library on a
// GLib context of its own: closing it leaves every other connection open,
// and losing the bus never ends the process. NULL when the bus cannot be
// reached (logged unless `logFailure` is false, for a caller
// that retries every second). The caller closes and unrefs it.
GDBusConnection* vnOpenPrivateSystemBus(bool logFailure = true);

// The same without waiting, for a window's thread: the connect is answered
// through the caller's thread-default context by `callback`, which calls
// vnOpenPrivateSystemBusFinish(). A cancelled connect is answered all the
// same, with G_IO_ERROR_CANCELLED (not logged): the callback must look at
// the error before it touches `userData`.
void vnOpenPrivateSystemBusAsync(GCancellable* cancellable, GAsyncReadyCallback callback, gpointer userData);
GDBusConnection* vnOpenPrivateSystemBusFinish(GAsyncResult* result, GError** error, bool logFailure = true);
