/*
 * Reads and writes a single remote GATT descriptor through BlueZ and passes the outcome to the
 * callbacks kept in its record. A request leaves through the vblegatt helpers and returns in
 * readDone or writeDone, which receive the record as an untyped pointer. The record's cancellable
 * covers both kinds of request and is cancelled when the record is freed.
 */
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

// Forwards the result unchanged; without a read callback it is dropped.
void readDone(gpointer record, const GByteArray* value, const GError* error)
{
    vble_descriptor* descriptor = static_cast<vble_descriptor*>(record);
    if (descriptor->read_callback)
        descriptor->read_callback(descriptor, value, error);
}

void writeDone(gpointer record, const GByteArray* value, const GError* error)
{
    vble_descriptor* descriptor = static_cast<vble_descriptor*>(record);
    if (descriptor->write_callback)
        descriptor->write_callback(descriptor, value, error);
}

} // namespace

// Path and device are required. UUID, characteristic and flags start null and are filled in by
// buildDescriptor in device.cpp, and the connection is borrowed from the device.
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
    // Cancelling comes before the frees because a pending request still carries the record's
    // pointer.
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
    // The text includes the characteristic's UUID, so vble_descriptor_set_char() must have been
    // called before.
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
    // A malformed UUID aborts here, so text from BlueZ has to be checked beforehand, as
    // uuidFromOutside in device.cpp does.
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

// Stores a borrowed pointer; the device destroys its descriptors before its characteristics, so
// the parent outlives this record.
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
    // The record owns the list from here on. Handing in the list it already holds is allowed,
    // since the test above then skips the free.
    descriptor->flags = flags;
}

const char* vble_descriptor_get_uuid(const vble_descriptor* descriptor)
{
    g_assert(descriptor != NULL);
    return descriptor->uuid;
}

// Path of the parent as reported by BlueZ, null until set; device.cpp uses it as the key to look
// up the characteristic.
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

// Starts the request and returns at once. Unlike a characteristic's read, no flag is checked
// first, so a refusal shows up as an error in the read callback.
void vble_descriptor_read(vble_descriptor* descriptor)
{
    g_assert(descriptor != NULL);
    log_debug(kTag, "reading <%s>", descriptor->uuid ? descriptor->uuid : "");
    vblegatt::readValue(descriptor->connection, descriptor->path, kIface, descriptor->cancellable, kTag, readDone,
                        descriptor);
}

void vble_descriptor_write(vble_descriptor* descriptor, const GByteArray* byteArray)
{
    g_assert(descriptor != NULL);
    g_assert(byteArray != NULL);
    // Empty values are refused by an assertion, so a caller must check the length before.
    g_assert(byteArray->len > 0);
    GString* hex = g_byte_array_as_hex(byteArray);
    log_debug(kTag, "writing <%s> to <%s>", hex->str, descriptor->uuid ? descriptor->uuid : "");
    g_string_free(hex, TRUE);
    // Descriptors pass nullptr where a characteristic names "request" or "command", as there is no
    // choice of write type here.
    vblegatt::writeValue(descriptor->connection, descriptor->path, kIface, byteArray, nullptr, descriptor->cancellable,
                         kTag, writeDone, descriptor);
}

// Null is not accepted, so a callback can be replaced but not cleared.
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
