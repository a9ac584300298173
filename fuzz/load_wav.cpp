// load_wav on arbitrary bytes: it must return 0, -1 or -2, never read past
// the file or write past the room it was given, and leave the count alone
// unless it read.
#include "vwavfile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The input as a file in memory: nothing of the host's disk is touched.
    static int fd = -1;
    static std::string path;
    if (fd < 0) {
        fd = memfd_create("load_wav", MFD_CLOEXEC);
        if (fd < 0)
            std::abort();
        path = "/proc/self/fd/" + std::to_string(fd);
    }
    if (ftruncate(fd, 0) != 0 || (size && pwrite(fd, data, size, 0) != ssize_t(size)))
        std::abort();

    constexpr int kRoom = 64;
    float samples[kRoom + 1];
    samples[kRoom] = 12345.0f; // guard
    int count = kRoom;
    int rate = -1;
    const int r = load_wav(samples, &count, &rate, path.c_str());
    if (r != 0 && r != -1 && r != -2)
        std::abort();
    if (r != 0 && (count != kRoom || rate != -1))
        std::abort();
    if (r == 0 && (count < 0 || count > kRoom))
        std::abort();
    for (int i = 0; r == 0 && i < count; ++i)
        if (!(samples[i] >= -1.0f && samples[i] < 1.0f))
            std::abort();
    if (samples[kRoom] != 12345.0f)
        std::abort();
    return 0;
}
