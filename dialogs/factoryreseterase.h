#pragma once

#include "vairguard.h"
#include "vcommandqueue.h"

#include <QList>

class VParamAdmin;

// The newer model's erase of its stored data and settings, then its reboot:
// the parameter database with its WAL files, the voice messages, the
// application's .config, the menu positions and every NetworkManager profile
// but CON1. Every step goes through the command runner with the paths as
// single arguments; nothing writes the store back afterwards. The store is
// stopped from writing back before this returns; the steps returned run
// after, by factoryResetRun.
QList<VCommandQueue::Entry> factoryResetErase(VParamAdmin* store);

// The first steps of every program's erase: stops the store from ever
// writing back (power key, power-off, fatal error) at once, and returns the
// removal of the parameter database and its WAL files, each path one
// argument of "rm".
QList<VCommandQueue::Entry> factoryResetRemoveStore(VParamAdmin* store);

// Runs an erase's steps in their order off the window's thread, on the
// factory erase's queue (which a quit lets finish within its bound), so the
// window answers while the flash is erased and flushed. `air` is held until
// the last step has ended: nothing keys under the erase or its reboot, the
// last step, which ends the program.
void factoryResetRun(const QList<VCommandQueue::Entry>& entries, VAirGuard::Grant air);
