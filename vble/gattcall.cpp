#include "gattcall.h"

namespace vblegatt {

bool droppedAsCancelled(GError** error)
{
    if (*error && g_error_matches(*error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        g_clear_error(error);
        return true;
    }
    return false;
}

GVariant* valueOptions(const char* type)
{
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&b, "{sv}", "offset", g_variant_new_uint16(0));
    if (type)
        g_variant_builder_add(&b, "{sv}", "type", g_variant_new_string(type));
    return g_variant_builder_end(&b);
}

GVariant* bytesVariant(const GByteArray* bytes)
{
    return g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, bytes->data, bytes->len, sizeof(guint8));
}

} // namespace vblegatt
