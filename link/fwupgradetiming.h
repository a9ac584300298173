#pragma once

// Waits and retries of the baseband firmware upgrade. The defaults are the
// radio's; tests shorten them so a dead line fails in seconds, not minutes.
struct fwupgrade_timing_t
{
    int handshakeReads = 10000;  // empty reads (and data reads) allowed while the boot loader is awaited, 1 ms apart
    int handshakeYes = 10;       // the boot loader counts as entered after more 'Y' replies than this
    int commandTries = 11;       // tries of one boot-loader command
    int commandReads = 5000;     // reads per try, 1 ms apart
    int secondMs = 1000;         // length of one second of the transfer's reply waits
    int blockRetries = 10;       // a block (or the EOT) the receiver rejects is sent again this many times
    // The older board's loader, entered by its reset line.
    int resetSettleMs = 1000;    // after the reset pulse, before the greeting is awaited
    int greetingTries = 51;      // wrong greetings allowed (each followed by a fresh wait)
    int greetingReads = 1000;    // empty reads per wait, 1 ms apart
    int greetingRetryMs = 100;   // after a wrong greeting
    int eraseAttempts = 60000;   // reads awaiting the erase answer, 1 ms apart
    int programAttempts = 1000;  // reads awaiting the program answer
};

// The timings in force; read once at the start of each run.
fwupgrade_timing_t fwUpgradeTiming();
void setFwUpgradeTiming(const fwupgrade_timing_t& timing);
