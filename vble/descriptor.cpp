#include "descriptor.h"

#include "characteristic.h"
#include "device.h"
#include "gattcall.h"
#include "logger.h"
#include "utility.h"

#include <cstring>

namespace {

const char kTag[] = "Descriptor";
const char kIface[] = "org.bluez.GattDescriptor1";

struct PendingWrite
{
    vble_descriptor* descriptor;
    GVariant* value;
};

void logFailure(const char* method, const GError* error)
{
    log_debug(kTag, "failed to call '%s' (error %d: %s)", method, error->code, error->message);
}

void onRead(GObject* source, GAsyncResult* res, gpointer user_data)
{
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, &error);
    if (vblegatt::droppedAsCancelled(&error))
        return;
    vble_descriptor* descriptor = static_cast<vble_descriptor*>(user_data);
    GByteArray* bytes = nullptr;
    if (reply) {
        GVariant* child = g_variant_get_child_value(reply, 0);
        bytes = g_variant_get_byte_array(child);
        g_variant_unref(child);
    }
    if (descriptor->read_callback)
        descriptor->read_callback(descriptor, bytes, error);
    if (bytes)
        g_byte_array_free(bytes, TRUE);
    if (reply)
        g_variant_unref(reply);
    if (error) {
        logFailure("ReadValue", error);
        g_clear_error(&error);
    }
}

void onWrite(GObject* source, GAsyncResult* res, gpointer user_data)
{
    PendingWrite* pending = static_cast<PendingWrite*>(user_data);
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, &error);
    if (!vblegatt::droppedAsCancelled(&error)) {
        vble_descriptor* descriptor = pending->descriptor;
        GByteArray* bytes = g_variant_get_byte_array(pending->value);
        if (descriptor->write_callback)
            descriptor->write_callback(descriptor, bytes, error);
        g_byte_array_free(bytes, TRUE);
        if (error) {
            logFailure("WriteValue", error);
            g_clear_error(&error);
        }
    }
    if (reply)
        g_variant_unref(reply);
    g_variant_unref(pending->value);
    g_free(pending);
}

} // namespace

vble_descriptor* vble_descriptor_create(vble_device* device, const char* path)
{
    g_assert(device != NULL);
    g_assert(path != NULL);
    g_assert(strlen(path) > 0);
    vble_descriptor* descriptor = g_new0(vble_descriptor, 1);
    descriptor->device = device;
    descriptor->connection = vble_device_get_dbus_connection(device);
    descriptor->path = g_strdup(path);
    descriptor->cancellable = g_cancellable_new();
    return descriptor;
}

void vble_descriptor_free(vble_descriptor* descriptor)
{
    g_assert(descriptor != NULL);
    g_cancellable_cancel(descriptor->cancellable);
    g_object_unref(descriptor->cancellable);
    g_list_free_full(descriptor->flags, g_free);
    g_free(descriptor->uuid);
    g_free(descriptor->path);
    g_free(descriptor->char_path);
    g_free(descriptor);
}

char* vble_descriptor_to_string(const vble_descriptor* descriptor)
{
    g_assert(descriptor != NULL);
    g_assert(descriptor->characteristic != NULL);
    char* flags = vble_flags_to_text(descriptor->flags);
    char* text = g_strdup_printf("Descriptor{uuid='%s', flags='%s', properties=%d, char_uuid='%s'}",
                                 descriptor->uuid ? descriptor->uuid : "", flags, 0,
                                 vble_characteristic_get_uuid(descriptor->characteristic)
                                     ? vble_characteristic_get_uuid(descriptor->characteristic)
                                     : "");
    g_free(flags);
    return text;
}

void vble_descriptor_set_uuid(vble_descriptor* descriptor, const char* uuid)
{
    g_assert(descriptor != NULL);
    g_assert(is_valid_uuid(uuid));
    g_free(descriptor->uuid);
    descriptor->uuid = g_strdup(uuid);
}

void vble_descriptor_set_char_path(vble_descriptor* descriptor, const char* path)
{
    g_assert(descriptor != NULL);
    g_assert(path != NULL);
    g_free(descriptor->char_path);
    descriptor->char_path = g_strdup(path);
}

void vble_descriptor_set_char(vble_descriptor* descriptor, vble_characteristic* characteristic)
{
    g_assert(descriptor != NULL);
    g_assert(characteristic != NULL);
    descriptor->characteristic = characteristic;
}

void vble_descriptor_set_flags(vble_descriptor* descriptor, GList* flags)
{
    g_assert(descriptor != NULL);
    if (descriptor->flags != flags)
        g_list_free_full(descriptor->flags, g_free);
    descriptor->flags = flags;
}

const char* vble_descriptor_get_uuid(const vble_descriptor* descriptor)
{
    g_assert(descriptor != NULL);
    return descriptor->uuid;
}

const char* vble_descriptor_get_char_path(const vble_descriptor* descriptor)
{
    g_assert(descriptor != NULL);
    return descriptor->char_path;
}

vble_device* vble_descriptor_get_device(const vble_descriptor* descriptor)
{
    g_assert(descriptor != NULL);
    return descriptor->device;
}

vble_characteristic* vble_descriptor_get_char(const vble_descriptor* descriptor)
{
    g_assert(descriptor != NULL);
    return descriptor->characteristic;
}

void vble_descriptor_read(vble_descriptor* descriptor)
{
    g_assert(descriptor != NULL);
    log_debug(kTag, "reading <%s>", descriptor->uuid ? descriptor->uuid : "");
    g_dbus_connection_call(descriptor->connection, "org.bluez", descriptor->path, kIface, "ReadValue",
                           g_variant_new("(@a{sv})", vblegatt::valueOptions(nullptr)), G_VARIANT_TYPE("(ay)"),
                           G_DBUS_CALL_FLAGS_NONE, -1, descriptor->cancellable, onRead, descriptor);
}

void vble_descriptor_write(vble_descriptor* descriptor, const GByteArray* byteArray)
{
    g_assert(descriptor != NULL);
    g_assert(byteArray != NULL);
    g_assert(byteArray->len > 0);
    GString* hex = g_byte_array_as_hex(byteArray);
    log_debug(kTag, "writing <%s> to <%s>", hex->str, descriptor->uuid ? descriptor->uuid : "");
    g_string_free(hex, TRUE);
    PendingWrite* pending = g_new0(PendingWrite, 1);
    pending->descriptor = descriptor;
    pending->value = g_variant_ref_sink(vblegatt::bytesVariant(byteArray));
    g_dbus_connection_call(descriptor->connection, "org.bluez", descriptor->path, kIface, "WriteValue",
                           g_variant_new("(@ay@a{sv})", pending->value, vblegatt::valueOptions(nullptr)), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, -1, descriptor->cancellable, onWrite, pending);
}

void vble_descriptor_set_read_cb(vble_descriptor* descriptor, DescriptorReadCallback callback)
{
    g_assert(descriptor != NULL);
    g_assert(callback != NULL);
    descriptor->read_callback = callback;
}

void vble_descriptor_set_write_cb(vble_descriptor* descriptor, DescriptorWriteCallback callback)
{
    g_assert(descriptor != NULL);
    g_assert(callback != NULL);
    descriptor->write_callback = callback;
}
