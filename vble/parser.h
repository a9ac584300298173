#pragma once

#include <glib.h>

// Reads integers, IEEE 11073-20601 medical floats, strings and dates out of a
// byte array (characteristic notifications, descriptor values). Byte order
// 1234 is little-endian; any other value (by convention 4321) big-endian.
// The data come from a remote device: a read that needs more bytes than are
// left returns 0 (an empty string, a NULL date), does not move and logs WARN.
#define LITTLE_ENDIAN_ORDER 1234
#define BIG_ENDIAN_ORDER 4321

struct vble_parser
{
    GByteArray* bytes; // borrowed
    guint offset;
    int byteOrder;
};

vble_parser* parser_create(GByteArray* bytes, int byteOrder);
void parser_free(vble_parser* parser);
void parser_set_offset(vble_parser* parser, guint offset);

guint8 parser_get_uint8(vble_parser* parser);
gint8 parser_get_sint8(vble_parser* parser);
guint16 parser_get_uint16(vble_parser* parser);
gint16 parser_get_sint16(vble_parser* parser);
guint32 parser_get_uint24(vble_parser* parser);
guint32 parser_get_uint32(vble_parser* parser);
double parser_get_sfloat(vble_parser* parser);
double parser_get_float(vble_parser* parser);
// A new GDateTime in local time (year, month, day, hours, minutes, seconds);
// NULL when too few bytes remain or the fields are no valid date.
GDateTime* parser_get_date_time(vble_parser* parser);
// A new GString of every byte from the offset to the end; the offset stays.
GString* parser_get_string(vble_parser* parser);

// Bluetooth Current Time (10 bytes) and Date Time (7 bytes) of the local clock.
GByteArray* vble_get_current_time(void);
GByteArray* vble_get_date_time(void);
