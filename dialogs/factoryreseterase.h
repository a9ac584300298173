#pragma once

class VParamAdmin;

// Erases the newer model's stored data and settings and reboots: the
// parameter database with its WAL files, the voice messages, the
// application's .config, the menu positions and every NetworkManager profile
// but CON1. Every step goes through the command runner with the paths as
// single arguments; nothing writes the store back afterwards.
void factoryResetErase(VParamAdmin* store);

// The first step of every program's erase: stops the store from ever writing
// back (power key, power-off, fatal error), then removes the parameter
// database and its WAL files, each path one argument of "rm".
void factoryResetRemoveStore(VParamAdmin* store);
