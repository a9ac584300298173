#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

// What every fuzz target of this folder needs once per process: a temporary
// sysroot (KR_SYSROOT and TMPDIR point at it, so nothing of the host is read
// or changed; it is removed at exit), an application object and a message
// handler that drops the log lines a malformed input provokes by the
// thousand (a fatal message still aborts).
namespace fuzzenv {

// Sets everything up on the first call; returns the sysroot.
QString setUp();

// Writes `size` bytes to `path` (created with its folders), truncating it.
bool writeFile(const QString& path, const uint8_t* data, size_t size);

// Ends the process with a message naming what did not hold, so the fuzzer
// records the input as a crash.
[[noreturn]] void fail(const char* what);

} // namespace fuzzenv

#define FUZZ_CHECK(cond)                                                   \
    do {                                                                   \
        if (!(cond))                                                       \
            fuzzenv::fail(__FILE__ ": " #cond);                            \
    } while (0)
