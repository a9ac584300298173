/*
 * Converts between raw bytes and SLIP frames in a single pass, writing into buffers the caller has
 * sized.
 */
#include "slip.h"

int slip_decode(const char* data, char* buf, int len)
{
    if (len < 0 || (len > 0 && (!data || !buf)))
        return -1;
    int out = 0;
    for (int i = 0; i < len; ++i) {
        const unsigned char c = static_cast<unsigned char>(data[i]);
        if (c == SLIP_END) {
            // Nothing decoded yet means a leading or doubled delimiter, not the end of a frame.
            if (out == 0)
                continue;
            return out;
        }
        if (c == SLIP_ESC) {
            if (i + 1 >= len)
                return -1;
            // The byte after ESC is consumed here, so a raw END in that place is stored as data
            // and does not close the frame.
            const unsigned char n = static_cast<unsigned char>(data[++i]);
            if (n == SLIP_ESC_END)
                buf[out++] = static_cast<char>(SLIP_END);
            else if (n == SLIP_ESC_ESC)
                buf[out++] = static_cast<char>(SLIP_ESC);
            else
                buf[out++] = static_cast<char>(n);   // protocol violation kept as data
            continue;
        }
        buf[out++] = static_cast<char>(c);
    }
    return out;
}

int slip_encode(const char* src, char* dst, int len)
{
    if (len < 0 || !dst || (len > 0 && !src))
        return -1;
    int out = 0;
    for (int i = 0; i < len; ++i) {
        const unsigned char c = static_cast<unsigned char>(src[i]);
        if (c == SLIP_END) {
            dst[out++] = static_cast<char>(SLIP_ESC);
            dst[out++] = static_cast<char>(SLIP_ESC_END);
        } else if (c == SLIP_ESC) {
            dst[out++] = static_cast<char>(SLIP_ESC);
            dst[out++] = static_cast<char>(SLIP_ESC_ESC);
        } else {
            dst[out++] = static_cast<char>(c);
        }
    }
    // C0 01 becomes DB DC 01 C0, four bytes; with len 0 the frame is this END alone.
    dst[out++] = static_cast<char>(SLIP_END);
    return out;
}
