#pragma once

#include "vbletypes.h"

// One local Bluetooth controller as BlueZ publishes it ("org.bluez.Adapter1").
typedef enum {
    STOPPED = 0,
    STARTED = 1,
    STARTING = 2,
    STOPPING = 3,
} DiscoveryState;

typedef void (*AdapterDiscoveryResultCallback)(vble_adapter* adapter, vble_device* device);
typedef void (*AdapterDiscoveryStateChangeCallback)(vble_adapter* adapter, DiscoveryState state, const GError* error);
typedef void (*AdapterPoweredStateChangeCallback)(vble_adapter* adapter, gboolean state);
typedef void (*RemoteCentralConnectionStateCallback)(vble_adapter* adapter, vble_device* device);
// Called before a device record is freed, so holders can drop their handles.
typedef void (*AdapterDeviceRemovedCallback)(vble_adapter* adapter, vble_device* device);

struct vble_adapter
{
    char* path;
    char* address;
    gboolean powered;
    gboolean discoverable;
    gboolean discovering;
    DiscoveryState discovery_state;
    gboolean stop_failed; // the last StopDiscovery failed: follow "Discovering"
    gboolean stop_pending; // a stop asked for while starting: done once started
    gint16 rssi_threshold;
    GPtrArray* services_filter;
    char* pattern_filter;
    GDBusConnection* connection; // borrowed
    guint device_prop_changed;
    guint adapter_prop_changed;
    guint device_added;
    guint device_removed;
    AdapterDiscoveryResultCallback discovery_cb;
    AdapterDiscoveryStateChangeCallback discovery_state_callback;
    AdapterPoweredStateChangeCallback powered_state_callback;
    RemoteCentralConnectionStateCallback central_state_callback;
    AdapterDeviceRemovedCallback device_removed_callback;
    GHashTable* devices_cache; // path -> vble_device*, owning
    vble_advertisement* advertisement; // not owned
    GCancellable* cancellable;
};

// One adapter record per controller BlueZ lists (one synchronous
// GetManagedObjects), each with its known devices cached. The caller frees
// the records it does not keep and the array.
GPtrArray* vble_adapter_find_all(GDBusConnection* dbusConnection);
// The first controller BlueZ lists, or NULL; the others are freed.
vble_adapter* vble_adapter_get_default(GDBusConnection* dbusConnection);
// The controller named `name` ("hci0"), or NULL; the others are freed.
vble_adapter* vble_adapter_get(GDBusConnection* dbusConnection, const char* name);

// The caller's to free; NULL when BlueZ lists no controller or gave no
// answer in time.
typedef void (*AdapterFoundCallback)(vble_adapter* adapter, gpointer user_data);
// vble_adapter_get_default without waiting: GetManagedObjects is sent at once
// (bounded by `timeout_ms`) and `done` runs with the first controller from
// GLib's default context once BlueZ answered. A cancelled `cancellable`
// drops the answer: `done` does not run, so `user_data` may be gone by then.
void vble_adapter_get_default_async(GDBusConnection* dbusConnection, gint timeout_ms, GCancellable* cancellable,
                                    AdapterFoundCallback done, gpointer user_data);
// Unsubscribes, cancels pending calls and frees the device records (the
// device-removed callback hears of each first).
void vble_adapter_free(vble_adapter* adapter);

const char* vble_adapter_get_path(const vble_adapter* adapter);
const char* vble_adapter_get_name(const vble_adapter* adapter);
const char* vble_adapter_get_address(const vble_adapter* adapter);
gboolean vble_adapter_get_powered_state(const vble_adapter* adapter);
gboolean vble_adapter_is_discoverable(const vble_adapter* adapter);
DiscoveryState vble_adapter_get_discovery_state(const vble_adapter* adapter);
const char* vble_adapter_get_discovery_state_name(const vble_adapter* adapter);
GDBusConnection* vble_adapter_get_dbus_connection(const vble_adapter* adapter);
// New lists of the cached records (free the list, not the records);
// the connected ones' list is NULL when none is connected.
GList* vble_adapter_get_devices(const vble_adapter* adapter);
GList* vble_adapter_get_connected_devices(const vble_adapter* adapter);
vble_device* vble_adapter_get_device_by_path(const vble_adapter* adapter, const char* path);
// `address` of 17 characters ("00:11:22:33:44:55").
vble_device* vble_adapter_get_device_by_address(const vble_adapter* adapter, const char* address);

void vble_adapter_set_discovery_cb(vble_adapter* adapter, AdapterDiscoveryResultCallback callback);
void vble_adapter_set_discovery_state_cb(vble_adapter* adapter, AdapterDiscoveryStateChangeCallback callback);
void vble_adapter_set_powered_state_cb(vble_adapter* adapter, AdapterPoweredStateChangeCallback callback);
void vble_adapter_set_remote_central_cb(vble_adapter* adapter, RemoteCentralConnectionStateCallback callback);
void vble_adapter_set_device_removed_cb(vble_adapter* adapter, AdapterDeviceRemovedCallback callback);

void vble_adapter_power_on(vble_adapter* adapter);
void vble_adapter_power_off(vble_adapter* adapter);
// -127 <= rssi_threshold <= 20; service_uuids and pattern may be NULL.
void vble_adapter_set_discovery_filter(vble_adapter* adapter, gint16 rssi_threshold, GPtrArray* service_uuids,
                                       const char* pattern);
void vble_adapter_start_discovery(vble_adapter* adapter);
// A stop asked for while discovery is still starting is kept and done once
// the start has succeeded; a start asked for after it calls it off.
void vble_adapter_stop_discovery(vble_adapter* adapter);
void vble_adapter_remove_device(vble_adapter* adapter, vble_device* device);

// Registers the advertisement's object and asks BlueZ's LEAdvertisingManager1
// to advertise it; stopping withdraws the object once BlueZ agrees.
void vble_adapter_start_advertising(vble_adapter* adapter, vble_advertisement* advertisement);
void vble_adapter_stop_advertising(vble_adapter* adapter, vble_advertisement* advertisement);
// The local GATT server's path to and from BlueZ's GattManager1.
void vble_adapter_register_application(vble_adapter* adapter, vble_application* application);
void vble_adapter_unregister_application(vble_adapter* adapter, vble_application* application);
