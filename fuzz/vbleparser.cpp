// Characteristic values from a remote Bluetooth device read through the
// byte reader: whatever the bytes, no read passes the end, a short read
// returns 0 without moving, and strings and dates stay inside the data.
#include "logger.h"
#include "parser.h"
#include "utility.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    log_enabled(FALSE); // short reads log a line each
    const int order = (data[0] & 1) ? 1234 : 4321;
    const uint8_t* ops = data + 1;
    const size_t nops = std::min<size_t>(data[0] >> 1, size - 1);
    GByteArray* bytes = g_byte_array_new();
    g_byte_array_append(bytes, data + 1 + nops, guint(size - 1 - nops));
    vble_parser* p = parser_create(bytes, order);
    static const guint kWidth[] = {1, 1, 2, 2, 3, 4, 2, 4, 7, 0, 0};
    for (size_t i = 0; i < nops; ++i) {
        const unsigned op = ops[i] % 11;
        const guint before = p->offset;
        const bool fits = guint64(before) + kWidth[op] <= bytes->len;
        switch (op) {
        case 0: parser_get_uint8(p); break;
        case 1: parser_get_sint8(p); break;
        case 2: parser_get_uint16(p); break;
        case 3: parser_get_sint16(p); break;
        case 4: parser_get_uint24(p); break;
        case 5: parser_get_uint32(p); break;
        case 6: parser_get_sfloat(p); break;
        case 7: parser_get_float(p); break;
        case 8: {
            GDateTime* dt = parser_get_date_time(p);
            if (dt)
                g_date_time_unref(dt);
            break;
        }
        case 9: {
            GString* s = parser_get_string(p);
            if (s->len != (before <= bytes->len ? bytes->len - before : 0))
                abort();
            g_string_free(s, TRUE);
            break;
        }
        default: parser_set_offset(p, ops[i] % 13); break;
        }
        if (op < 9 && p->offset != (fits ? before + kWidth[op] : before))
            abort();
    }
    parser_free(p);

    GString* hex = g_byte_array_as_hex(bytes);
    if (hex->len != bytes->len * 2 || strlen(hex->str) != hex->len)
        abort();
    g_string_free(hex, TRUE);
    // A device path is outside text too.
    char* text = g_strndup(bytes->len ? reinterpret_cast<const char*>(bytes->data) : "", bytes->len);
    char* address = path_to_address(text);
    if (strlen(address) > strlen(text))
        abort();
    g_free(address);
    g_free(text);
    g_byte_array_free(bytes, TRUE);
    return 0;
}
