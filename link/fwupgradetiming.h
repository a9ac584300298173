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
};

// The timings in force; read once at the start of each run.
fwupgrade_timing_t fwUpgradeTiming();
void setFwUpgradeTiming(const fwupgrade_timing_t& timing);
