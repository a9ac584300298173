/*
 * Drives BlueZ controllers over D-Bus and mirrors their state and devices locally. A
 * GetManagedObjects reply is turned into adapter records, each with a cache of devices keyed by
 * object path; signal subscriptions then keep that cache and the adapter's flags up to date.
 * Requests go out asynchronously and their callbacks get raw pointers, so freeing an adapter
 * cancels its pending calls, and those callbacks check for cancellation before they touch the
 * adapter or device. Discovery runs as a small state machine moved by start and stop requests,
 * their replies and the controller's "Discovering" property.
 */
#include "adapter.h"

#include "advertisement.h"
#include "application.h"
#include "device.h"
#include "gattcall.h"
#include "logger.h"
#include "utility.h"

#include <cstring>
#include <initializer_list>

namespace {

const char kTag[] = "Adapter";
const char kBluez[] = "org.bluez";
const char kAdapterIface[] = "org.bluez.Adapter1";
const char kDeviceIface[] = "org.bluez.Device1";
const char kPropsIface[] = "org.freedesktop.DBus.Properties";
const char kObjectManager[] = "org.freedesktop.DBus.ObjectManager";

// Indexed directly by DiscoveryState in vble_adapter_get_discovery_state_name(), so the order here
// has to follow the enum's values.
const char* const kStateNames[] = {"stopped", "started", "starting", "stopping"};

// True for a path strictly below the parent. The slash test keeps similar names apart: with parent
// /org/bluez/hci1, the path /org/bluez/hci10/dev_X matches the first 15 characters but has '0'
// where '/' is needed. Reading path[n] stays in bounds, because equal prefixes mean the path has
// at least n characters before its terminator.
bool underPath(const char* path, const char* parent)
{
    const size_t n = strlen(parent);
    return strncmp(path, parent, n) == 0 && path[n] == '/';
}

// Guards the unpacking calls: a signal body can have any signature, and the g_variant_get family
// requires the format to match the value. A mismatch is logged and the caller skips the value.
bool typed(GVariant* v, const char* type, const char* what)
{
    if (g_variant_is_of_type(v, G_VARIANT_TYPE(type)))
        return true;
    log_warn(kTag, "dropped %s of type %s", what, g_variant_get_type_string(v));
    return false;
}

void setDiscoveryState(vble_adapter* adapter, DiscoveryState state, const GError* error)
{
    // The state is stored before the callback runs, so a callback that reads it, or asks for a
    // start or stop, acts on the new state. The error is lent for the duration of the call; the
    // reply handlers free it afterwards.
    adapter->discovery_state = state;
    if (adapter->discovery_state_callback)
        adapter->discovery_state_callback(adapter, state, error);
}

void freeDevice(gpointer p) { vble_device_free(static_cast<vble_device*>(p)); }

// Tells the holder first, then frees the record with its cache entry.
void dropDevice(vble_adapter* adapter, const char* path)
{
    vble_device* device = static_cast<vble_device*>(g_hash_table_lookup(adapter->devices_cache, path));
    // A path that isn't cached is ignored. onInterfacesRemoved() relies on this, as it also hears
    // of devices that belong to other controllers.
    if (!device)
        return;
    // The callback has to come before the removal, since removing the entry runs freeDevice() and
    // the pointer is dead from then on.
    if (adapter->device_removed_callback)
        adapter->device_removed_callback(adapter, device);
    g_hash_table_remove(adapter->devices_cache, path);
}

void applyAll(vble_device* device, GVariant* props)
{
    GVariantIter iter;
    const gchar* name = nullptr;
    GVariant* value = nullptr;
    g_variant_iter_init(&iter, props);
    // g_variant_iter_loop() releases the previous value on each round, and "&s" borrows the name
    // from the dictionary. Leaving such a loop early with break would leak the current value;
    // continue is fine.
    while (g_variant_iter_loop(&iter, "{&sv}", &name, &value))
        vble_internal_device_update_property(device, name, value);
}

// A NULL text counts as no match, so a device without a name can still be matched by its address
// in report().
gboolean startsWith(const char* text, const char* prefix)
{
    return text && g_str_has_prefix(text, prefix);
}

// Passes a device to the discovery callback if it gets through the local filter: it must be
// disconnected, strong enough, match the pattern and offer a wanted service. Callers check that
// discovery is STARTED; this function doesn't.
void report(vble_adapter* adapter, vble_device* device)
{
    if (vble_device_get_connection_state(device) != DISCONNECTED)
        return;
    // The threshold itself passes: with -80 set, a device at -80 is reported and one at -81 is
    // not. Until a filter is set the threshold is -255.
    if (vble_device_get_rssi(device) < adapter->rssi_threshold)
        return;
    // The pattern is a prefix, compared with case, and either the name or the address may satisfy
    // it.
    if (adapter->pattern_filter && !startsWith(vble_device_get_name(device), adapter->pattern_filter)
        && !startsWith(vble_device_get_address(device), adapter->pattern_filter))
        return;
    // One matching UUID is enough. A missing or empty list lets every device through.
    if (adapter->services_filter && adapter->services_filter->len > 0) {
        bool found = false;
        for (guint i = 0; i < adapter->services_filter->len && !found; ++i)
            found = vble_device_has_service(device, static_cast<const char*>(g_ptr_array_index(adapter->services_filter, i)));
        if (!found)
            return;
    }
    if (adapter->discovery_cb)
        adapter->discovery_cb(adapter, device);
}

// Fills a device record that onDeviceChanged() created for an unknown path. On failure the record
// stays cached without these properties, and later signals can still fill it.
void onGetAll(GObject* source, GAsyncResult* res, gpointer user_data)
{
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, &error);
    // This check has to precede any use of user_data: a cancelled call may be reporting after its
    // device was freed.
    if (vblegatt::droppedAsCancelled(&error))
        return;
    if (!reply) {
        log_debug(kTag, "failed to call '%s' (error %d: %s)", "GetAll", error->code, error->message);
        g_clear_error(&error);
        return;
    }
    GVariant* props = g_variant_get_child_value(reply, 0);
    applyAll(static_cast<vble_device*>(user_data), props);
    g_variant_unref(props);
    g_variant_unref(reply);
}

// Handles property changes for device objects of all controllers, as the subscription names no
// path. A known device is updated in place, and then the discovery and central callbacks are told
// if the change concerns them.
void onDeviceChanged(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar*,
                     GVariant* parameters, gpointer user_data)
{
    vble_adapter* adapter = static_cast<vble_adapter*>(user_data);
    if (!typed(parameters, "(sa{sv}as)", "device PropertiesChanged"))
        return;
    // Another controller's devices are not this one's.
    if (!underPath(path, adapter->path))
        return;
    vble_device* device = static_cast<vble_device*>(g_hash_table_lookup(adapter->devices_cache, path));
    // First sign of a device that no InterfacesAdded or initial listing gave us. The signal holds
    // just the properties that changed, so the full set is fetched with GetAll instead. Neither
    // callback runs for this signal; the next one finds the record cached.
    if (!device) {
        device = vble_device_create(path, adapter);
        g_hash_table_insert(adapter->devices_cache, g_strdup(path), device);
        // The call uses the device's own cancellable, not the adapter's, because the callback's
        // user_data is the device and a device can go away long before its adapter.
        g_dbus_connection_call(adapter->connection, kBluez, path, kPropsIface, "GetAll",
                               g_variant_new("(s)", kDeviceIface), G_VARIANT_TYPE("(a{sv})"), G_DBUS_CALL_FLAGS_NONE,
                               -1, device->cancellable, onGetAll, device);
        return;
    }
    // Taken before the loop, because the updates below may change the connection state and the
    // central callback should run just for a real transition.
    const ConnectionState before = vble_device_get_connection_state(device);
    bool advertised = false;
    GVariant* changed = g_variant_get_child_value(parameters, 1);
    GVariantIter iter;
    const gchar* name = nullptr;
    GVariant* value = nullptr;
    g_variant_iter_init(&iter, changed);
    while (g_variant_iter_loop(&iter, "{&sv}", &name, &value)) {
        vble_internal_device_update_property(device, name, value);
        // These three properties count as a sign of a fresh advertisement. A change of name alone,
        // for instance, updates the record but doesn't report the device again.
        if (g_str_equal(name, "RSSI") || g_str_equal(name, "ManufacturerData") || g_str_equal(name, "ServiceData"))
            advertised = true;
    }
    g_variant_unref(changed);
    // Runs after the whole dictionary has been applied, so the filters and the callback see all
    // new values together, whatever their order in the signal.
    if (advertised && adapter->discovery_state == STARTED)
        report(adapter, device);
    if (vble_device_is_central(device) && vble_device_get_connection_state(device) != before
        && adapter->central_state_callback)
        adapter->central_state_callback(adapter, device);
}

void onAdapterChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                      GVariant* parameters, gpointer user_data)
{
    vble_adapter* adapter = static_cast<vble_adapter*>(user_data);
    if (!typed(parameters, "(sa{sv}as)", "adapter PropertiesChanged"))
        return;
    GVariant* changed = g_variant_get_child_value(parameters, 1);
    GVariantIter iter;
    const gchar* name = nullptr;
    GVariant* value = nullptr;
    g_variant_iter_init(&iter, changed);
    while (g_variant_iter_loop(&iter, "{&sv}", &name, &value)) {
        const bool isBool = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN);
        // The flag is updated from this signal, not by the power on and off requests, so the
        // callback also hears of changes made by other programs.
        if (g_str_equal(name, "Powered")) {
            if (!typed(value, "b", "Powered"))
                continue;
            adapter->powered = g_variant_get_boolean(value);
            if (adapter->powered_state_callback)
                adapter->powered_state_callback(adapter, adapter->powered);
        } else if (g_str_equal(name, "Discovering")) {
            if (!typed(value, "b", "Discovering"))
                continue;
            // Kept separately from discovery_state: this is what the controller says, while
            // discovery_state follows our own requests. onStopDiscovery() compares the two to
            // decide what a failed stop means.
            adapter->discovering = g_variant_get_boolean(value);
            // After a failed StopDiscovery the state follows the controller,
            // so the radio can scan again.
            if (adapter->stop_failed && adapter->discovery_state == STOPPING) {
                adapter->stop_failed = FALSE;
                setDiscoveryState(adapter, adapter->discovering ? STARTED : STOPPED, nullptr);
            }
        } else if (g_str_equal(name, "Discoverable") && isBool) {
            adapter->discoverable = g_variant_get_boolean(value);
        }
    }
    g_variant_unref(changed);
}

// Replaces any cached record for the path with a new one built from the signal's properties. The
// order matters: the new record is filled first, the old one is announced as removed and freed,
// and then the new one goes into the cache and may be reported.
void onInterfacesAdded(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                       GVariant* parameters, gpointer user_data)
{
    vble_adapter* adapter = static_cast<vble_adapter*>(user_data);
    if (!typed(parameters, "(oa{sa{sv}})", "InterfacesAdded"))
        return;
    const gchar* path = nullptr;
    GVariant* ifaces = nullptr;
    // "&o" borrows the path from the parameters, while "@" hands over a new reference to the
    // interface dictionary, which is why just the latter is released at the end.
    g_variant_get(parameters, "(&o@a{sa{sv}})", &path, &ifaces);
    // NULL when the object has no device interface, as with GATT services and characteristics,
    // which BlueZ announces through the same signal.
    GVariant* props = g_variant_lookup_value(ifaces, kDeviceIface, G_VARIANT_TYPE("a{sv}"));
    if (props && underPath(path, adapter->path)) {
        vble_device* device = vble_device_create(path, adapter);
        applyAll(device, props);
        dropDevice(adapter, path); // an earlier record of the same path
        g_hash_table_insert(adapter->devices_cache, g_strdup(path), device);
        if (adapter->discovery_state == STARTED && vble_device_get_connection_state(device) == DISCONNECTED)
            report(adapter, device);
        // A device that shows up already connected, with an RSSI of -255 and no UUIDs, wasn't
        // found by scanning, so it is taken for a remote central that connected to us. The flag
        // set here also lets onDeviceChanged() pass on its later connection changes.
        if (vble_device_get_connection_state(device) == CONNECTED && vble_device_get_rssi(device) == -255
            && vble_device_get_uuids(device) == nullptr) {
            vble_device_set_is_central(device, TRUE);
            if (adapter->central_state_callback)
                adapter->central_state_callback(adapter, device);
        }
    }
    if (props)
        g_variant_unref(props);
    g_variant_unref(ifaces);
}

void onInterfacesRemoved(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                         GVariant* parameters, gpointer user_data)
{
    vble_adapter* adapter = static_cast<vble_adapter*>(user_data);
    if (!typed(parameters, "(oas)", "InterfacesRemoved"))
        return;
    const gchar* path = nullptr;
    GVariantIter* ifaces = nullptr;
    g_variant_get(parameters, "(&oas)", &path, &ifaces);
    const gchar* iface = nullptr;
    while (g_variant_iter_loop(ifaces, "&s", &iface)) {
        // An object can lose several interfaces in one signal; the record goes just when the
        // device interface is among them.
        if (!g_str_equal(iface, kDeviceIface))
            continue;
        log_debug(kTag, "VbleDevice %s removed", path);
        dropDevice(adapter, path);
    }
    g_variant_iter_free(ifaces);
}

// Loads the starting values from the GetManagedObjects reply. It runs no callbacks, since nobody
// has had a chance to set one yet, and properties of an unexpected type are skipped.
void readAdapterProperties(vble_adapter* adapter, GVariant* props)
{
    GVariantIter iter;
    const gchar* name = nullptr;
    GVariant* value = nullptr;
    g_variant_iter_init(&iter, props);
    while (g_variant_iter_loop(&iter, "{&sv}", &name, &value)) {
        const bool isBool = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN);
        if (g_str_equal(name, "Address") && g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
            g_free(adapter->address);
            adapter->address = g_variant_dup_string(value, nullptr);
        } else if (g_str_equal(name, "Powered") && isBool) {
            adapter->powered = g_variant_get_boolean(value);
        } else if (g_str_equal(name, "Discovering") && isBool) {
            adapter->discovering = g_variant_get_boolean(value);
        } else if (g_str_equal(name, "Discoverable") && isBool) {
            adapter->discoverable = g_variant_get_boolean(value);
        }
    }
}

// Builds a record and subscribes it to signals straight away, so even records that keepOne()
// discards must go through vble_adapter_free(). The connection is stored without taking a
// reference and has to outlive the adapter.
vble_adapter* createAdapter(GDBusConnection* connection, const char* path)
{
    vble_adapter* adapter = g_new0(vble_adapter, 1);
    adapter->path = g_strdup(path);
    adapter->connection = connection;
    adapter->rssi_threshold = -255;
    adapter->discovery_state = STOPPED;
    // The table owns both its keys and its devices: removing an entry frees the copied path and
    // the vble_device. Callers therefore insert a g_strdup() of the path.
    adapter->devices_cache = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, freeDevice);
    adapter->cancellable = g_cancellable_new();
    // The device path isn't known in advance, so this subscription gives no path and selects by
    // the interface name in the first argument. onDeviceChanged() sorts out other controllers'
    // devices with underPath(). The adapter subscription below can name its exact path.
    adapter->device_prop_changed = g_dbus_connection_signal_subscribe(
        connection, kBluez, kPropsIface, "PropertiesChanged", nullptr, kDeviceIface, G_DBUS_SIGNAL_FLAGS_NONE,
        onDeviceChanged, adapter, nullptr);
    adapter->adapter_prop_changed = g_dbus_connection_signal_subscribe(
        connection, kBluez, kPropsIface, "PropertiesChanged", path, kAdapterIface, G_DBUS_SIGNAL_FLAGS_NONE,
        onAdapterChanged, adapter, nullptr);
    adapter->device_added = g_dbus_connection_signal_subscribe(connection, kBluez, kObjectManager, "InterfacesAdded",
                                                               nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                               onInterfacesAdded, adapter, nullptr);
    adapter->device_removed = g_dbus_connection_signal_subscribe(
        connection, kBluez, kObjectManager, "InterfacesRemoved", nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        onInterfacesRemoved, adapter, nullptr);
    return adapter;
}

// Replies of the adapter's own methods: logged, nothing else.
void onAdapterMethod(GObject* source, GAsyncResult* res, gpointer)
{
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, &error);
    if (reply)
        g_variant_unref(reply);
    if (error && !vblegatt::droppedAsCancelled(&error)) {
        log_debug(kTag, "failed to call adapter method (error %d: %s)", error->code, error->message);
        g_clear_error(&error);
    }
}

void onSetProperty(GObject* source, GAsyncResult* res, gpointer)
{
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, &error);
    if (reply)
        g_variant_unref(reply);
    if (error && !vblegatt::droppedAsCancelled(&error)) {
        log_debug(kTag, "failed to set adapter property (error %d: %s)", error->code, error->message);
        g_clear_error(&error);
    }
}

// Ends the STARTING state. If a stop was requested meanwhile, the sequence is STARTING, STARTED,
// STOPPING and finally STOPPED once the stop succeeds.
void onStartDiscovery(GObject* source, GAsyncResult* res, gpointer user_data)
{
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, &error);
    if (reply)
        g_variant_unref(reply);
    if (vblegatt::droppedAsCancelled(&error))
        return;
    vble_adapter* adapter = static_cast<vble_adapter*>(user_data);
    log_debug(kTag, "call vble_internal_start_discovery_cb()");
    // Read and cleared before the state callback runs, so the request is used once. After a failed
    // start it is simply dropped, as there is no discovery to stop.
    const bool stopAsked = adapter->stop_pending;
    adapter->stop_pending = FALSE;
    if (!error) {
        // STARTED has to be set before the deferred stop, because vble_adapter_stop_discovery()
        // ignores requests in STOPPED and merely notes them in STARTING. If the callback has
        // already asked for a stop itself, the call below finds STOPPING and does nothing.
        setDiscoveryState(adapter, STARTED, nullptr);
        if (stopAsked)
            vble_adapter_stop_discovery(adapter);
        return;
    }
    log_debug(kTag, "failed to call '%s' (error %d: %s)", "StartDiscovery", error->code, error->message);
    setDiscoveryState(adapter, STOPPED, error);
    g_clear_error(&error);
}

void onStopDiscovery(GObject* source, GAsyncResult* res, gpointer user_data)
{
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, &error);
    if (reply)
        g_variant_unref(reply);
    if (vblegatt::droppedAsCancelled(&error))
        return;
    vble_adapter* adapter = static_cast<vble_adapter*>(user_data);
    if (!error) {
        adapter->stop_failed = FALSE;
        setDiscoveryState(adapter, STOPPED, nullptr);
        return;
    }
    log_debug(kTag, "failed to call '%s' (error %d: %s)", "StopDiscovery", error->code, error->message);
    // Uses the last "Discovering" value received from the controller. If it is false there is
    // nothing left to stop, and STOPPED is reported together with the error.
    if (!adapter->discovering) {
        // A stop usually fails because discovery has already ended: no
        // change of "Discovering" will come to end "stopping".
        adapter->stop_failed = FALSE;
        setDiscoveryState(adapter, STOPPED, error);
        g_clear_error(&error);
        return;
    }
    // Stays "stopping" until the controller's "Discovering" says where it
    // is; a new stop request may try again meanwhile.
    adapter->stop_failed = TRUE;
    // Called directly rather than through setDiscoveryState(), since the state remains as it was
    // and just the error is news.
    if (adapter->discovery_state_callback)
        adapter->discovery_state_callback(adapter, adapter->discovery_state, error);
    g_clear_error(&error);
}

// Calls a method on the adapter object. Floating params are consumed by the call, NULL means no
// arguments, and -1 selects the default D-Bus timeout. Using the adapter's cancellable ties the
// request to the adapter's lifetime, as cb receives the raw adapter pointer.
void callAdapter(vble_adapter* adapter, const char* method, GVariant* params, GAsyncReadyCallback cb)
{
    g_dbus_connection_call(adapter->connection, kBluez, adapter->path, kAdapterIface, method, params, nullptr,
                           G_DBUS_CALL_FLAGS_NONE, -1, adapter->cancellable, cb, adapter);
}

// Sends the request and returns at once. adapter->powered keeps its old value until BlueZ signals
// the change, and a refusal is just logged by onSetProperty().
void setPowered(vble_adapter* adapter, gboolean on)
{
    g_assert(adapter != NULL);
    g_dbus_connection_call(adapter->connection, kBluez, adapter->path, kPropsIface, "Set",
                           g_variant_new("(ssv)", kAdapterIface, "Powered", g_variant_new_boolean(on)), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, -1, adapter->cancellable, onSetProperty, adapter);
}

// Drops both parts of the local filter and leaves them NULL, which report() reads as no
// restriction. The array was created with g_free as its element function, so the UUID strings go
// with it. The RSSI threshold is left alone.
void freeFilter(vble_adapter* adapter)
{
    if (adapter->services_filter) {
        g_ptr_array_free(adapter->services_filter, TRUE);
        adapter->services_filter = nullptr;
    }
    g_free(adapter->pattern_filter);
    adapter->pattern_filter = nullptr;
}

// Reply signature of GetManagedObjects: object path to interface name to property name to value.
// GDBus checks replies against it, so a reply of another shape comes back as an error rather than
// reaching the parser.
const GVariantType* managedObjectsType()
{
    return G_VARIANT_TYPE("(a{oa{sa{sv}}})");
}

// The adapter records of a GetManagedObjects reply (none for NULL), each with
// its known devices cached. Takes the reply.
GPtrArray* adaptersOf(GDBusConnection* dbusConnection, GVariant* reply)
{
    // Created without a free function: the array doesn't own its adapters, and whoever receives it
    // must free each one as well as the array.
    GPtrArray* adapters = g_ptr_array_new();
    if (!reply) {
        log_error(kTag, "Unable to get result for GetManagedObjects");
        log_debug(kTag, "found %d adapter%s", 0, "");
        return adapters;
    }
    GVariant* objects = g_variant_get_child_value(reply, 0);
    // The whole reply first: controllers, then the devices under them, in
    // whatever order BlueZ listed them.
    for (int pass = 0; pass < 2; ++pass) {
        GVariantIter iter;
        const gchar* path = nullptr;
        GVariant* ifaces = nullptr;
        g_variant_iter_init(&iter, objects);
        while (g_variant_iter_loop(&iter, "{&o@a{sa{sv}}}", &path, &ifaces)) {
            GVariant* props = g_variant_lookup_value(ifaces, pass == 0 ? kAdapterIface : kDeviceIface,
                                                     G_VARIANT_TYPE("a{sv}"));
            if (!props)
                continue;
            if (pass == 0) {
                vble_adapter* adapter = createAdapter(dbusConnection, path);
                readAdapterProperties(adapter, props);
                g_ptr_array_add(adapters, adapter);
            } else {
                vble_adapter* owner = nullptr;
                for (guint i = 0; i < adapters->len && !owner; ++i) {
                    vble_adapter* a = static_cast<vble_adapter*>(g_ptr_array_index(adapters, i));
                    // Finds the controller by path prefix: /org/bluez/hci0/dev_X goes to the
                    // record for /org/bluez/hci0. Services and characteristics lie below that
                    // prefix too, but they lack the device interface and were skipped above.
                    if (underPath(path, a->path))
                        owner = a;
                }
                if (!owner) {
                    log_debug(kTag, "skipping device %s: no controller", path);
                } else {
                    vble_device* device = vble_device_create(path, owner);
                    g_hash_table_insert(owner->devices_cache, g_strdup(path), device);
                    applyAll(device, props);
                    log_debug(kTag, "found device %s '%s'", path,
                              vble_device_get_name(device) ? vble_device_get_name(device) : "");
                }
            }
            g_variant_unref(props);
        }
    }
    g_variant_unref(objects);
    g_variant_unref(reply);
    log_debug(kTag, "found %d adapter%s", adapters->len, adapters->len > 1 ? "s" : "");
    return adapters;
}

// The first record of `all` named `name` (any without one); frees the others
// and the array.
vble_adapter* keepOne(GPtrArray* all, const char* name)
{
    // With records hci0 and hci1 and the name "hci1", the first is freed and the second kept. An
    // empty array, or a name that isn't there, gives NULL. The freed records also lose their
    // signal subscriptions.
    vble_adapter* kept = nullptr;
    for (guint i = 0; i < all->len; ++i) {
        vble_adapter* a = static_cast<vble_adapter*>(g_ptr_array_index(all, i));
        if (!kept && (!name || g_str_equal(vble_adapter_get_name(a), name)))
            kept = a;
        else
            vble_adapter_free(a);
    }
    // Releases just the array and its pointers, as it has no element free function; the kept
    // adapter now belongs to the caller.
    g_ptr_array_free(all, TRUE);
    return kept;
}

// Carries one asynchronous lookup from vble_adapter_get_default_async() to onManagedObjects(),
// which frees it.
struct AdapterLookup
{
    GCancellable* cancellable; // owned reference, may be NULL
    AdapterFoundCallback done;
    gpointer user_data;
};

void onManagedObjects(GObject* source, GAsyncResult* result, gpointer data)
{
    AdapterLookup* lookup = static_cast<AdapterLookup*>(data);
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    // The cancellable is also checked directly, because it may be cancelled after the reply has
    // arrived but before this callback runs. In either case done isn't called, so the caller may
    // drop its user_data once it has cancelled.
    const bool dropped = vblegatt::droppedAsCancelled(&error)
                         || (lookup->cancellable && g_cancellable_is_cancelled(lookup->cancellable));
    g_clear_error(&error);
    if (dropped) {
        if (reply)
            g_variant_unref(reply);
    } else {
        // Any other failure leaves reply NULL, which adaptersOf() turns into an empty array and
        // keepOne() into NULL. The callback thus runs with NULL for both a failed call and a
        // system without controllers; otherwise it becomes the owner of the adapter.
        lookup->done(keepOne(adaptersOf(G_DBUS_CONNECTION(source), reply), nullptr), lookup->user_data);
    }
    if (lookup->cancellable)
        g_object_unref(lookup->cancellable);
    g_free(lookup);
}

} // namespace

// Blocks the calling thread until BlueZ answers or the timeout passes. A failure gives an empty
// array rather than NULL, with the error details discarded. The caller owns the array and each
// adapter in it.
GPtrArray* vble_adapter_find_all(GDBusConnection* dbusConnection)
{
    g_assert(dbusConnection != NULL);
    log_debug(kTag, "finding adapters");
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(dbusConnection, kBluez, "/", kObjectManager, "GetManagedObjects",
                                                  nullptr, managedObjectsType(), G_DBUS_CALL_FLAGS_NONE,
                                                  kVbleBlockingCallTimeoutMs, nullptr, &error);
    g_clear_error(&error);
    return adaptersOf(dbusConnection, reply);
}

// Same result as vble_adapter_get_default() without blocking; done is called later from the main
// context. A cancelled lookup ends without calling it.
void vble_adapter_get_default_async(GDBusConnection* dbusConnection, gint timeout_ms, GCancellable* cancellable,
                                    AdapterFoundCallback done, gpointer user_data)
{
    g_assert(dbusConnection != NULL);
    g_assert(done != NULL);
    log_debug(kTag, "finding adapters");
    AdapterLookup* lookup = g_new0(AdapterLookup, 1);
    // The lookup holds its own reference, as the caller may release the cancellable before the
    // reply comes.
    lookup->cancellable = cancellable ? G_CANCELLABLE(g_object_ref(cancellable)) : nullptr;
    lookup->done = done;
    lookup->user_data = user_data;
    g_dbus_connection_call(dbusConnection, kBluez, "/", kObjectManager, "GetManagedObjects", nullptr,
                           managedObjectsType(), G_DBUS_CALL_FLAGS_NONE, timeout_ms, cancellable, onManagedObjects,
                           lookup);
}

// Default means the first controller in BlueZ's listing, powered or not. Returns NULL if there is
// none; the caller frees the result with vble_adapter_free().
vble_adapter* vble_adapter_get_default(GDBusConnection* dbusConnection)
{
    g_assert(dbusConnection != NULL);
    return keepOne(vble_adapter_find_all(dbusConnection), nullptr);
}

// The name is the last part of the object path, such as "hci0", not the controller's friendly name
// or address. Returns NULL if no controller matches.
vble_adapter* vble_adapter_get(GDBusConnection* dbusConnection, const char* name)
{
    g_assert(dbusConnection != NULL);
    g_assert(name != NULL && strlen(name) > 0);
    return keepOne(vble_adapter_find_all(dbusConnection), name);
}

void vble_adapter_free(vble_adapter* adapter)
{
    g_assert(adapter != NULL);
    // Cancelling comes first. Replies still under way are delivered after this function has freed
    // the memory, and the cancelled error is what tells their callbacks to leave user_data alone.
    g_cancellable_cancel(adapter->cancellable);
    g_object_unref(adapter->cancellable);
    // The signal handlers hold a raw adapter pointer, so they are disconnected before anything
    // they use is freed.
    for (guint* id : {&adapter->device_prop_changed, &adapter->adapter_prop_changed, &adapter->device_added,
                      &adapter->device_removed}) {
        if (*id != 0)
            g_dbus_connection_signal_unsubscribe(adapter->connection, *id);
        *id = 0;
    }
    freeFilter(adapter);
    // Holders of devices are told while the adapter and all its devices still exist; destroying
    // the cache below frees every device at once. The list is a copy of the pointers and doesn't
    // own them.
    if (adapter->device_removed_callback) {
        GList* devices = g_hash_table_get_values(adapter->devices_cache);
        for (GList* it = devices; it; it = it->next)
            adapter->device_removed_callback(adapter, static_cast<vble_device*>(it->data));
        g_list_free(devices);
    }
    g_hash_table_destroy(adapter->devices_cache);
    g_free(adapter->path);
    g_free(adapter->address);
    g_free(adapter);
}

const char* vble_adapter_get_path(const vble_adapter* adapter)
{
    g_assert(adapter != NULL);
    return adapter->path;
}

const char* vble_adapter_get_name(const vble_adapter* adapter)
{
    g_assert(adapter != NULL);
    // For /org/bluez/hci0 this gives "hci0". The result points into the adapter's path, so it must
    // not be freed and lasts as long as the adapter.
    const char* slash = strrchr(adapter->path, '/');
    return slash ? slash + 1 : adapter->path;
}

// NULL if the initial listing had no usable "Address" property. The string belongs to the adapter.
const char* vble_adapter_get_address(const vble_adapter* adapter)
{
    g_assert(adapter != NULL);
    return adapter->address;
}

gboolean vble_adapter_get_powered_state(const vble_adapter* adapter)
{
    g_assert(adapter != NULL);
    return adapter->powered;
}

gboolean vble_adapter_is_discoverable(const vble_adapter* adapter)
{
    g_assert(adapter != NULL);
    return adapter->discoverable;
}

// Reports the state of this adapter's own requests. It can be STOPPED while the controller is
// scanning for another program.
DiscoveryState vble_adapter_get_discovery_state(const vble_adapter* adapter)
{
    g_assert(adapter != NULL);
    return adapter->discovery_state;
}

const char* vble_adapter_get_discovery_state_name(const vble_adapter* adapter)
{
    g_assert(adapter != NULL);
    return kStateNames[adapter->discovery_state];
}

GDBusConnection* vble_adapter_get_dbus_connection(const vble_adapter* adapter)
{
    g_assert(adapter != NULL);
    return adapter->connection;
}

// The caller frees the list with g_list_free() but not the devices, which stay owned by the cache
// and become invalid when they are removed. The order is that of the hash table, so it means
// nothing.
GList* vble_adapter_get_devices(const vble_adapter* adapter)
{
    g_assert(adapter != NULL);
    return g_hash_table_get_values(adapter->devices_cache);
}

// Builds a new list with the same ownership as vble_adapter_get_devices(); NULL is the empty list.
GList* vble_adapter_get_connected_devices(const vble_adapter* adapter)
{
    g_assert(adapter != NULL);
    GList* out = nullptr;
    GHashTableIter it;
    gpointer value = nullptr;
    g_hash_table_iter_init(&it, adapter->devices_cache);
    while (g_hash_table_iter_next(&it, nullptr, &value)) {
        if (vble_device_get_connection_state(static_cast<vble_device*>(value)) == CONNECTED)
            out = g_list_prepend(out, value);
    }
    return out;
}

vble_device* vble_adapter_get_device_by_path(const vble_adapter* adapter, const char* path)
{
    g_assert(adapter != NULL);
    g_assert(path != NULL);
    return static_cast<vble_device*>(g_hash_table_lookup(adapter->devices_cache, path));
}

// Rebuilds the object path BlueZ uses and looks it up. Under /org/bluez/hci0, the address
// AA:BB:CC:DD:EE:FF becomes /org/bluez/hci0/dev_AA_BB_CC_DD_EE_FF. Keys are compared exactly, so
// the letter case must match too. NULL means the device isn't cached.
vble_device* vble_adapter_get_device_by_address(const vble_adapter* adapter, const char* address)
{
    g_assert(adapter != NULL);
    g_assert(address != NULL);
    g_assert(strlen(address) == MAC_ADDRESS_LENGTH);
    char* underscored = replace_char(g_strdup(address), ':', '_');
    char* path = g_strdup_printf("%s/dev_%s", adapter->path, underscored);
    vble_device* device = vble_adapter_get_device_by_path(adapter, path);
    g_free(path);
    g_free(underscored);
    return device;
}

// Generates the setters for callbacks that can be replaced but not cleared: NULL fails the
// assertion.
#define VBLE_ADAPTER_CB_SETTER(fn, type, field)   \
    void fn(vble_adapter* adapter, type callback) \
    {                                             \
        g_assert(adapter != NULL);                \
        g_assert(callback != NULL);               \
        adapter->field = callback;                \
    }

VBLE_ADAPTER_CB_SETTER(vble_adapter_set_discovery_cb, AdapterDiscoveryResultCallback, discovery_cb)
VBLE_ADAPTER_CB_SETTER(vble_adapter_set_discovery_state_cb, AdapterDiscoveryStateChangeCallback, discovery_state_callback)
VBLE_ADAPTER_CB_SETTER(vble_adapter_set_powered_state_cb, AdapterPoweredStateChangeCallback, powered_state_callback)
VBLE_ADAPTER_CB_SETTER(vble_adapter_set_device_removed_cb, AdapterDeviceRemovedCallback, device_removed_callback)

void vble_adapter_set_remote_central_cb(vble_adapter* adapter, RemoteCentralConnectionStateCallback callback)
{
    // Unlike the generated setters, this one accepts NULL, which turns the notification off; the
    // places that call it test the pointer first.
    g_assert(adapter != NULL);
    adapter->central_state_callback = callback;
}

void vble_adapter_power_on(vble_adapter* adapter) { setPowered(adapter, TRUE); }

void vble_adapter_power_off(vble_adapter* adapter) { setPowered(adapter, FALSE); }

// Sets the filter twice over: locally, where report() applies it to each device, and in BlueZ
// through SetDiscoveryFilter. The local part takes effect at once and stays even if BlueZ refuses,
// since onAdapterMethod() just logs the failure. A NULL UUID list or pattern removes that
// restriction.
void vble_adapter_set_discovery_filter(vble_adapter* adapter, gint16 rssi_threshold, GPtrArray* service_uuids,
                                       const char* pattern)
{
    g_assert(adapter != NULL);
    g_assert(rssi_threshold >= -127);
    g_assert(rssi_threshold <= 20);
    // All UUIDs are checked before the old filter is released, as the loops below copy and send
    // them without further tests.
    if (service_uuids) {
        for (guint i = 0; i < service_uuids->len; ++i)
            g_assert(is_valid_uuid(static_cast<const char*>(g_ptr_array_index(service_uuids, i))));
    }
    freeFilter(adapter);
    adapter->rssi_threshold = rssi_threshold;
    // The strings are copied, so the caller keeps ownership of its array and may free it after the
    // call.
    adapter->services_filter = g_ptr_array_new_with_free_func(g_free);
    if (service_uuids) {
        for (guint i = 0; i < service_uuids->len; ++i)
            g_ptr_array_add(adapter->services_filter, g_strdup(static_cast<const char*>(g_ptr_array_index(service_uuids, i))));
    }
    adapter->pattern_filter = pattern ? g_strdup(pattern) : nullptr;

    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&b, "{sv}", "Transport", g_variant_new_string("auto"));
    g_variant_builder_add(&b, "{sv}", "RSSI", g_variant_new_int16(rssi_threshold));
    // Asks BlueZ to signal advertising data again even when it hasn't changed. onDeviceChanged()
    // reports devices on such signals, so without this a steady advertiser would be heard of less
    // often.
    g_variant_builder_add(&b, "{sv}", "DuplicateData", g_variant_new_boolean(TRUE));
    if (pattern)
        g_variant_builder_add(&b, "{sv}", "Pattern", g_variant_new_string(pattern));
    // Left out when the list is empty, so that BlueZ gets no service restriction at all.
    if (adapter->services_filter->len > 0) {
        GVariantBuilder u;
        g_variant_builder_init(&u, G_VARIANT_TYPE("as"));
        for (guint i = 0; i < adapter->services_filter->len; ++i)
            g_variant_builder_add(&u, "s", static_cast<const char*>(g_ptr_array_index(adapter->services_filter, i)));
        g_variant_builder_add(&b, "{sv}", "UUIDs", g_variant_builder_end(&u));
    }
    callAdapter(adapter, "SetDiscoveryFilter", g_variant_new("(@a{sv})", g_variant_builder_end(&b)), onAdapterMethod);
}

// Sends a request just from STOPPED. During STARTING it withdraws a waiting stop, and in STARTED
// or STOPPING it does nothing, so a caller that wants to restart has to wait for STOPPED.
void vble_adapter_start_discovery(vble_adapter* adapter)
{
    g_assert(adapter != NULL);
    log_debug(kTag, "start discovery, %s, %s, %s, %s", kBluez, adapter->path, kAdapterIface, "StartDiscovery");
    if (adapter->discovery_state == STARTING)
        adapter->stop_pending = FALSE; // the later request wins
    if (adapter->discovery_state != STOPPED)
        return;
    // Set before the call goes out, so a second start finds STARTING and sends nothing. If the
    // callback asks for a stop at this point, it is noted in stop_pending and handled when the
    // reply arrives.
    setDiscoveryState(adapter, STARTING, nullptr);
    callAdapter(adapter, "StartDiscovery", nullptr, onStartDiscovery);
}

void vble_adapter_stop_discovery(vble_adapter* adapter)
{
    g_assert(adapter != NULL);
    if (adapter->discovery_state == STARTING) {
        // The start's reply has not come yet: BlueZ may still be starting,
        // so the stop goes out once it has.
        adapter->stop_pending = TRUE;
        return;
    }
    // A stop that failed leaves the state at STOPPING with stop_failed set, and this is the one
    // case where a stop is sent from that state. While a stop is still unanswered the flag is
    // false, so repeated requests are ignored.
    const bool retry = adapter->discovery_state == STOPPING && adapter->stop_failed;
    if (adapter->discovery_state != STARTED && !retry)
        return;
    // Cleared for the new attempt, so that its reply, not a change of "Discovering" arriving
    // meanwhile, decides the state.
    adapter->stop_failed = FALSE;
    // A retry is already in STOPPING, so the callback isn't told again.
    if (!retry)
        setDiscoveryState(adapter, STOPPING, nullptr);
    callAdapter(adapter, "StopDiscovery", nullptr, onStopDiscovery);
}

// Asks BlueZ to forget the device. The cached record stays valid until InterfacesRemoved arrives
// and dropDevice() announces and frees it; if the call fails, it stays.
void vble_adapter_remove_device(vble_adapter* adapter, vble_device* device)
{
    g_assert(adapter != NULL);
    g_assert(device != NULL);
    log_debug(kTag, "removing %s (%s)", vble_device_get_name(device) ? vble_device_get_name(device) : "",
              vble_device_get_address(device) ? vble_device_get_address(device) : "");
    callAdapter(adapter, "RemoveDevice", g_variant_new("(o)", vble_device_get_path(device)), onAdapterMethod);
}

namespace {

const char kAdvertisingManager[] = "org.bluez.LEAdvertisingManager1";
const char kGattManager[] = "org.bluez.GattManager1";

// Context for a stop request, whose callback needs both objects. It owns neither of them, so the
// advertisement has to live until the reply is handled.
struct AdvertisingCall
{
    vble_adapter* adapter;
    vble_advertisement* advertisement;
};

GVariant* finishCall(GObject* source, GAsyncResult* res, GError** error)
{
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, error);
    if (reply)
        g_variant_unref(reply);
    return reply;
}

void onRegisterAdvertisement(GObject* source, GAsyncResult* res, gpointer user_data)
{
    GError* error = nullptr;
    finishCall(source, res, &error);
    if (vblegatt::droppedAsCancelled(&error))
        return;
    // Read after the cancellation check, because by then the adapter is known not to have been
    // freed with this call pending.
    vble_adapter* adapter = static_cast<vble_adapter*>(user_data);
    if (error) {
        log_debug(kTag, "failed to register advertisement (error %d: %s)", error->code, error->message);
        g_clear_error(&error);
        return;
    }
    log_debug(kTag, "started advertising (%s)", adapter->address ? adapter->address : "");
}

void onUnregisterAdvertisement(GObject* source, GAsyncResult* res, gpointer user_data)
{
    AdvertisingCall* call = static_cast<AdvertisingCall*>(user_data);
    GError* error = nullptr;
    finishCall(source, res, &error);
    // The adapter inside the context may be gone here, so just the context itself is freed.
    if (vblegatt::droppedAsCancelled(&error)) {
        g_free(call);
        return;
    }
    if (error) {
        log_debug(kTag, "failed to unregister advertisement (error %d: %s)", error->code, error->message);
        g_clear_error(&error);
    } else {
        // Done once BlueZ has confirmed, the reverse of the order in
        // vble_adapter_start_advertising(). If BlueZ refuses, the advertisement stays registered
        // locally and remains the adapter's current one.
        vble_advertisement_unregister(call->advertisement, call->adapter);
        // Another advertisement may have been started while this reply was under way. If A is
        // being stopped and B is now current, B must stay recorded.
        if (call->adapter->advertisement == call->advertisement)
            call->adapter->advertisement = nullptr;
        log_debug(kTag, "stopped advertising");
    }
    g_free(call);
}

void onRegisterApplication(GObject* source, GAsyncResult* res, gpointer)
{
    GError* error = nullptr;
    finishCall(source, res, &error);
    if (vblegatt::droppedAsCancelled(&error))
        return;
    if (error) {
        log_debug(kTag, "failed to register application (error %d: %s)", error->code, error->message);
        g_clear_error(&error);
        return;
    }
    log_debug(kTag, "successfully registered application");
}

void onUnregisterApplication(GObject* source, GAsyncResult* res, gpointer)
{
    GError* error = nullptr;
    finishCall(source, res, &error);
    if (vblegatt::droppedAsCancelled(&error))
        return;
    if (error) {
        log_debug(kTag, "failed to unregister application (error %d: %s)", error->code, error->message);
        g_clear_error(&error);
        return;
    }
    log_debug(kTag, "successfully unregistered application");
}

// Builds the arguments that both register methods take: an object path and an empty options
// dictionary. The builder needs its type spelled out, as an empty dictionary has no entries to
// infer it from. The result is floating and is consumed by the call.
GVariant* pathAndNoOptions(const char* path)
{
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
    return g_variant_new("(o@a{sv})", path, g_variant_builder_end(&options));
}

// Counterpart of callAdapter() for the manager interfaces, which sit on the same adapter object.
// The caller chooses user_data, but the adapter's cancellable still applies, so cb must check for
// cancellation before using it.
void callManager(vble_adapter* adapter, const char* iface, const char* method, GVariant* params,
                 GAsyncReadyCallback cb, gpointer user_data)
{
    g_dbus_connection_call(adapter->connection, kBluez, adapter->path, iface, method, params, nullptr,
                           G_DBUS_CALL_FLAGS_NONE, -1, adapter->cancellable, cb, user_data);
}

} // namespace

void vble_adapter_start_advertising(vble_adapter* adapter, vble_advertisement* advertisement)
{
    g_assert(adapter != NULL);
    g_assert(advertisement != NULL);
    adapter->advertisement = advertisement;
    // Comes before the D-Bus call because BlueZ reads the advertisement object at that path while
    // it handles the registration. The adapter keeps just a pointer, so the caller has to keep the
    // advertisement alive.
    vble_advertisement_register(advertisement, adapter);
    callManager(adapter, kAdvertisingManager, "RegisterAdvertisement",
                pathAndNoOptions(vble_advertisement_get_path(advertisement)), onRegisterAdvertisement, adapter);
}

void vble_adapter_stop_advertising(vble_adapter* adapter, vble_advertisement* advertisement)
{
    g_assert(adapter != NULL);
    g_assert(advertisement != NULL);
    // Freed by onUnregisterAdvertisement() on each of its paths, including cancellation.
    AdvertisingCall* call = g_new0(AdvertisingCall, 1);
    call->adapter = adapter;
    call->advertisement = advertisement;
    callManager(adapter, kAdvertisingManager, "UnregisterAdvertisement",
                g_variant_new("(o)", vble_advertisement_get_path(advertisement)), onUnregisterAdvertisement, call);
}

void vble_adapter_register_application(vble_adapter* adapter, vble_application* application)
{
    g_assert(adapter != NULL);
    g_assert(application != NULL);
    // Just the object path is sent. BlueZ then queries that object for its services, so it has to
    // be on the bus already and the main loop must be running to answer. The outcome is logged,
    // not returned.
    callManager(adapter, kGattManager, "RegisterApplication",
                pathAndNoOptions(vble_application_get_path(application)), onRegisterApplication, adapter);
}

void vble_adapter_unregister_application(vble_adapter* adapter, vble_application* application)
{
    g_assert(adapter != NULL);
    g_assert(application != NULL);
    // Withdraws the application from BlueZ alone; the local application object is neither changed
    // nor freed here.
    callManager(adapter, kGattManager, "UnregisterApplication",
                g_variant_new("(o)", vble_application_get_path(application)), onUnregisterApplication, adapter);
}
