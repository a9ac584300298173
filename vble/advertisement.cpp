/*
 * Keeps a copy of what the caller wants advertised and hands it out when the bus asks. The setters
 * fill the record, vble_advertisement_register exports it with the record itself as the handlers'
 * user data, and onGetProperty builds each value from the record at the moment of the read. A
 * change made after registering therefore shows up in the next read, although the setters emit no
 * signal about it. registration_id and connection go together: a successful export sets both and
 * unregisterFrom clears both.
 */
#include "advertisement.h"

#include "adapter.h"
#include "logger.h"
#include "utility.h"

namespace {

const char kTag[] = "Advertisement";
const char kPath[] = "/org/bluez/vbleadvertisement";

// The interface GDBus serves for the object. The types here have to match what onGetProperty
// builds: 'a{qv}' is keyed by a 16-bit id, 'a{sv}' by a UUID string.
const char kXml[] = "<node>"
                    "  <interface name='org.bluez.LEAdvertisement1'>"
                    "    <method name='Release'/>"
                    "    <property name='Type' type='s' access='read'/>"
                    "    <property name='LocalName' type='s' access='read'/>"
                    "    <property name='ManufacturerData' type='a{qv}' access='read'/>"
                    "    <property name='ServiceData' type='a{sv}' access='read'/>"
                    "    <property name='ServiceUUIDs' type='as' access='read'/>"
                    "  </interface>"
                    "</node>";

// Value destructor of both data tables. TRUE frees the bytes along with the array header.
void freeBytes(gpointer p) { g_byte_array_free(static_cast<GByteArray*>(p), TRUE); }

// The tables own their values, so the caller's array is duplicated and stays the caller's. An
// empty array gives an empty copy.
GByteArray* copyBytes(const GByteArray* bytes)
{
    GByteArray* copy = g_byte_array_sized_new(bytes->len);
    g_byte_array_append(copy, bytes->data, bytes->len);
    return copy;
}

// Packs the bytes as 'ay'. GLib copies them into the variant, so the reply does not depend on the
// table entry staying in place. The result is floating and is taken over by the builder it is
// added to.
GVariant* bytesVariant(const GByteArray* bytes)
{
    return g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, bytes->data, bytes->len, sizeof(guint8));
}

// BlueZ calls "Release" when it drops the advertisement; it waits for the
// answer like any caller.
void onMethod(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
              GDBusMethodInvocation* invocation, gpointer)
{
    log_debug(kTag, "advertisement method called");
    if (g_str_equal(method, "Release"))
        g_dbus_method_invocation_return_value(invocation, nullptr);
    else
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                                   "unknown method");
}

// GDBus takes over the returned variant. NULL together with a set error tells it that the property
// has no value to give.
GVariant* onGetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                        GError** error, gpointer user_data)
{
    const vble_advertisement* ad = static_cast<vble_advertisement*>(user_data);
    if (g_str_equal(property, "Type"))
        return g_variant_new_string("peripheral");
    if (g_str_equal(property, "LocalName")) {
        // A name that was never set is reported as an error, not as an empty string.
        if (ad->local_name)
            return g_variant_new_string(ad->local_name);
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "no local name");
        return nullptr;
    }
    if (g_str_equal(property, "ServiceUUIDs")) {
        GVariantBuilder b;
        g_variant_builder_init(&b, G_VARIANT_TYPE("as"));
        // Without a list set the loop does not run and the answer is an empty 'as', unlike the
        // missing name above.
        for (guint i = 0; ad->service_uuids && i < ad->service_uuids->len; ++i)
            g_variant_builder_add(&b, "s", static_cast<const char*>(g_ptr_array_index(ad->service_uuids, i)));
        return g_variant_builder_end(&b);
    }
    if (g_str_equal(property, "ManufacturerData")) {
        GVariantBuilder b;
        g_variant_builder_init(&b, G_VARIANT_TYPE("a{qv}"));
        GHashTableIter it;
        gpointer key = nullptr;
        gpointer value = nullptr;
        g_hash_table_iter_init(&it, ad->manufacturer_data);
        // The key on the bus is 'q', 16 bits wide, while the table holds a full guint: an id of
        // 0x12345 goes out as 0x2345.
        while (g_hash_table_iter_next(&it, &key, &value))
            g_variant_builder_add(&b, "{qv}", guint16(*static_cast<guint*>(key) & 0xFFFF),
                                  bytesVariant(static_cast<GByteArray*>(value)));
        return g_variant_builder_end(&b);
    }
    if (g_str_equal(property, "ServiceData")) {
        GVariantBuilder b;
        g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
        GHashTableIter it;
        gpointer key = nullptr;
        gpointer value = nullptr;
        g_hash_table_iter_init(&it, ad->service_data);
        while (g_hash_table_iter_next(&it, &key, &value))
            g_variant_builder_add(&b, "{sv}", static_cast<const char*>(key),
                                  bytesVariant(static_cast<GByteArray*>(value)));
        return g_variant_builder_end(&b);
    }
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "no property %s", property);
    return nullptr;
}

// There is no property setter, in line with the properties being declared read-only. GDBus keeps
// using this table while the object is registered, so it has static lifetime.
const GDBusInterfaceVTable kVTable = {onMethod, onGetProperty, nullptr, {nullptr}};

// Does nothing for a record that is not registered, so registering and freeing can call it
// unconditionally. The id is cleared even when GDBus refuses, and the record then counts as
// withdrawn.
void unregisterFrom(vble_advertisement* advertisement, GDBusConnection* connection)
{
    if (advertisement->registration_id == 0 || !connection)
        return;
    if (!g_dbus_connection_unregister_object(connection, advertisement->registration_id))
        log_debug(kTag, "failed to unregister advertisement");
    advertisement->registration_id = 0;
    advertisement->connection = nullptr;
}

} // namespace

// The tables exist from the start, which lets onGetProperty iterate them without a NULL check. The
// name and the UUID list stay NULL until set.
vble_advertisement* vble_advertisement_create(void)
{
    vble_advertisement* ad = g_new0(vble_advertisement, 1);
    ad->path = g_strdup(kPath);
    // Keys are pointers to allocated integers, so they are hashed and compared by the number they
    // point to. The table frees both key and value on removal.
    ad->manufacturer_data = g_hash_table_new_full(g_int_hash, g_int_equal, g_free, freeBytes);
    ad->service_data = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, freeBytes);
    return ad;
}

void vble_advertisement_free(vble_advertisement* advertisement)
{
    g_assert(advertisement != NULL);
    // Comes before any field is freed, because the exported object's handlers read this record.
    unregisterFrom(advertisement, advertisement->connection);
    g_free(advertisement->path);
    g_free(advertisement->local_name);
    if (advertisement->service_uuids)
        g_ptr_array_free(advertisement->service_uuids, TRUE);
    g_hash_table_destroy(advertisement->manufacturer_data);
    g_hash_table_destroy(advertisement->service_data);
    g_free(advertisement);
}

const char* vble_advertisement_get_path(const vble_advertisement* advertisement)
{
    g_assert(advertisement != NULL);
    return advertisement->path;
}

void vble_advertisement_set_local_name(vble_advertisement* advertisement, const char* name)
{
    g_assert(advertisement != NULL);
    g_free(advertisement->local_name);
    advertisement->local_name = g_strdup(name);
}

// Replaces the whole list; calls do not add up. The new copy is complete before the old list is
// freed.
void vble_advertisement_set_services(vble_advertisement* advertisement, const GPtrArray* service_uuids)
{
    g_assert(advertisement != NULL);
    g_assert(service_uuids != NULL);
    GPtrArray* copy = g_ptr_array_new_with_free_func(g_free);
    for (guint i = 0; i < service_uuids->len; ++i)
        g_ptr_array_add(copy, g_strdup(static_cast<const char*>(g_ptr_array_index(service_uuids, i))));
    if (advertisement->service_uuids)
        g_ptr_array_free(advertisement->service_uuids, TRUE);
    advertisement->service_uuids = copy;
}

void vble_advertisement_set_manufacturer_data(vble_advertisement* advertisement, guint manufacturer_id,
                                              const GByteArray* byteArray)
{
    g_assert(advertisement != NULL);
    g_assert(byteArray != NULL);
    guint* key = g_new(guint, 1);
    *key = manufacturer_id;
    // An id set before loses its old key and bytes here, so the latest data replaces it and does
    // not join it.
    g_hash_table_remove(advertisement->manufacturer_data, key);
    g_hash_table_insert(advertisement->manufacturer_data, key, copyBytes(byteArray));
}

void vble_advertisement_set_service_data(vble_advertisement* advertisement, const char* service_uuid,
                                         const GByteArray* byteArray)
{
    g_assert(advertisement != NULL);
    g_assert(byteArray != NULL);
    // The UUID is checked before it becomes a key, since onGetProperty sends it to the bus as it
    // is stored.
    g_assert(is_valid_uuid(service_uuid));
    g_hash_table_remove(advertisement->service_data, service_uuid);
    g_hash_table_insert(advertisement->service_data, g_strdup(service_uuid), copyBytes(byteArray));
}

void vble_advertisement_register(vble_advertisement* advertisement, const vble_adapter* adapter)
{
    g_assert(advertisement != NULL);
    g_assert(adapter != NULL);
    GDBusConnection* connection = vble_adapter_get_dbus_connection(adapter);
    // Registered again: the earlier object goes first, or its path is taken.
    unregisterFrom(advertisement, advertisement->connection);
    GError* error = nullptr;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kXml, &error);
    g_assert(node != NULL); // the text above
    // The record goes in as user data without a destroy function: GDBus does not own it, and it
    // has to outlive the registration.
    advertisement->registration_id = g_dbus_connection_register_object(
        connection, advertisement->path, node->interfaces[0], &kVTable, advertisement, nullptr, &error);
    // GDBus holds its own reference to the interface description, so the parsed node can go on
    // success and failure alike.
    g_dbus_node_info_unref(node);
    if (advertisement->registration_id == 0) {
        log_debug(kTag, "registering advertisement failed: %s", error ? error->message : "");
        g_clear_error(&error);
        return;
    }
    // Remembered only after success, so that a later register or free withdraws the object from
    // the connection it was exported on.
    advertisement->connection = connection;
}

void vble_advertisement_unregister(vble_advertisement* advertisement, const vble_adapter* adapter)
{
    g_assert(advertisement != NULL);
    g_assert(adapter != NULL);
    if (advertisement->registration_id == 0) {
        log_debug(kTag, "failed to unregister advertisement");
        return;
    }
    unregisterFrom(advertisement, vble_adapter_get_dbus_connection(adapter));
}
