/*
 * Keeps the state of a remote Bluetooth device in step with BlueZ and gives access to its GATT
 * tree. Connecting or pairing subscribes to the device's "PropertiesChanged"; when the services
 * are resolved, GetManagedObjects is fetched and services, characteristics and descriptors are
 * built from the reply, parents before children. Three hash tables keyed by object path own these
 * records, while services_list and the links between records only borrow them. Results of GATT
 * operations travel from the records through the dispatch functions to the device's callbacks. A
 * single cancellable guards the device's own calls, so a reply that arrives after the device is
 * freed does not touch it.
 */
#include "device.h"

#include "adapter.h"
#include "characteristic.h"
#include "descriptor.h"
#include "gattcall.h"
#include "logger.h"
#include "service.h"
#include "utility.h"

#include <cstring>

namespace {

const char kTag[] = "VbleDevice";
const char kBluez[] = "org.bluez";
const char kDeviceIface[] = "org.bluez.Device1";

// Indexed directly by ConnectionState, so the order of the names must follow the numeric values of
// that enum.
const char* const kConnectionStateNames[] = {"DISCONNECTED", "CONNECTED", "CONNECTING", "DISCONNECTING"};

// Stores the new state first and then calls back, so the callback sees it through the getter.
// Setting the same state again is silent, and an error passed along with it is then not reported
// to the callback.
void setConnectionState(vble_device* device, ConnectionState state, const GError* error)
{
    const ConnectionState old = device->connection_state;
    device->connection_state = state;
    if (device->connection_state_callback && state != old)
        device->connection_state_callback(device, state, error);
}

// Guards the GVariant getters, which need the matching type. A mismatch is logged with the
// property's name and the caller skips that property.
bool isType(const char* name, GVariant* value, const GVariantType* type)
{
    if (g_variant_is_of_type(value, type))
        return true;
    log_warn(kTag, "dropped property %s of type %s", name, g_variant_get_type_string(value));
    return false;
}

// UUIDs reach the records' setters, which assert on malformed ones: text
// from BlueZ is checked here first, quietly.
bool uuidFromOutside(GVariant* value)
{
    if (!value || !g_variant_is_of_type(value, G_VARIANT_TYPE_STRING))
        return false;
    // The string is borrowed from the variant and valid as long as the variant is. Uppercase
    // letters are refused as well, because lookups compare UUIDs with strcmp and would miss a
    // differently written one.
    const char* uuid = g_variant_get_string(value, nullptr);
    return g_uuid_string_is_valid(uuid) && is_lowercase(uuid);
}

// Tells whether an object lies below the parent. With parent "/x/dev_1", "/x/dev_1/service1"
// passes, while "/x/dev_12/service1" fails because the character after the prefix is '2', not '/'.
// The parent itself fails too, as its next character is the terminator. Reading path[n] is within
// bounds, since the first n characters have already matched.
bool underPath(const char* path, const char* parent)
{
    const size_t n = strlen(parent);
    return strncmp(path, parent, n) == 0 && path[n] == '/';
}

// --- dispatchers from the GATT records to the device's callbacks ---
void dispatchRead(vble_characteristic* c, const GByteArray* v, const GError* e)
{
    // The record leads back to its device, so one function serves the characteristics of different
    // devices. The device's callback is looked up at delivery time, so it may be set or replaced
    // after discovery.
    vble_device* d = vble_characteristic_get_device(c);
    if (d->on_read_callback)
        d->on_read_callback(c, v, e);
}
void dispatchWrite(vble_characteristic* c, const GByteArray* v, const GError* e)
{
    vble_device* d = vble_characteristic_get_device(c);
    if (d->on_write_callback)
        d->on_write_callback(c, v, e);
}
void dispatchNotify(vble_characteristic* c, const GByteArray* v)
{
    vble_device* d = vble_characteristic_get_device(c);
    if (d->on_notify_callback)
        d->on_notify_callback(c, v);
}
void dispatchNotifyState(vble_characteristic* c, const GError* e)
{
    vble_device* d = vble_characteristic_get_device(c);
    if (d->on_notify_state_callback)
        d->on_notify_state_callback(c, e);
}
void dispatchDescRead(vble_descriptor* desc, const GByteArray* v, const GError* e)
{
    vble_device* d = vble_descriptor_get_device(desc);
    if (d->on_read_desc_cb)
        d->on_read_desc_cb(desc, v, e);
}
void dispatchDescWrite(vble_descriptor* desc, const GByteArray* v, const GError* e)
{
    vble_device* d = vble_descriptor_get_device(desc);
    if (d->on_write_desc_cb)
        d->on_write_desc_cb(desc, v, e);
}

// These adapters give the hash tables a destroy function of the type GLib expects, so removing an
// entry or destroying a table frees the record as well.
void freeService(gpointer p) { vble_service_free(static_cast<vble_service*>(p)); }
void freeCharacteristic(gpointer p) { vble_characteristic_free(static_cast<vble_characteristic*>(p)); }
void freeDescriptor(gpointer p) { vble_descriptor_free(static_cast<vble_descriptor*>(p)); }
void freeBytes(gpointer p) { g_byte_array_unref(static_cast<GByteArray*>(p)); }

// Frees the whole GATT tree and leaves the pointers null, which the "Paired" handling reads as "no
// tree yet". Calling it without a tree is harmless. Records handed out earlier are gone
// afterwards, and their pending requests are cancelled by their own free functions.
void dropTables(vble_device* device)
{
    // Descriptors and characteristics point at their parents: children first.
    g_clear_pointer(&device->descriptors, g_hash_table_destroy);
    g_clear_pointer(&device->characteristics, g_hash_table_destroy);
    g_clear_pointer(&device->services, g_hash_table_destroy);
    // The cells are freed but not the services, which went with their table just above.
    g_list_free(device->services_list);
    device->services_list = nullptr;
}

gint comparePaths(gconstpointer a, gconstpointer b)
{
    // Plain byte order of the paths: "service000a" comes before "service0010", because the third
    // digit '0' is less than '1'.
    return strcmp(static_cast<const vble_service*>(a)->path, static_cast<const vble_service*>(b)->path);
}

// Adds one service to the table, keyed by a copy of its path. A service without a usable UUID is
// left out, and its characteristics are then dropped too, as they find no parent.
void buildService(vble_device* device, const char* path, GVariant* props)
{
    // No type is requested, so a UUID of the wrong type is returned here and refused by
    // uuidFromOutside; it still has to be released at the end.
    GVariant* uuid = g_variant_lookup_value(props, "UUID", nullptr);
    if (!uuidFromOutside(uuid)) {
        log_error(kTag, "dropped service %s without a valid UUID", path);
    } else {
        // The text belongs to the variant, which is therefore released after this call and not
        // before.
        vble_service* s = vble_service_create(device, path, g_variant_get_string(uuid, nullptr));
        g_hash_table_insert(device->services, g_strdup(path), s);
    }
    if (uuid)
        g_variant_unref(uuid);
}

// Creates a characteristic, fills it from its BlueZ properties and attaches it to its service. The
// properties can come in a varying order, so the parent is looked up after the loop.
void buildCharacteristic(vble_device* device, const char* path, GVariant* props)
{
    vble_characteristic* c = vble_characteristic_create(device, path);
    // The dispatchers are installed before the properties are read, since a true "Notifying"
    // subscribes to signals at once.
    vble_characteristic_set_read_cb(c, dispatchRead);
    vble_characteristic_set_write_cb(c, dispatchWrite);
    vble_characteristic_set_notify_cb(c, dispatchNotify);
    vble_characteristic_set_notifying_state_change_cb(c, dispatchNotifyState);

    GVariantIter iter;
    const gchar* name = nullptr;
    GVariant* value = nullptr;
    g_variant_iter_init(&iter, props);
    while (g_variant_iter_loop(&iter, "{&sv}", &name, &value)) {
        if (g_str_equal(name, "UUID")) {
            // A malformed UUID is not set and leaves the field null, which makes the record fail
            // the parent lookup below.
            if (uuidFromOutside(value))
                vble_characteristic_set_uuid(c, g_variant_get_string(value, nullptr));
        } else if (g_str_equal(name, "Service")) {
            if (isType(name, value, G_VARIANT_TYPE_OBJECT_PATH))
                vble_characteristic_set_service_path(c, g_variant_get_string(value, nullptr));
        } else if (g_str_equal(name, "Flags")) {
            if (isType(name, value, G_VARIANT_TYPE_STRING_ARRAY))
                vble_characteristic_set_flags(c, g_variant_string_array_to_list(value));
        } else if (g_str_equal(name, "Notifying")) {
            if (isType(name, value, G_VARIANT_TYPE_BOOLEAN))
                vble_characteristic_set_notifying(c, g_variant_get_boolean(value));
        } else if (g_str_equal(name, "MTU")) {
            if (isType(name, value, G_VARIANT_TYPE_UINT16)) {
                vble_characteristic_set_mtu(c, g_variant_get_uint16(value));
                // The device takes the value too, so with several characteristics the last one
                // that reports an MTU decides what vble_device_get_mtu() returns.
                device->mtu = g_variant_get_uint16(value);
            }
        }
    }

    // A record needs a UUID, a service path and a service already in the table. If one is missing
    // the record is freed, which also ends a subscription made by "Notifying".
    vble_service* service = c->uuid && c->service_path
                                ? static_cast<vble_service*>(g_hash_table_lookup(device->services, c->service_path))
                                : nullptr;
    if (!service) {
        log_error(kTag, "could not find service %s", c->service_path ? c->service_path : "(none)");
        vble_characteristic_free(c);
        return;
    }
    // The record must be linked to its service before the text is made below, because
    // vble_characteristic_to_string() asserts that the service is set. From the insert on, the
    // table owns the record.
    vble_service_add_characteristic(service, c);
    vble_characteristic_set_service(c, service);
    g_hash_table_insert(device->characteristics, g_strdup(path), c);
    char* text = vble_characteristic_to_string(c);
    log_debug(kTag, "%s", text);
    g_free(text);
}

// Same scheme as buildCharacteristic one level down: fill the record, look up the parent by path,
// then attach it or free it. It relies on the characteristics table being complete.
void buildDescriptor(vble_device* device, const char* path, GVariant* props)
{
    vble_descriptor* d = vble_descriptor_create(device, path);
    vble_descriptor_set_read_cb(d, dispatchDescRead);
    vble_descriptor_set_write_cb(d, dispatchDescWrite);
    GVariantIter iter;
    const gchar* name = nullptr;
    GVariant* value = nullptr;
    g_variant_iter_init(&iter, props);
    while (g_variant_iter_loop(&iter, "{&sv}", &name, &value)) {
        if (g_str_equal(name, "UUID")) {
            if (uuidFromOutside(value))
                vble_descriptor_set_uuid(d, g_variant_get_string(value, nullptr));
        } else if (g_str_equal(name, "Characteristic")) {
            if (isType(name, value, G_VARIANT_TYPE_OBJECT_PATH))
                vble_descriptor_set_char_path(d, g_variant_get_string(value, nullptr));
        } else if (g_str_equal(name, "Flags")) {
            if (isType(name, value, G_VARIANT_TYPE_STRING_ARRAY))
                vble_descriptor_set_flags(d, g_variant_string_array_to_list(value));
        }
    }
    // A characteristic that was dropped earlier is absent from the table, so its descriptors end
    // here as well.
    vble_characteristic* c = d->uuid && d->char_path
                                 ? static_cast<vble_characteristic*>(g_hash_table_lookup(device->characteristics, d->char_path))
                                 : nullptr;
    if (!c) {
        log_error(kTag, "could not find characteristic %s", d->char_path ? d->char_path : "(none)");
        vble_descriptor_free(d);
        return;
    }
    // The characteristic's list borrows the descriptor and the device's table owns it. The back
    // link has to be set before vble_descriptor_to_string(), which asserts on it.
    vble_characteristic_add_descriptor(c, d);
    vble_descriptor_set_char(d, c);
    g_hash_table_insert(device->descriptors, g_strdup(path), d);
    char* text = vble_descriptor_to_string(d);
    log_debug(kTag, "%s", text);
    g_free(text);
}

// Receives the objects BlueZ knows and rebuilds the device's GATT tree from those below its path.
// On a failed call the tables stay as they were and the resolved callback is not called.
void onManagedObjects(GObject* source, GAsyncResult* res, gpointer user_data)
{
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, &error);
    // Comes before user_data is used, since after a cancellation the device may no longer exist.
    if (vblegatt::droppedAsCancelled(&error))
        return;
    vble_device* device = static_cast<vble_device*>(user_data);
    if (!reply) {
        log_error(kTag, "Unable to get result for GetManagedObjects");
        if (error) {
            log_error(kTag, "call failed (error %d: %s)", error->code, error->message);
            g_clear_error(&error);
        }
        return;
    }

    // A repeated discovery starts from empty tables, so service, characteristic and descriptor
    // pointers obtained before become invalid and must be fetched anew, at the latest in the
    // resolved callback.
    dropTables(device);
    device->services = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, freeService);
    device->characteristics = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, freeCharacteristic);
    device->descriptors = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, freeDescriptor);

    // BlueZ need not list services before their characteristics, nor those
    // before their descriptors: one pass per kind, parents first.
    GVariant* objects = g_variant_get_child_value(reply, 0);
    static const char* const kKinds[] = {"org.bluez.GattService1", "org.bluez.GattCharacteristic1",
                                         "org.bluez.GattDescriptor1"};
    for (int kind = 0; kind < 3; ++kind) {
        GVariantIter iter;
        const gchar* path = nullptr;
        GVariant* ifaces = nullptr;
        g_variant_iter_init(&iter, objects);
        while (g_variant_iter_loop(&iter, "{&o@a{sa{sv}}}", &path, &ifaces)) {
            // The reply covers everything BlueZ manages, including adapters and other devices, so
            // objects outside this device are skipped.
            if (!underPath(path, device->path))
                continue;
            // The lookup returns a new reference, released at the end of the turn, or null when
            // the object does not have the interface of this pass.
            GVariant* props = g_variant_lookup_value(ifaces, kKinds[kind], G_VARIANT_TYPE("a{sv}"));
            if (!props)
                continue;
            if (kind == 0)
                buildService(device, path, props);
            else if (kind == 1)
                buildCharacteristic(device, path, props);
            else
                buildDescriptor(device, path, props);
            g_variant_unref(props);
        }
    }
    g_variant_unref(objects);
    g_variant_unref(reply);

    // A hash table has no useful order, so the list is sorted by path to give callers a stable
    // one. The list borrows the services from the table and must be rebuilt together with it.
    device->services_list = g_list_sort(g_hash_table_get_values(device->services), comparePaths);
    log_debug(kTag, "found %d services", g_list_length(device->services_list));
    // Called last, when tables and list are complete, so the callback can look up characteristics
    // and start reading right away.
    if (device->services_resolved_callback)
        device->services_resolved_callback(device);
}

// Starts discovery without waiting for it. The flag is set before the reply arrives, so a "Paired"
// change that comes in between does not start a second one.
void collectGattTree(vble_device* device)
{
    device->service_discovery_started = TRUE;
    // GDBus checks the reply against the given type and reports a mismatch as an error, so
    // onManagedObjects can take the first child without testing it.
    g_dbus_connection_call(device->connection, kBluez, "/", "org.freedesktop.DBus.ObjectManager", "GetManagedObjects",
                           nullptr, G_VARIANT_TYPE("(a{oa{sa{sv}}})"), G_DBUS_CALL_FLAGS_NONE, -1,
                           device->cancellable, onManagedObjects, device);
}

// Safe to repeat, since an id of 0 means that no subscription exists.
void unsubscribe(vble_device* device)
{
    if (device->device_prop_changed != 0) {
        g_dbus_connection_signal_unsubscribe(device->connection, device->device_prop_changed);
        device->device_prop_changed = 0;
    }
}

// Follows the connection through BlueZ's signals. A normal course is "Connected" true, then
// "ServicesResolved" true, which starts discovery; on the way down "ServicesResolved" false gives
// DISCONNECTING and "Connected" false gives DISCONNECTED.
void onOwnPropertiesChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                            GVariant* parameters, gpointer user_data)
{
    vble_device* device = static_cast<vble_device*>(user_data);
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv}as)"))) {
        log_warn(kTag, "dropped PropertiesChanged of type %s", g_variant_get_type_string(parameters));
        return;
    }
    GVariant* changed = g_variant_get_child_value(parameters, 1);
    GVariantIter iter;
    const gchar* name = nullptr;
    GVariant* value = nullptr;
    g_variant_iter_init(&iter, changed);
    while (g_variant_iter_loop(&iter, "{&sv}", &name, &value)) {
        if (!g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN))
            continue; // the three handled here are booleans; others are the adapter's
        const gboolean on = g_variant_get_boolean(value);
        if (g_str_equal(name, "Connected")) {
            setConnectionState(device, on ? CONNECTED : DISCONNECTED, nullptr);
            // The subscription ends with the connection; vble_device_connect() and
            // vble_device_pair() make a new one. The loop goes on with the remaining properties of
            // the signal in hand.
            if (!on)
                unsubscribe(device);
        } else if (g_str_equal(name, "ServicesResolved")) {
            device->services_resolved = on;
            log_debug(kTag, "ServicesResolved %s", on ? "true" : "false");
            if (on) {
                // While bonding the collection waits for "Paired".
                if (device->bondingState != BONDING)
                    collectGattTree(device);
            } else if (device->connection_state == CONNECTED) {
                setConnectionState(device, DISCONNECTING, nullptr);
            }
        } else if (g_str_equal(name, "Paired")) {
            vble_device_set_paired(device, on);
            log_debug(kTag, "Paired %s", on ? "true" : "false");
            // Makes up for a discovery held back during bonding: it runs when services are
            // resolved, no tree exists and none has been requested. Without the last test, a
            // discovery still waiting for its reply would be started twice.
            if (!device->services && device->services_resolved && !device->service_discovery_started)
                collectGattTree(device);
        }
    }
    g_variant_unref(changed);
}

// Listens for changes of this object's Device1 interface. An existing subscription is kept, so
// pairing after connecting does not double the signals.
void subscribe(vble_device* device)
{
    if (device->device_prop_changed != 0)
        return;
    device->device_prop_changed = g_dbus_connection_signal_subscribe(
        device->connection, kBluez, "org.freedesktop.DBus.Properties", "PropertiesChanged", device->path,
        kDeviceIface, G_DBUS_SIGNAL_FLAGS_NONE, onOwnPropertiesChanged, device, nullptr);
}

// Replies of Connect, Pair and Disconnect: an error moves the state.
struct MethodFailure
{
    const char* method;
    ConnectionState onError;
};

const MethodFailure kConnectFailure = {"Connect", DISCONNECTED};
const MethodFailure kPairFailure = {"Pair", DISCONNECTED};
const MethodFailure kDisconnectFailure = {"Disconnect", CONNECTED};

// One reply handler per method, chosen at compile time. The failure record is a template argument,
// which leaves user_data free for the device and gives a plain function that GDBus accepts.
// Success changes nothing here, because the new state comes with the "Connected" signal.
template <const MethodFailure& F>
void onMethodReply(GObject* source, GAsyncResult* res, gpointer user_data)
{
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, &error);
    if (reply)
        g_variant_unref(reply);
    // Nothing of the device may be read before this test, as a cancelled call can outlive it.
    if (!error || vblegatt::droppedAsCancelled(&error))
        return;
    vble_device* device = static_cast<vble_device*>(user_data);
    if (&F == &kConnectFailure)
        log_error(kTag, "Connect failed (error %d: %s)", error->code, error->message);
    else
        log_error(kTag, "failed to call '%s' (error %d: %s)", F.method, error->code, error->message);
    // A failed Connect takes CONNECTING back to DISCONNECTED, and a failed Disconnect takes
    // DISCONNECTING back to CONNECTED. Both are changes, so the callback receives the error.
    setConnectionState(device, F.onError, error);
    g_clear_error(&error);
}

// Calls a Device1 method without arguments and with GDBus's default timeout. The reply goes to cb
// with the device as user_data, guarded by the device's cancellable.
void callDevice(vble_device* device, const char* method, GAsyncReadyCallback cb)
{
    g_dbus_connection_call(device->connection, kBluez, device->path, kDeviceIface, method, nullptr, nullptr,
                           G_DBUS_CALL_FLAGS_NONE, -1, device->cancellable, cb, device);
}

vble_characteristic* findChar(const vble_device* device, const char* service_uuid, const char* characteristic_uuid)
{
    return vble_device_get_characteristic(device, service_uuid, characteristic_uuid);
}

// Resolves service, characteristic and descriptor in turn and returns null at the first level that
// is missing.
vble_descriptor* findDesc(const vble_device* device, const char* service_uuid, const char* characteristic_uuid,
                          const char* desc_uuid)
{
    vble_characteristic* c = findChar(device, service_uuid, characteristic_uuid);
    return c ? vble_characteristic_get_descriptor(c, desc_uuid) : nullptr;
}

// Writes a table as "[key -> hex, key -> hex]"; a null or empty table gives "[]". byCompany must
// match how the table was built, because it decides whether a key is read as an int or as a
// string.
void appendBytesTable(GString* s, GHashTable* table, bool byCompany)
{
    g_string_append(s, "[");
    if (table) {
        GHashTableIter it;
        gpointer key = nullptr;
        gpointer value = nullptr;
        g_hash_table_iter_init(&it, table);
        bool any = false;
        while (g_hash_table_iter_next(&it, &key, &value)) {
            GString* hex = g_byte_array_as_hex(static_cast<GByteArray*>(value));
            if (byCompany)
                g_string_append_printf(s, "%04X -> %s, ", *static_cast<int*>(key), hex->str);
            else
                g_string_append_printf(s, "%s -> %s, ", static_cast<char*>(key), hex->str);
            g_string_free(hex, TRUE);
            any = true;
        }
        // Entries end in ", ", so the last two characters are cut off, but only if something was
        // written; otherwise the cut would hit the opening bracket.
        if (any)
            g_string_truncate(s, s->len - 2);
    }
    g_string_append(s, "]");
}

} // namespace

// Creates a disconnected, unbonded device whose other fields are null or zero. The adapter and its
// connection are borrowed and must outlive the device.
vble_device* vble_device_create(const char* path, vble_adapter* adapter)
{
    g_assert(path != NULL);
    g_assert(strlen(path) > 0);
    g_assert(adapter != NULL);
    vble_device* device = g_new0(vble_device, 1);
    device->adapter = adapter;
    device->connection = vble_adapter_get_dbus_connection(adapter);
    device->path = g_strdup(path);
    // RSSI and TX power hold -255 until a setter or a property update replaces it.
    device->rssi = -255;
    device->txpower = -255;
    // 23 is the default ATT MTU of Bluetooth LE, kept until a characteristic reports an "MTU".
    device->mtu = 23;
    device->connection_state = DISCONNECTED;
    device->bondingState = BOND_NONE;
    device->cancellable = g_cancellable_new();
    return device;
}

void vble_device_free(vble_device* device)
{
    g_assert(device != NULL);
    log_debug(kTag, "freeing %s", device->path);
    // Pending calls see the cancellation and leave the record alone.
    g_cancellable_cancel(device->cancellable);
    g_object_unref(device->cancellable);
    // The signal handler carries the bare device pointer, so the subscription has to end before
    // the memory is released, and it needs the connection field still in place.
    unsubscribe(device);
    g_free(device->address);
    g_free(device->address_type);
    g_free(device->alias);
    g_free(device->name);
    g_free(device->path);
    // Frees the GATT records while the device they point to still exists.
    dropTables(device);
    if (device->manufacturer_data)
        g_hash_table_destroy(device->manufacturer_data);
    if (device->service_data)
        g_hash_table_destroy(device->service_data);
    g_list_free_full(device->uuids, g_free);
    g_free(device);
}

// Starts a connection attempt and returns; the outcome arrives through the connection state
// callback. In a state other than DISCONNECTED the call does nothing, so an attempt under way is
// not repeated.
void vble_device_connect(vble_device* device)
{
    g_assert(device != NULL);
    if (device->connection_state != DISCONNECTED)
        return;
    log_debug(kTag, "Connecting to '%s' (%s) (%s)", device->name ? device->name : "",
              device->address ? device->address : "", device->paired ? "BONDED" : "BOND_NONE");
    // The state moves before the call so that a failure is a real change and gets reported.
    // Subscribing also precedes the call, so that the "Connected" signal cannot be missed.
    setConnectionState(device, CONNECTING, nullptr);
    subscribe(device);
    callDevice(device, "Connect", onMethodReply<kConnectFailure>);
}

// Pairs in the current connection state unless the device is disconnecting. From DISCONNECTED the
// state first becomes CONNECTING, since BlueZ connects in order to pair; a connected device keeps
// its state.
void vble_device_pair(vble_device* device)
{
    g_assert(device != NULL);
    log_debug(kTag, "pairing device '%s'", device->address ? device->address : "");
    if (device->connection_state == DISCONNECTING)
        return;
    if (device->connection_state == DISCONNECTED)
        setConnectionState(device, CONNECTING, nullptr);
    subscribe(device);
    callDevice(device, "Pair", onMethodReply<kPairFailure>);
}

// Acts on an established connection and not on an attempt in progress. DISCONNECTED is reached
// when BlueZ signals "Connected" false, not when the method returns.
void vble_device_disconnect(vble_device* device)
{
    g_assert(device != NULL);
    if (device->connection_state != CONNECTED)
        return;
    log_debug(kTag, "Disconnecting '%s' (%s)", device->name ? device->name : "", device->address ? device->address : "");
    setConnectionState(device, DISCONNECTING, nullptr);
    callDevice(device, "Disconnect", onMethodReply<kDisconnectFailure>);
}

// The list is borrowed, null before the first discovery, and replaced by the next one, so it
// should not be kept or freed by the caller.
GList* vble_device_get_services(const vble_device* device)
{
    g_assert(device != NULL);
    return device->services_list;
}

// Searches the discovered services, so before discovery it returns null for a well-formed UUID. If
// two services share a UUID, the one with the lower path is found.
vble_service* vble_device_get_service(const vble_device* device, const char* service_uuid)
{
    g_assert(device != NULL);
    g_assert(is_valid_uuid(service_uuid));
    for (GList* it = device->services_list; it; it = it->next) {
        vble_service* s = static_cast<vble_service*>(it->data);
        if (strcmp(vble_service_get_uuid(s), service_uuid) == 0)
            return s;
    }
    return nullptr;
}

// Both UUIDs must be well formed, or an assertion fails. With the same characteristic UUID in
// several services, the service UUID decides which one is meant.
vble_characteristic* vble_device_get_characteristic(const vble_device* device, const char* service_uuid,
                                                    const char* characteristic_uuid)
{
    g_assert(device != NULL);
    g_assert(is_valid_uuid(characteristic_uuid));
    vble_service* s = vble_device_get_service(device, service_uuid);
    return s ? vble_service_get_characteristic(s, characteristic_uuid) : nullptr;
}

// Looks in the UUIDs reported for the device, not in the discovered tree, so it can answer before
// a connection exists. The comparison is exact, and the text must be in the same case as the
// stored one.
gboolean vble_device_has_service(const vble_device* device, const char* service_uuid)
{
    g_assert(device != NULL);
    g_assert(service_uuid != NULL);
    for (GList* it = device->uuids; it; it = it->next) {
        if (strcmp(static_cast<const char*>(it->data), service_uuid) == 0)
            return TRUE;
    }
    return FALSE;
}

// FALSE means that no request was sent, because the characteristic is unknown or not readable.
// TRUE means only that the request is on its way; value or error comes through the read callback.
// The wrappers below use their result in the same way.
gboolean vble_device_read_char(vble_device* device, const char* service_uuid, const char* characteristic_uuid)
{
    vble_characteristic* c = findChar(device, service_uuid, characteristic_uuid);
    if (!c || !vble_characteristic_supports_read(c))
        return FALSE;
    vble_characteristic_read(c);
    return TRUE;
}

gboolean vble_device_start_notify(vble_device* device, const char* service_uuid, const char* characteristic_uuid)
{
    vble_characteristic* c = findChar(device, service_uuid, characteristic_uuid);
    if (!c || !vble_characteristic_supports_notify(c))
        return FALSE;
    vble_characteristic_start_notify(c);
    return TRUE;
}

// The flags are checked for the requested writeType first, since vble_characteristic_write() would
// abort on an unsupported one. The value must still be non-null and not empty.
gboolean vble_device_write_char(vble_device* device, const char* service_uuid, const char* characteristic_uuid,
                                const GByteArray* value, int writeType)
{
    vble_characteristic* c = findChar(device, service_uuid, characteristic_uuid);
    if (!c || !vble_characteristic_supports_write(c, writeType))
        return FALSE;
    vble_characteristic_write(c, value, writeType);
    return TRUE;
}

// Descriptors have no flag check, so FALSE here means not found.
gboolean vble_device_read_desc(vble_device* device, const char* service_uuid, const char* characteristic_uuid,
                               const char* desc_uuid)
{
    vble_descriptor* d = findDesc(device, service_uuid, characteristic_uuid, desc_uuid);
    if (!d)
        return FALSE;
    vble_descriptor_read(d);
    return TRUE;
}

gboolean vble_device_write_desc(vble_device* device, const char* service_uuid, const char* characteristic_uuid,
                                const char* desc_uuid, const GByteArray* value)
{
    vble_descriptor* d = findDesc(device, service_uuid, characteristic_uuid, desc_uuid);
    if (!d)
        return FALSE;
    vble_descriptor_write(d, value);
    return TRUE;
}

// Builds a text for logging that the caller releases with g_free(). Missing strings appear empty.
char* vble_device_to_string(const vble_device* device)
{
    g_assert(device != NULL);
    GString* uuids = g_string_new("[");
    for (GList* it = device->uuids; it; it = it->next)
        g_string_append_printf(uuids, "%s, ", static_cast<const char*>(it->data));
    // Two UUIDs a and b first give "[a, b, "; cutting two characters leaves "[a, b", and the
    // bracket follows. With no UUIDs the cut is skipped, so "[" survives.
    if (device->uuids)
        g_string_truncate(uuids, uuids->len - 2);
    g_string_append(uuids, "]");
    GString* manufacturer = g_string_new(nullptr);
    appendBytesTable(manufacturer, device->manufacturer_data, true);
    GString* service = g_string_new(nullptr);
    appendBytesTable(service, device->service_data, false);
    char* text = g_strdup_printf(
        "VbleDevice{name='%s', address='%s', address_type=%s, rssi=%d, uuids=%s, manufacturer_data=%s, "
        "service_data=%s, paired=%s, txpower=%d path='%s' }",
        device->name ? device->name : "", device->address ? device->address : "",
        device->address_type ? device->address_type : "", device->rssi, uuids->str, manufacturer->str, service->str,
        device->paired ? "true" : "false", device->txpower, device->path);
    g_string_free(uuids, TRUE);
    g_string_free(manufacturer, TRUE);
    g_string_free(service, TRUE);
    return text;
}

// Generates a setter that replaces a callback and refuses null, so a callback cannot be removed
// once set.
#define VBLE_DEVICE_CB_SETTER(fn, type, field)   \
    void fn(vble_device* device, type callback) \
    {                                           \
        g_assert(device != NULL);               \
        g_assert(callback != NULL);             \
        device->field = callback;               \
    }

// The on_* fields set here are read by the dispatch functions when a result arrives, so setting
// them once on the device covers the characteristics and descriptors of later discoveries too.
VBLE_DEVICE_CB_SETTER(vble_device_set_connection_state_change_cb, ConnectionStateChangedCallback, connection_state_callback)
VBLE_DEVICE_CB_SETTER(vble_device_set_services_resolved_cb, ServicesResolvedCallback, services_resolved_callback)
VBLE_DEVICE_CB_SETTER(vble_device_set_bonding_state_changed_cb, BondingStateChangedCallback, bonding_state_callback)
VBLE_DEVICE_CB_SETTER(vble_device_set_read_char_cb, CharacteristicReadCallback, on_read_callback)
VBLE_DEVICE_CB_SETTER(vble_device_set_write_char_cb, CharacteristicWriteCallback, on_write_callback)
VBLE_DEVICE_CB_SETTER(vble_device_set_notify_char_cb, CharacteristicNotifyCallback, on_notify_callback)
VBLE_DEVICE_CB_SETTER(vble_device_set_notify_state_cb, CharacteristicNotifyingStateChangedCallback, on_notify_state_callback)
VBLE_DEVICE_CB_SETTER(vble_device_set_read_desc_cb, DescriptorReadCallback, on_read_desc_cb)
VBLE_DEVICE_CB_SETTER(vble_device_set_write_desc_cb, DescriptorWriteCallback, on_write_desc_cb)

#define VBLE_DEVICE_STRING(getter, setter, field)          \
    const char* getter(const vble_device* device)          \
    {                                                      \
        g_assert(device != NULL);                          \
        return device->field;                              \
    }                                                      \
    void setter(vble_device* device, const char* value)    \
    {                                                      \
        g_assert(device != NULL);                          \
        g_assert(value != NULL);                           \
        char* copy = g_strdup(value);                      \
        g_free(device->field);                             \
        device->field = copy;                              \
    }

VBLE_DEVICE_STRING(vble_device_get_address, vble_device_set_address, address)
VBLE_DEVICE_STRING(vble_device_get_address_type, vble_device_set_address_type, address_type)
VBLE_DEVICE_STRING(vble_device_get_alias, vble_device_set_alias, alias)

const char* vble_device_get_name(const vble_device* device)
{
    g_assert(device != NULL);
    return device->name;
}

void vble_device_set_name(vble_device* device, const char* name)
{
    g_assert(device != NULL);
    g_assert(name != NULL);
    // An empty name aborts here, which is why the property update tests for one before it calls
    // this setter.
    g_assert(strlen(name) > 0);
    // Copying before freeing allows the argument to be the record's own name.
    char* copy = g_strdup(name);
    g_free(device->name);
    device->name = copy;
}

const char* vble_device_get_path(const vble_device* device)
{
    g_assert(device != NULL);
    return device->path;
}

// The path addresses the device's calls and filters the objects taken into its tree. A
// subscription already made keeps the path it was registered with.
void vble_device_set_path(vble_device* device, const char* path)
{
    g_assert(device != NULL);
    g_assert(path != NULL);
    g_assert(strlen(path) > 0);
    char* copy = g_strdup(path);
    g_free(device->path);
    device->path = copy;
}

gboolean vble_device_get_paired(const vble_device* device)
{
    g_assert(device != NULL);
    return device->paired;
}

// Keeps the paired flag and the bonding state together. Going from BOND_NONE to paired stores
// BONDED and calls the bonding callback once; a second TRUE finds no change and stays silent.
void vble_device_set_paired(vble_device* device, gboolean paired)
{
    g_assert(device != NULL);
    device->paired = paired;
    vble_device_set_bonding_state(device, paired ? BONDED : BOND_NONE);
}

gint16 vble_device_get_rssi(const vble_device* device)
{
    g_assert(device != NULL);
    return device->rssi;
}

void vble_device_set_rssi(vble_device* device, gint16 rssi)
{
    g_assert(device != NULL);
    device->rssi = rssi;
}

gboolean vble_device_get_trusted(const vble_device* device)
{
    g_assert(device != NULL);
    return device->trusted;
}

void vble_device_set_trusted(vble_device* device, gboolean trusted)
{
    g_assert(device != NULL);
    device->trusted = trusted;
}

gint16 vble_device_get_txpower(const vble_device* device)
{
    g_assert(device != NULL);
    return device->txpower;
}

void vble_device_set_txpower(vble_device* device, gint16 txpower)
{
    g_assert(device != NULL);
    device->txpower = txpower;
}

GList* vble_device_get_uuids(const vble_device* device)
{
    g_assert(device != NULL);
    return device->uuids;
}

// Takes ownership of the list and of its strings, which must be releasable with g_free(). Passing
// the list already held leaves it intact.
void vble_device_set_uuids(vble_device* device, GList* uuids)
{
    g_assert(device != NULL);
    if (device->uuids != uuids)
        g_list_free_full(device->uuids, g_free);
    device->uuids = uuids;
}

GHashTable* vble_device_get_manufacturer_data(const vble_device* device)
{
    g_assert(device != NULL);
    return device->manufacturer_data;
}

// Takes ownership of the table, and the old one is destroyed with it. Keys and values are released
// by the destroy functions given when the table was created; null is accepted and clears the
// field.
void vble_device_set_manufacturer_data(vble_device* device, GHashTable* manufacturer_data)
{
    g_assert(device != NULL);
    if (device->manufacturer_data && device->manufacturer_data != manufacturer_data)
        g_hash_table_destroy(device->manufacturer_data);
    device->manufacturer_data = manufacturer_data;
}

GHashTable* vble_device_get_service_data(const vble_device* device)
{
    g_assert(device != NULL);
    return device->service_data;
}

// Follows the same ownership rule as the manufacturer data; pointers into the old table are
// invalid afterwards.
void vble_device_set_service_data(vble_device* device, GHashTable* service_data)
{
    g_assert(device != NULL);
    if (device->service_data && device->service_data != service_data)
        g_hash_table_destroy(device->service_data);
    device->service_data = service_data;
}

gboolean vble_device_is_central(const vble_device* device)
{
    g_assert(device != NULL);
    return device->is_central;
}

void vble_device_set_is_central(vble_device* device, gboolean is_central)
{
    g_assert(device != NULL);
    device->is_central = is_central;
}

ConnectionState vble_device_get_connection_state(const vble_device* device)
{
    g_assert(device != NULL);
    return device->connection_state;
}

const char* vble_device_get_connection_state_name(const vble_device* device)
{
    g_assert(device != NULL);
    // The state is used as an index without a range check, so it must be one of the four named
    // values.
    return kConnectionStateNames[device->connection_state];
}

BondingState vble_device_get_bonding_state(const vble_device* device)
{
    g_assert(device != NULL);
    return device->bondingState;
}

// The new state is stored before the callback, which receives both new and old. The error argument
// is null, as failures of pairing are reported through the connection state instead.
void vble_device_set_bonding_state(vble_device* device, BondingState bonding_state)
{
    g_assert(device != NULL);
    const BondingState old = device->bondingState;
    device->bondingState = bonding_state;
    if (bonding_state != old && device->bonding_state_callback)
        device->bonding_state_callback(device, bonding_state, old, nullptr);
}

vble_adapter* vble_device_get_adapter(const vble_device* device)
{
    g_assert(device != NULL);
    return device->adapter;
}

int vble_device_get_mtu(const vble_device* device)
{
    g_assert(device != NULL);
    return device->mtu;
}

// Borrowed by the characteristics and descriptors on creation, so they use the same connection as
// their device.
GDBusConnection* vble_device_get_dbus_connection(const vble_device* device)
{
    g_assert(device != NULL);
    return device->connection;
}

// Applies one Device1 property to the record. Names without a branch are ignored, and a value of
// the wrong type is logged while the old one stays. Where a setter has a callback, as for
// "Connected" and "Paired", a real change is reported just as if it had come by signal.
void vble_internal_device_update_property(vble_device* device, const char* property_name, GVariant* property_value)
{
    g_assert(device != NULL);
    g_assert(property_name != NULL);
    g_assert(property_value != NULL);
    const char* n = property_name;
    GVariant* v = property_value;
    if (g_str_equal(n, "Address")) {
        if (isType(n, v, G_VARIANT_TYPE_STRING))
            vble_device_set_address(device, g_variant_get_string(v, nullptr));
    } else if (g_str_equal(n, "AddressType")) {
        if (isType(n, v, G_VARIANT_TYPE_STRING))
            vble_device_set_address_type(device, g_variant_get_string(v, nullptr));
    } else if (g_str_equal(n, "Alias")) {
        if (isType(n, v, G_VARIANT_TYPE_STRING))
            vble_device_set_alias(device, g_variant_get_string(v, nullptr));
    } else if (g_str_equal(n, "Connected")) {
        if (isType(n, v, G_VARIANT_TYPE_BOOLEAN))
            setConnectionState(device, g_variant_get_boolean(v) ? CONNECTED : DISCONNECTED, nullptr);
    } else if (g_str_equal(n, "Name")) {
        // An empty name from BlueZ keeps the one known before.
        if (isType(n, v, G_VARIANT_TYPE_STRING) && g_variant_get_string(v, nullptr)[0] != '\0')
            vble_device_set_name(device, g_variant_get_string(v, nullptr));
    } else if (g_str_equal(n, "Paired")) {
        if (isType(n, v, G_VARIANT_TYPE_BOOLEAN))
            vble_device_set_paired(device, g_variant_get_boolean(v));
    } else if (g_str_equal(n, "RSSI")) {
        if (isType(n, v, G_VARIANT_TYPE_INT16))
            device->rssi = g_variant_get_int16(v);
    } else if (g_str_equal(n, "Trusted")) {
        if (isType(n, v, G_VARIANT_TYPE_BOOLEAN))
            device->trusted = g_variant_get_boolean(v);
    } else if (g_str_equal(n, "TxPower")) {
        if (isType(n, v, G_VARIANT_TYPE_INT16))
            device->txpower = g_variant_get_int16(v);
    } else if (g_str_equal(n, "UUIDs")) {
        if (isType(n, v, G_VARIANT_TYPE_STRING_ARRAY))
            vble_device_set_uuids(device, g_variant_string_array_to_list(v));
    } else if (g_str_equal(n, "ManufacturerData")) {
        if (!isType(n, v, G_VARIANT_TYPE("a{qv}")))
            return;
        // A new table is built and replaces the old one as a whole, so entries absent from this
        // update disappear. g_int_hash reads a full int through the key pointer, which is why the
        // 16-bit id is copied into an allocated int.
        GHashTable* table = g_hash_table_new_full(g_int_hash, g_int_equal, g_free, freeBytes);
        GVariantIter it;
        guint16 id = 0;
        GVariant* inner = nullptr;
        g_variant_iter_init(&it, v);
        while (g_variant_iter_loop(&it, "{qv}", &id, &inner)) {
            // One entry of another type is skipped and the others are kept.
            if (!isType(n, inner, G_VARIANT_TYPE_BYTESTRING))
                continue;
            int* key = g_new(int, 1);
            *key = id;
            g_hash_table_insert(table, key, g_variant_get_byte_array(inner));
        }
        vble_device_set_manufacturer_data(device, table);
    } else if (g_str_equal(n, "ServiceData")) {
        if (!isType(n, v, G_VARIANT_TYPE("a{sv}")))
            return;
        // Keyed by a copy of the UUID text, because the iterator only lends the string. The byte
        // arrays belong to the table and are released through freeBytes.
        GHashTable* table = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, freeBytes);
        GVariantIter it;
        const gchar* uuid = nullptr;
        GVariant* inner = nullptr;
        g_variant_iter_init(&it, v);
        while (g_variant_iter_loop(&it, "{&sv}", &uuid, &inner)) {
            if (!isType(n, inner, G_VARIANT_TYPE_BYTESTRING))
                continue;
            g_hash_table_insert(table, g_strdup(uuid), g_variant_get_byte_array(inner));
        }
        vble_device_set_service_data(device, table);
    }
}
