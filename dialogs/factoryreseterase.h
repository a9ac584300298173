#pragma once

#include "vcommandqueue.h"

#include <QList>

class VParamAdmin;

// Erases the newer model's stored data and settings and reboots: the
// parameter database with its WAL files, the voice messages, the
// application's .config, the menu positions and every NetworkManager profile
// but CON1. Every step goes through the command runner with the paths as
// single arguments; nothing writes the store back afterwards. The store is
// stopped from writing back before this returns; the commands run after, one
// after another in the background (factoryResetRun), so the window answers
// while the flash is erased and flushed.
void factoryResetErase(VParamAdmin* store);

// The first steps of every program's erase: stops the store from ever
// writing back (power key, power-off, fatal error) at once, and returns the
// removal of the parameter database and its WAL files, each path one
// argument of "rm".
QList<VCommandQueue::Entry> factoryResetRemoveStore(VParamAdmin* store);

// Runs an erase's entries in their order off the window's thread, on a
// queue of their own; the last of them ends the program (the reboot).
void factoryResetRun(const QList<VCommandQueue::Entry>& entries);
