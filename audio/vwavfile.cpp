/*
 * Saves and loads float samples as mono 16-bit WAV files through C stdio, one field at a time. The
 * small helpers return false on a short read or write, so a header is one chain of && that stops
 * at the first failure and fixes the order of the fields. Bytes are assembled by shifts, which
 * keeps the files little-endian on any host. Saving scales by 32767 and loading divides by 32768,
 * so 1.0 comes back as about 0.99997.
 */
#include "vwavfile.h"

#include <QDebug>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

struct FileCloser
{
    // Closes the file on every return path. The result of fclose is dropped, so a late write error
    // has to be caught before this runs.
    void operator()(std::FILE* f) const
    {
        if (f)
            std::fclose(f);
    }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

bool put32(std::FILE* f, uint32_t v)
{
    const unsigned char b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    return std::fwrite(b, 1, 4, f) == 4;
}

bool put16(std::FILE* f, uint16_t v)
{
    const unsigned char b[2] = {uint8_t(v), uint8_t(v >> 8)};
    return std::fwrite(b, 1, 2, f) == 2;
}

bool putTag(std::FILE* f, const char* tag) { return std::fwrite(tag, 1, 4, f) == 4; }

// The output is left alone when fewer than four bytes remain.
bool get32(std::FILE* f, uint32_t* v)
{
    unsigned char b[4];
    if (std::fread(b, 1, 4, f) != 4)
        return false;
    *v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    return true;
}

bool get16(std::FILE* f, uint16_t* v)
{
    unsigned char b[2];
    if (std::fread(b, 1, 2, f) != 2)
        return false;
    *v = uint16_t(b[0] | b[1] << 8);
    return true;
}

// The four bytes are consumed even when they do not match, so a tag cannot be tried twice at one
// place.
bool tagIs(std::FILE* f, const char* tag)
{
    char b[4];
    return std::fread(b, 1, 4, f) == 4 && std::memcmp(b, tag, 4) == 0;
}

} // namespace

int save_wav(const float* samples, int count, int rate, const char* path)
{
    // The count limit keeps 36 + 2 x count within INT32_MAX. Null samples are accepted with a
    // count of 0, which writes a bare header.
    if (!path || count < 0 || (count > 0 && !samples) || count > (INT32_MAX - 36) / 2) {
        qDebug() << "save_wav: bad arguments for" << (path ? path : "(null)");
        return -1;
    }
    // Opening empties an existing file, so the arguments are checked first.
    File f(std::fopen(path, "wb"));
    if (!f) {
        qDebug() << "save_wav: can't open" << path;
        return -1;
    }
    const uint32_t dataBytes = uint32_t(count) * 2;
    bool ok = putTag(f.get(), "RIFF") && put32(f.get(), 36 + dataBytes) && putTag(f.get(), "WAVE")
        && putTag(f.get(), "fmt ") && put32(f.get(), 16) && put16(f.get(), 1) && put16(f.get(), 1)
        && put32(f.get(), uint32_t(rate)) && put32(f.get(), uint32_t(rate) * 2) && put16(f.get(), 2)
        && put16(f.get(), 16) && putTag(f.get(), "data") && put32(f.get(), dataBytes);
    for (int i = 0; ok && i < count; ++i) {
        double x = samples[i];
        if (!(x <= 1.0)) // also NaN
            x = x != x ? 0.0 : 1.0;
        if (x < -1.0)
            x = -1.0;
        // The cast drops the fraction: 0.5 gives 16384, and 1.0 gives 32767.5, cut to 32767, which
        // still fits.
        ok = put16(f.get(), uint16_t(int16_t(x * 32767.0 + 0.5)));
    }
    // Output is buffered, so a full disk may show only at the flush.
    if (!ok || std::fflush(f.get()) != 0) {
        qDebug() << "save_wav: write failed" << path;
        return -1;
    }
    return 0;
}

int load_wav(float* samples, int* count, int* rate, const char* path)
{
    if (!count || !rate || !path || *count < 0 || (*count > 0 && !samples))
        return -1;
    File f(std::fopen(path, "rb"));
    if (!f) {
        qDebug() << "load_wav: can't open" << path;
        return -1;
    }
    uint32_t riffSize = 0, fmtSize = 0, fileRate = 0, byteRate = 0, dataBytes = 0;
    uint16_t format = 0, channels = 0, frameBytes = 0, bits = 0;
    // The chunks must follow each other directly; one placed between format and data makes the
    // file unreadable here.
    if (!tagIs(f.get(), "RIFF") || !get32(f.get(), &riffSize) || !tagIs(f.get(), "WAVE")
        || !tagIs(f.get(), "fmt ") || !get32(f.get(), &fmtSize) || fmtSize != 16)
        return -1;
    if (!get16(f.get(), &format) || !get16(f.get(), &channels) || !get32(f.get(), &fileRate)
        || !get32(f.get(), &byteRate) || !get16(f.get(), &frameBytes) || !get16(f.get(), &bits))
        return -1;
    if (format != 1 || channels != 1 || bits != 16 || frameBytes != 2)
        return -1;
    if (!tagIs(f.get(), "data") || !get32(f.get(), &dataBytes))
        return -1;
    const uint32_t n = dataBytes / frameBytes;
    // The room is tested before any sample is stored. The cast is sound because a negative *count
    // was refused above.
    if (n > uint32_t(*count))
        return -2;
    for (uint32_t i = 0; i < n; ++i) {
        uint16_t s;
        if (!get16(f.get(), &s))
            return -1; // shorter than announced
        // The range is -1.0 (from -32768) to just below 1.0.
        samples[i] = float(int16_t(s)) / 32768.0f;
    }
    *count = int(n);
    *rate = int(fileRate);
    return 0;
}
