/*
 * Helpers that convert between GVariant, byte, text and date forms and check UUID strings.
 * Functions returning a new string, list or array leave it to the caller to free.
 */
#include "utility.h"

#include <cmath>
#include <cstring>

// Here n counts hex digits, not bytes, and no terminator is written. Byte 0xA5 becomes 'a' from
// its high half, then '5'.
void bytes_to_hex(char* out, const guint8* in, guint n)
{
    static const char kDigits[] = "0123456789abcdef";
    for (guint i = 0; i < n; ++i) {
        const guint8 b = in[i / 2];
        out[i] = kDigits[(i % 2) == 0 ? (b >> 4) : (b & 0x0F)];
    }
}

GString* g_byte_array_as_hex(const GByteArray* bytes)
{
    g_assert(bytes != NULL);
    const guint n = bytes->len * 2;
    GString* s = g_string_sized_new(n + 1);
    g_string_set_size(s, n);
    bytes_to_hex(s->str, bytes->data, n);
    s->str[n] = '\0';
    return s;
}

GList* g_variant_string_array_to_list(GVariant* value)
{
    g_assert(value != NULL);
    g_assert(g_str_equal(g_variant_get_type_string(value), "as"));
    GList* list = nullptr;
    GVariantIter iter;
    const gchar* s = nullptr;
    g_variant_iter_init(&iter, value);
    // "&s" lends a pointer into the variant, hence the copy. Prepending and reversing once keeps
    // the order without walking the list for each string.
    while (g_variant_iter_next(&iter, "&s", &s))
        list = g_list_prepend(list, g_strdup(s));
    return g_list_reverse(list);
}

GByteArray* g_variant_get_byte_array(GVariant* variant)
{
    g_assert(variant != NULL);
    g_assert(g_str_equal(g_variant_get_type_string(variant), "ay"));
    gsize len = 0;
    const guint8* data = static_cast<const guint8*>(g_variant_get_fixed_array(variant, &len, sizeof(guint8)));
    GByteArray* out = g_byte_array_sized_new(static_cast<guint>(len));
    // An empty variant may come without a data pointer; the result is then an empty array, not
    // NULL.
    if (len > 0)
        g_byte_array_append(out, data, static_cast<guint>(len));
    return out;
}

gboolean is_lowercase(const char* str)
{
    for (const char* p = str; *p; ++p) {
        if (g_ascii_isupper(*p))
            return FALSE;
    }
    return TRUE;
}

// Each refusal logs a critical message. NULL is tested first because the later checks read the
// string.
gboolean is_valid_uuid(const char* uuid)
{
    if (uuid == NULL) {
        g_critical("uuid is NULL");
        return FALSE;
    }
    if (!g_uuid_string_is_valid(uuid)) {
        g_critical("%s is not a valid UUID", uuid);
        return FALSE;
    }
    if (!is_lowercase(uuid)) {
        g_critical("%s is not entirely lowercase", uuid);
        return FALSE;
    }
    return TRUE;
}

// Works in place, so the text must be writable, and returns the same pointer to allow nesting.
char* replace_char(char* text, char from, char to)
{
    for (char* p = text; *p; ++p) {
        if (*p == from)
            *p = to;
    }
    return text;
}

char* path_to_address(const char* path)
{
    g_assert(path != NULL);
    const size_t len = strlen(path);
    // A short path would otherwise be read before its start: copied whole.
    if (len < MAC_ADDRESS_LENGTH)
        return g_strdup(path);
    // Keeps only the tail of the object path, where a part such as "AA_BB" becomes "AA:BB".
    return replace_char(g_strdup(path + len - MAC_ADDRESS_LENGTH), '_', ':');
}

char* vble_date_time_format_iso8601(GDateTime* datetime)
{
    g_assert(datetime != NULL);
    gchar* main = g_date_time_format(datetime, "%Y-%m-%dT%H:%M:%S");
    gchar* result = nullptr;
    // Any zone with a zero offset at that moment is written as "Z"; others get a form such as
    // "+02:00".
    if (g_date_time_get_utc_offset(datetime) == 0) {
        result = g_strconcat(main, "Z", NULL);
    } else {
        gchar* offset = g_date_time_format(datetime, "%:z");
        result = g_strconcat(main, offset, NULL);
        g_free(offset);
    }
    g_free(main);
    return result;
}

// Scales, rounds and scales back: 36.46 with precision 1 becomes 364.6, 365, then 36.5. The
// precision may be at most 9, since the power of ten passes through an int.
float vble_round_with_precision(float value, guint8 precision)
{
    const float m = static_cast<float>(static_cast<int>(pow(10, precision)));
    return roundf(value * m) / m;
}
