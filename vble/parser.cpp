/*
 * Decodes values from a byte array through a moving offset, and builds the byte form of the local
 * time. The numeric readers first ask has() whether enough bytes are left, then let readUnsigned()
 * assemble them in the parser's byte order and advance the offset, so consecutive calls walk
 * through a packet field by field. Signed and floating-point results are derived from that
 * unsigned value.
 */
#include "parser.h"

#include "logger.h"

#include <cmath>

namespace {

const char kTag[] = "Parser";

// Enough bytes left for a read of `width`? Logs the short read otherwise.
bool has(vble_parser* parser, guint width, const char* what)
{
    g_assert(parser != NULL);
    g_assert(parser->bytes != NULL);
    // Summed in 64 bits: with an offset of 0xFFFFFFFF, a 32-bit sum for one byte would wrap to 0
    // and pass the test.
    const guint64 end = static_cast<guint64>(parser->offset) + width;
    if (end <= parser->bytes->len)
        return true;
    log_warn(kTag, "%s needs %u bytes at offset %u of %u", what, width, parser->offset, parser->bytes->len);
    return false;
}

// Does no bounds check, so has() must have succeeded for the same width, which may be at most 4 to
// fit the result. Little-endian bytes 34 12 are taken from the last to the first: v is 0x12, then
// 0x1234.
guint32 readUnsigned(vble_parser* parser, guint width)
{
    const guint8* d = parser->bytes->data + parser->offset;
    guint32 v = 0;
    if (parser->byteOrder == LITTLE_ENDIAN_ORDER) {
        for (guint i = width; i-- > 0;)
            v = (v << 8) | d[i];
    } else {
        for (guint i = 0; i < width; ++i)
            v = (v << 8) | d[i];
    }
    parser->offset += width;
    return v;
}

// Kept with the reader although nothing calls it.
G_GNUC_UNUSED float fround(float value, int precision)
{
    const int m = static_cast<int>(pow(10, precision));
    return static_cast<float>(static_cast<int>(floor(value * pow(10, precision) + 0.5)) / m);
}

// Fills all ten fields and appends the first seven or all of them. The year is little-endian
// whatever a parser's byte order is: 2024 is 0x07E8 and gives E8 07.
void appendTime(GByteArray* out, bool full)
{
    GDateTime* now = g_date_time_new_now_local();
    const int year = g_date_time_get_year(now);
    guint8 b[10];
    b[0] = static_cast<guint8>(year & 0xFF);
    b[1] = static_cast<guint8>((year >> 8) & 0xFF);
    b[2] = static_cast<guint8>(g_date_time_get_month(now));
    b[3] = static_cast<guint8>(g_date_time_get_day_of_month(now));
    b[4] = static_cast<guint8>(g_date_time_get_hour(now));
    b[5] = static_cast<guint8>(g_date_time_get_minute(now));
    b[6] = static_cast<guint8>(g_date_time_get_second(now));
    b[7] = static_cast<guint8>(g_date_time_get_day_of_week(now)); // 1 Monday .. 7 Sunday
    // Fraction of the second in 1/256 steps: 500 ms gives 128, and 999 ms gives 255, so the value
    // fits the byte.
    b[8] = static_cast<guint8>((g_date_time_get_microsecond(now) / 1000) * 256 / 1000);
    b[9] = 1; // adjust reason: manual time update
    g_byte_array_append(out, b, full ? 10 : 7);
    g_date_time_unref(now);
}

} // namespace

vble_parser* parser_create(GByteArray* bytes, int byteOrder)
{
    vble_parser* parser = g_new0(vble_parser, 1);
    parser->bytes = bytes;
    parser->offset = 0;
    parser->byteOrder = byteOrder;
    return parser;
}

// Releases the parser alone; the byte array stays with whoever passed it in.
void parser_free(vble_parser* parser)
{
    g_assert(parser != NULL);
    parser->bytes = nullptr;
    g_free(parser);
}

// Accepts an offset beyond the end; the next read finds that out.
void parser_set_offset(vble_parser* parser, guint offset)
{
    g_assert(parser != NULL);
    parser->offset = offset;
}

guint8 parser_get_uint8(vble_parser* parser)
{
    return has(parser, 1, "uint8") ? static_cast<guint8>(readUnsigned(parser, 1)) : 0;
}

gint8 parser_get_sint8(vble_parser* parser)
{
    // The cast reinterprets the byte as two's complement, so 0xFF becomes -1.
    return has(parser, 1, "sint8") ? static_cast<gint8>(readUnsigned(parser, 1)) : 0;
}

guint16 parser_get_uint16(vble_parser* parser)
{
    return has(parser, 2, "uint16") ? static_cast<guint16>(readUnsigned(parser, 2)) : 0;
}

gint16 parser_get_sint16(vble_parser* parser)
{
    return has(parser, 2, "sint16") ? static_cast<gint16>(readUnsigned(parser, 2)) : 0;
}

guint32 parser_get_uint24(vble_parser* parser)
{
    return has(parser, 3, "uint24") ? readUnsigned(parser, 3) : 0;
}

guint32 parser_get_uint32(vble_parser* parser)
{
    return has(parser, 4, "uint32") ? readUnsigned(parser, 4) : 0;
}

double parser_get_sfloat(vble_parser* parser)
{
    if (!has(parser, 2, "sfloat"))
        return 0;
    const guint16 raw = static_cast<guint16>(readUnsigned(parser, 2));
    // The low 12 bits are a signed mantissa and the high 4 a signed power of ten. 0xF16C has
    // mantissa 364 and exponent 15 - 16 = -1, giving 36.4.
    int mantissa = raw & 0x0FFF;
    if (mantissa >= 0x0800)
        mantissa -= 0x1000;
    int exponent = (raw >> 12) & 0x0F;
    if (exponent > 7)
        exponent -= 16;
    return mantissa * pow(10.0, exponent);
}

double parser_get_float(vble_parser* parser)
{
    if (!has(parser, 4, "float"))
        return 0;
    const guint32 raw = readUnsigned(parser, 4);
    const guint32 m = raw & 0x00FFFFFF;
    // The reserved codes are recognised by the mantissa alone, whatever the exponent byte holds.
    // They must be caught before the sign step, which would treat them as ordinary numbers.
    switch (m) {
    case 0x7FFFFE: return 8388606.0; // +infinity
    case 0x7FFFFF:                   // not a number
    case 0x800000:                   // not at this resolution
    case 0x800001: return 8388607.0; // reserved
    case 0x800002: return 8388610.0; // -infinity
    default: break;
    }
    // Sign-extends 24 bits: 0xFFFFFF becomes -1. With the exponent byte read as signed, 0xFF00016C
    // is 364 and -1, giving 36.4.
    int mantissa = static_cast<int>(m);
    if (mantissa >= 0x800000)
        mantissa -= 0x1000000;
    const int exponent = static_cast<gint8>((raw >> 24) & 0xFF);
    return mantissa * pow(10.0, exponent);
}

GDateTime* parser_get_date_time(vble_parser* parser)
{
    // Asking for all seven bytes at once keeps a short field from being half consumed. Once they
    // are read, the offset has moved past them even if the date turns out invalid.
    if (!has(parser, 7, "date time"))
        return nullptr;
    const guint16 year = parser_get_uint16(parser);
    const guint8 month = parser_get_uint8(parser);
    const guint8 day = parser_get_uint8(parser);
    const guint8 hour = parser_get_uint8(parser);
    const guint8 minute = parser_get_uint8(parser);
    const guint8 second = parser_get_uint8(parser);
    GTimeZone* tz = g_time_zone_new_local();
    // Invalid fields (month 0, hour 25, ...) give NULL, never an assertion.
    GDateTime* dt = g_date_time_new(tz, year, month, day, hour, minute, second);
    g_time_zone_unref(tz);
    if (!dt)
        log_warn(kTag, "no valid date %u-%u-%u %u:%u:%u", year, month, day, hour, minute, second);
    return dt;
}

GString* parser_get_string(vble_parser* parser)
{
    g_assert(parser != NULL);
    g_assert(parser->bytes != NULL);
    // An offset exactly at the end is allowed and yields an empty string without a warning. Zero
    // bytes inside the data are kept, so the length counts, not the terminator.
    if (parser->offset > parser->bytes->len) {
        log_warn(kTag, "string at offset %u of %u", parser->offset, parser->bytes->len);
        return g_string_new("");
    }
    return g_string_new_len(reinterpret_cast<const gchar*>(parser->bytes->data + parser->offset),
                            parser->bytes->len - parser->offset);
}

GByteArray* vble_get_current_time(void)
{
    GByteArray* out = g_byte_array_new();
    appendTime(out, true);
    return out;
}

GByteArray* vble_get_date_time(void)
{
    GByteArray* out = g_byte_array_new();
    appendTime(out, false);
    return out;
}
