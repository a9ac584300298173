/*
 * Drives a single remote GATT characteristic through BlueZ over D-Bus and hands results to the
 * callbacks stored in its record. Reads and writes go through the vblegatt helpers and come back
 * in readDone and writeDone, while StartNotify and StopNotify are called directly and report
 * failures through onNotifyCall. Incoming values and changes of the notifying state arrive as
 * "PropertiesChanged" signals, so the subscription has to exist before notifications are started.
 * The record's cancellable and its signal subscription tie pending work to the record's lifetime,
 * and both are ended before the memory goes. Work on a characteristic assumes that its flags are
 * already set, because the read, write and notify calls assert on the property bits derived from
 * them.
 */
#include "characteristic.h"

#include "descriptor.h"
#include "device.h"
#include "gattcall.h"
#include "logger.h"
#include "service.h"
#include "utility.h"

#include <cstring>

namespace {

const char kTag[] = "Characteristic";
const char kBluez[] = "org.bluez";
const char kIface[] = "org.bluez.GattCharacteristic1";

// Pairs a flag string as BlueZ spells it with the property bit that stands for it in the
// properties mask.
struct FlagBit
{
    const char* name;
    guint bit;
};

// The strings are compared exactly and by case, so a new entry must use BlueZ's own spelling. The
// supports_* checks test the bits listed here, and a flag missing from the table cannot be seen by
// them.
const FlagBit kFlagBits[] = {
    {"broadcast", GATT_CHR_PROP_BROADCAST},
    {"read", GATT_CHR_PROP_READ},
    {"write-without-response", GATT_CHR_PROP_WRITE_WITHOUT_RESPONSE},
    {"write", GATT_CHR_PROP_WRITE},
    {"notify", GATT_CHR_PROP_NOTIFY},
    {"indicate", GATT_CHR_PROP_INDICATE},
    {"authenticated-signed-writes", GATT_CHR_PROP_AUTHENTICATED_SIGNED_WRITES},
};

// A write in flight: the bytes sent, kept for the callback.
void logFailure(const char* method, const GError* error)
{
    // The error is dereferenced without a check, so a caller must hold a real one; onNotifyCall
    // returns early when there is none.
    log_debug(kTag, "failed to call '%s' (error %d: %s)", method, error->code, error->message);
}

// Handles the signal that carries both notified values and the notifying state. It walks the
// dictionary of changed properties, acts on "Notifying" and "Value", and passes over other names.
// An entry with an unexpected type is logged and skipped while the rest of the signal is still
// handled.
void onPropertiesChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                         GVariant* parameters, gpointer user_data)
{
    vble_characteristic* characteristic = static_cast<vble_characteristic*>(user_data);
    // The signal comes from outside: a body of another type is dropped.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv}as)"))) {
        log_warn(kTag, "dropped PropertiesChanged of type %s", g_variant_get_type_string(parameters));
        return;
    }
    GVariantIter* iter = nullptr;
    // The "&s" form and the nullptr arguments avoid copies of the parts not needed here. The
    // iterator is a new object, which is why it is freed after the loop.
    g_variant_get(parameters, "(&sa{sv}as)", nullptr, &iter, nullptr);
    const gchar* name = nullptr;
    GVariant* value = nullptr;
    // g_variant_iter_loop releases the previous value on the next turn, so "continue" is fine
    // here, but a "break" would leave the current value unreleased.
    while (g_variant_iter_loop(iter, "{&sv}", &name, &value)) {
        if (g_str_equal(name, "Notifying")) {
            if (!g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) {
                log_warn(kTag, "dropped Notifying of type %s", g_variant_get_type_string(value));
                continue;
            }
            // The field is stored before the callback runs, so a callback that asks
            // vble_characteristic_is_notifying() gets the new state.
            characteristic->notifying = g_variant_get_boolean(value);
            log_debug(kTag, "notifying %s <%s>", characteristic->notifying ? "true" : "false",
                      characteristic->uuid ? characteristic->uuid : "");
            // A null error marks a change of state reported by BlueZ; onNotifyCall uses the same
            // callback with an error when the method call itself failed.
            if (characteristic->notifying_state_callback)
                characteristic->notifying_state_callback(characteristic, nullptr);
            // The subscription is given up once BlueZ reports the end of notifying, not when
            // StopNotify is sent, so values on their way in between are still delivered. Setting
            // the id to 0 lets subscribe() register again later.
            if (!characteristic->notifying && characteristic->notify_signal != 0) {
                g_dbus_connection_signal_unsubscribe(characteristic->connection, characteristic->notify_signal);
                characteristic->notify_signal = 0;
            }
        } else if (g_str_equal(name, "Value")) {
            if (!g_variant_is_of_type(value, G_VARIANT_TYPE_BYTESTRING)) {
                log_warn(kTag, "dropped Value of type %s", g_variant_get_type_string(value));
                continue;
            }
            // The array is made for this one delivery and freed right after the callback, so a
            // callback that needs the bytes later must copy them.
            GByteArray* bytes = g_variant_get_byte_array(value);
            GString* hex = g_byte_array_as_hex(bytes);
            log_debug(kTag, "notification <%s> on <%s>", hex->str, characteristic->uuid ? characteristic->uuid : "");
            g_string_free(hex, TRUE);
            if (characteristic->notify_callback)
                characteristic->notify_callback(characteristic, bytes);
            g_byte_array_free(bytes, TRUE);
        }
    }
    g_variant_iter_free(iter);
}

// Registers for this record's property changes. A nonzero notify_signal means a subscription
// exists, and a second one would deliver each notification twice, so repeated calls do nothing.
// Without a connection nothing is registered.
void subscribe(vble_characteristic* characteristic)
{
    if (characteristic->notify_signal != 0 || !characteristic->connection)
        return;
    // The path limits the match to this object and kIface to changes of this interface. The record
    // is passed as a bare pointer with no destroy function, so vble_characteristic_free() has to
    // unsubscribe before it releases the memory.
    characteristic->notify_signal = g_dbus_connection_signal_subscribe(
        characteristic->connection, kBluez, "org.freedesktop.DBus.Properties", "PropertiesChanged",
        characteristic->path, kIface, G_DBUS_SIGNAL_FLAGS_NONE, onPropertiesChanged, characteristic, nullptr);
}

// Passed to vblegatt::readValue together with the record, which comes back here as an untyped
// pointer. Value and error are forwarded unchanged, and a record without a read callback drops the
// result.
void readDone(gpointer record, const GByteArray* value, const GError* error)
{
    vble_characteristic* characteristic = static_cast<vble_characteristic*>(record);
    if (characteristic->read_callback)
        characteristic->read_callback(characteristic, value, error);
}

// The counterpart of readDone for writes, reached from vblegatt::writeValue.
void writeDone(gpointer record, const GByteArray* value, const GError* error)
{
    vble_characteristic* characteristic = static_cast<vble_characteristic*>(record);
    if (characteristic->write_callback)
        characteristic->write_callback(characteristic, value, error);
}

// Shared end of StartNotify and StopNotify. Success is silent, since the actual change of state
// arrives as a "Notifying" property; a failure is logged and given to the notifying state
// callback.
void onNotifyCall(const char* method, GObject* source, GAsyncResult* res, gpointer user_data)
{
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, &error);
    if (reply)
        g_variant_unref(reply);
    // This test has to come before user_data is used: after a cancellation the record may already
    // be freed, so the pointer must not be touched.
    if (!error || vblegatt::droppedAsCancelled(&error))
        return;
    vble_characteristic* characteristic = static_cast<vble_characteristic*>(user_data);
    logFailure(method, error);
    if (characteristic->notifying_state_callback)
        characteristic->notifying_state_callback(characteristic, error);
    g_clear_error(&error);
}

void onStartNotify(GObject* source, GAsyncResult* res, gpointer user_data)
{
    onNotifyCall("StartNotify", source, res, user_data);
}

void onStopNotify(GObject* source, GAsyncResult* res, gpointer user_data)
{
    onNotifyCall("StopNotify", source, res, user_data);
}

// Sends a method call to this characteristic's object. The timeout of -1 selects GDBus's default,
// and the record's cancellable lets vble_characteristic_free() call off the wait for the reply.
void call(vble_characteristic* characteristic, const char* method, GVariant* parameters,
          const GVariantType* replyType, GAsyncReadyCallback callback, gpointer user_data)
{
    g_dbus_connection_call(characteristic->connection, kBluez, characteristic->path, kIface, method, parameters,
                           replyType, G_DBUS_CALL_FLAGS_NONE, -1, characteristic->cancellable, callback, user_data);
}

} // namespace

guint vble_characteristic_flags_to_properties(GList* flags)
{
    guint properties = 0;
    for (GList* it = flags; it; it = it->next) {
        const char* flag = static_cast<const char*>(it->data);
        for (const FlagBit& fb : kFlagBits) {
            // A null entry matches nothing. The names in the table are distinct, so the search for
            // this flag ends at the first hit.
            if (flag && strcmp(flag, fb.name) == 0) {
                properties += fb.bit;
                break;
            }
        }
    }
    return properties;
}

char* vble_flags_to_text(GList* flags)
{
    GString* s = g_string_new("[");
    for (GList* it = flags; it; it = it->next) {
        g_string_append(s, static_cast<const char*>(it->data));
        if (it->next)
            g_string_append(s, ", ");
    }
    g_string_append(s, "]");
    return g_string_free(s, FALSE);
}

// Creates a record with only its device, connection, path and cancellable in place. The other
// pointers start null through g_new0, so UUID, service, flags and callbacks have to be set before
// the methods that rely on them are used.
vble_characteristic* vble_characteristic_create(vble_device* device, const char* path)
{
    g_assert(device != NULL);
    g_assert(path != NULL);
    g_assert(strlen(path) > 0);
    vble_characteristic* characteristic = g_new0(vble_characteristic, 1);
    characteristic->device = device;
    characteristic->connection = vble_device_get_dbus_connection(device);
    characteristic->path = g_strdup(path);
    // 23 is the default ATT MTU of Bluetooth LE; it holds until an "MTU" property gives another
    // value.
    characteristic->mtu = 23;
    characteristic->cancellable = g_cancellable_new();
    return characteristic;
}

// Ends the record's pending calls and its subscription, then frees what it owns. The device, the
// service and the connection are borrowed and stay untouched.
void vble_characteristic_free(vble_characteristic* characteristic)
{
    g_assert(characteristic != NULL);
    // Pending replies see the cancellation and leave the record alone.
    g_cancellable_cancel(characteristic->cancellable);
    g_object_unref(characteristic->cancellable);
    // onPropertiesChanged holds the bare record pointer, so the subscription must be gone before
    // g_free() below.
    if (characteristic->notify_signal != 0) {
        g_dbus_connection_signal_unsubscribe(characteristic->connection, characteristic->notify_signal);
        characteristic->notify_signal = 0;
    }
    g_list_free_full(characteristic->flags, g_free);
    // Frees the list cells but not the descriptors, which belong to the device's descriptors
    // table; freeing them here would free them twice.
    g_list_free(characteristic->descriptors);
    g_free(characteristic->uuid);
    g_free(characteristic->path);
    g_free(characteristic->service_path);
    g_free(characteristic);
}

char* vble_characteristic_to_string(const vble_characteristic* characteristic)
{
    g_assert(characteristic != NULL);
    // The service's UUID is part of the text, so the record must be attached to a service first;
    // buildCharacteristic in device.cpp keeps that order.
    g_assert(characteristic->service != NULL);
    char* flags = vble_flags_to_text(characteristic->flags);
    char* text = g_strdup_printf("Characteristic{uuid='%s', flags='%s', properties=%d, service_uuid='%s, mtu=%d'}",
                                 characteristic->uuid ? characteristic->uuid : "", flags,
                                 static_cast<int>(characteristic->properties),
                                 vble_service_get_uuid(characteristic->service), characteristic->mtu);
    g_free(flags);
    return text;
}

void vble_characteristic_set_uuid(vble_characteristic* characteristic, const char* uuid)
{
    g_assert(characteristic != NULL);
    g_assert(uuid != NULL);
    g_free(characteristic->uuid);
    characteristic->uuid = g_strdup(uuid);
}

// Stores a borrowed pointer. The service must outlive its use through this record, which the
// device ensures by destroying characteristics before services.
void vble_characteristic_set_service(vble_characteristic* characteristic, vble_service* service)
{
    g_assert(characteristic != NULL);
    g_assert(service != NULL);
    characteristic->service = service;
}

void vble_characteristic_set_service_path(vble_characteristic* characteristic, const char* service_path)
{
    g_assert(characteristic != NULL);
    g_assert(service_path != NULL);
    g_free(characteristic->service_path);
    characteristic->service_path = g_strdup(service_path);
}

void vble_characteristic_set_flags(vble_characteristic* characteristic, GList* flags)
{
    g_assert(characteristic != NULL);
    // An empty GList is NULL: the empty list is a valid argument here.
    if (characteristic->flags != flags)
        g_list_free_full(characteristic->flags, g_free);
    // The list now belongs to the record, so the caller must not free it. The mask is recomputed
    // in the same step because the supports_* checks read the mask and not the strings.
    characteristic->flags = flags;
    characteristic->properties = vble_characteristic_flags_to_properties(flags);
}

void vble_characteristic_set_mtu(vble_characteristic* characteristic, int mtu)
{
    g_assert(characteristic != NULL);
    characteristic->mtu = mtu;
}

// Stores the state as given, without calling the notifying state callback. TRUE also subscribes,
// so a characteristic that was already notifying when discovered delivers its values; FALSE leaves
// an existing subscription in place.
void vble_characteristic_set_notifying(vble_characteristic* characteristic, gboolean notifying)
{
    g_assert(characteristic != NULL);
    characteristic->notifying = notifying;
    if (notifying)
        subscribe(characteristic);
}

// The string stays owned by the record, is replaced by the next vble_characteristic_set_uuid(),
// and is null until a UUID has been set.
const char* vble_characteristic_get_uuid(const vble_characteristic* characteristic)
{
    g_assert(characteristic != NULL);
    return characteristic->uuid;
}

vble_device* vble_characteristic_get_device(const vble_characteristic* characteristic)
{
    g_assert(characteristic != NULL);
    return characteristic->device;
}

vble_service* vble_characteristic_get_service(const vble_characteristic* characteristic)
{
    g_assert(characteristic != NULL);
    return characteristic->service;
}

const char* vble_characteristic_get_service_path(const vble_characteristic* characteristic)
{
    g_assert(characteristic != NULL);
    return characteristic->service_path;
}

// The record keeps ownership of the list and its strings; a caller must neither free nor change
// them.
GList* vble_characteristic_get_flags(const vble_characteristic* characteristic)
{
    g_assert(characteristic != NULL);
    return characteristic->flags;
}

guint vble_characteristic_get_properties(const vble_characteristic* characteristic)
{
    g_assert(characteristic != NULL);
    return characteristic->properties;
}

gboolean vble_characteristic_is_notifying(const vble_characteristic* characteristic)
{
    g_assert(characteristic != NULL);
    return characteristic->notifying;
}

GList* vble_characteristic_get_descriptors(const vble_characteristic* characteristic)
{
    g_assert(characteristic != NULL);
    return characteristic->descriptors;
}

int vble_characteristic_get_mtu(const vble_characteristic* characteristic)
{
    g_assert(characteristic != NULL);
    return characteristic->mtu;
}

gboolean vble_characteristic_supports_read(const vble_characteristic* characteristic)
{
    return (characteristic->properties & GATT_CHR_PROP_READ) > 0;
}

// Picks the bit for the wanted kind of write and tests it. With properties 0x0A (read 0x02 and
// write 0x08), WITH_RESPONSE tests 0x08 and gives TRUE, while another writeType tests 0x04 and
// gives FALSE.
gboolean vble_characteristic_supports_write(const vble_characteristic* characteristic, int writeType)
{
    const guint bit = writeType != WITH_RESPONSE ? GATT_CHR_PROP_WRITE_WITHOUT_RESPONSE : GATT_CHR_PROP_WRITE;
    return (characteristic->properties & bit) > 0;
}

// Either bit is enough, since StartNotify serves notifications and indications alike. Properties
// 0x22 masked with 0x30 leave 0x20, so a characteristic with read and indicate passes.
gboolean vble_characteristic_supports_notify(const vble_characteristic* characteristic)
{
    return (characteristic->properties & (GATT_CHR_PROP_NOTIFY | GATT_CHR_PROP_INDICATE)) > 0;
}

void vble_characteristic_add_descriptor(vble_characteristic* characteristic, vble_descriptor* descriptor)
{
    g_assert(characteristic != NULL);
    g_assert(descriptor != NULL);
    characteristic->descriptors = g_list_append(characteristic->descriptors, descriptor);
}

// Returns the first descriptor whose UUID equals the given text exactly, or null when there is
// none. The UUID must be well formed, as a malformed one stops at the assertion and does not count
// as "not found".
vble_descriptor* vble_characteristic_get_descriptor(const vble_characteristic* characteristic, const char* desc_uuid)
{
    g_assert(characteristic != NULL);
    g_assert(is_valid_uuid(desc_uuid));
    for (GList* it = characteristic->descriptors; it; it = it->next) {
        vble_descriptor* d = static_cast<vble_descriptor*>(it->data);
        if (d->uuid && strcmp(d->uuid, desc_uuid) == 0)
            return d;
    }
    return nullptr;
}

void vble_characteristic_read(vble_characteristic* characteristic)
{
    g_assert(characteristic != NULL);
    // Reading a characteristic without the read bit is a caller's error and aborts;
    // vble_device_read_char() makes this check first and returns FALSE instead.
    g_assert((characteristic->properties & GATT_CHR_PROP_READ) > 0);
    log_debug(kTag, "reading <%s>", characteristic->uuid ? characteristic->uuid : "");
    vblegatt::readValue(characteristic->connection, characteristic->path, kIface, characteristic->cancellable, kTag,
                        readDone, characteristic);
}

// Starts a write and returns at once; the outcome reaches the write callback through writeDone. An
// empty array or a kind of write the flags do not offer stops at the assertions.
void vble_characteristic_write(vble_characteristic* characteristic, const GByteArray* byteArray, int writeType)
{
    g_assert(characteristic != NULL);
    g_assert(byteArray != NULL);
    g_assert(byteArray->len > 0);
    g_assert(vble_characteristic_supports_write(characteristic, writeType));
    GString* hex = g_byte_array_as_hex(byteArray);
    log_debug(kTag, "writing <%s> to <%s>", hex->str, characteristic->uuid ? characteristic->uuid : "");
    g_string_free(hex, TRUE);
    // BlueZ takes "request" for a write that the remote side acknowledges and "command" for one
    // without a response.
    vblegatt::writeValue(characteristic->connection, characteristic->path, kIface, byteArray,
                         writeType == WITH_RESPONSE ? "request" : "command", characteristic->cancellable, kTag,
                         writeDone, characteristic);
}

void vble_characteristic_start_notify(vble_characteristic* characteristic)
{
    g_assert(characteristic != NULL);
    g_assert(vble_characteristic_supports_notify(characteristic));
    log_debug(kTag, "start notify for <%s>", characteristic->uuid ? characteristic->uuid : "");
    // Subscribing comes before the call so that a "Notifying" change or a first value sent right
    // after StartNotify is not missed.
    subscribe(characteristic);
    call(characteristic, "StartNotify", nullptr, nullptr, onStartNotify, characteristic);
}

// Only asks BlueZ to stop. The subscription stays until onPropertiesChanged sees "Notifying" turn
// false, which is also when the state callback hears of it.
void vble_characteristic_stop_notify(vble_characteristic* characteristic)
{
    g_assert(characteristic != NULL);
    g_assert(vble_characteristic_supports_notify(characteristic));
    call(characteristic, "StopNotify", nullptr, nullptr, onStopNotify, characteristic);
}

// Replaces the earlier callback. Null is refused by the assertion, so a callback can be exchanged
// but not removed; the three setters below follow the same rule.
void vble_characteristic_set_read_cb(vble_characteristic* characteristic, CharacteristicReadCallback callback)
{
    g_assert(characteristic != NULL);
    g_assert(callback != NULL);
    characteristic->read_callback = callback;
}

void vble_characteristic_set_write_cb(vble_characteristic* characteristic, CharacteristicWriteCallback callback)
{
    g_assert(characteristic != NULL);
    g_assert(callback != NULL);
    characteristic->write_callback = callback;
}

void vble_characteristic_set_notify_cb(vble_characteristic* characteristic, CharacteristicNotifyCallback callback)
{
    g_assert(characteristic != NULL);
    g_assert(callback != NULL);
    characteristic->notify_callback = callback;
}

void vble_characteristic_set_notifying_state_change_cb(vble_characteristic* characteristic,
                                                       CharacteristicNotifyingStateChangedCallback callback)
{
    g_assert(characteristic != NULL);
    g_assert(callback != NULL);
    characteristic->notifying_state_callback = callback;
}
