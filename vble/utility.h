#pragma once

#include <glib.h>

// Small helpers of the library: hex text, UUID checks, GVariant conversion,
// BlueZ object paths and date-time values.
#define MAC_ADDRESS_LENGTH 17

// The longest the library waits for an answer it blocks on (milliseconds):
// a stalled BlueZ holds the calling thread (the window's, or a worker the
// program's end joins) no longer than this, never D-Bus's own 25 s.
constexpr gint kVbleBlockingCallTimeoutMs = 2000;

// Writes n lowercase hex characters for the first n/2 bytes of `in` into
// `out`, high nibble first; no terminating zero.
void bytes_to_hex(char* out, const guint8* in, guint n);
// A new GString with two hex characters per byte.
GString* g_byte_array_as_hex(const GByteArray* bytes);
// A new GList of copies of the strings of an "as" variant.
GList* g_variant_string_array_to_list(GVariant* value);
// A new GByteArray with a copy of the bytes of an "ay" variant.
GByteArray* g_variant_get_byte_array(GVariant* variant);
// TRUE for a lower-case 8-4-4-4-12 UUID; FALSE with a GLib critical otherwise.
gboolean is_valid_uuid(const char* uuid);
gboolean is_lowercase(const char* str);
// Replaces every `from` of `text` in place; returns `text`.
char* replace_char(char* text, char from, char to);
// The address at the end of a device path ("/org/bluez/hci0/dev_00_11_...")
// with '_' turned into ':'. A path shorter than an address is copied as is.
char* path_to_address(const char* path);
// "%Y-%m-%dT%H:%M:%S" and the "%:z" offset, or "Z" for UTC.
char* vble_date_time_format_iso8601(GDateTime* datetime);
float vble_round_with_precision(float value, guint8 precision);
