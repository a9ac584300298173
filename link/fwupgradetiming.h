#pragma once

// Waits and retries of the baseband firmware upgrade. The defaults are the
// radio's; tests shorten them so a dead line fails in seconds, not minutes.
// A wait reads the line every pollMs and is measured on the monotonic clock:
// on a loaded machine a sleep lasts longer than asked, and counting reads
// would stretch every wait (and the time-out the operator is shown) by it.
struct fwupgrade_timing_t
{
    int handshakeReads = 10000;  // ms the boot loader is awaited (and data reads allowed meanwhile)
    int handshakeYes = 10;       // the boot loader counts as entered after more 'Y' replies than this
    int commandTries = 11;       // tries of one boot-loader command
    int commandReads = 5000;     // ms each try waits for its reply
    int secondMs = 1000;         // length of one second of the transfer's reply waits
    int blockRetries = 10;       // a block (or the EOT) the receiver rejects is sent again this many times
    // The older board's loader, entered by its reset line.
    int resetSettleMs = 1000;    // after the reset pulse, before the greeting is awaited
    int greetingTries = 51;      // wrong greetings allowed (each followed by a fresh wait)
    int greetingReads = 1000;    // ms of each wait for the greeting
    int greetingRetryMs = 100;   // after a wrong greeting
    int eraseAttempts = 60000;   // ms awaiting the erase answer
    int programAttempts = 1000;  // ms awaiting the program answer
    int pollMs = 1;              // pause between two reads of a wait that got nothing
};

// The timings in force; read once at the start of each run.
fwupgrade_timing_t fwUpgradeTiming();
void setFwUpgradeTiming(const fwupgrade_timing_t& timing);
