#pragma once

#include "vbletypes.h"

// The record of one remote Bluetooth device as BlueZ publishes it
// ("org.bluez.Device1"), kept in its adapter's device cache. Its calls run
// under its own GCancellable, cancelled when the record is freed.
typedef enum {
    DISCONNECTED = 0,
    CONNECTED = 1,
    CONNECTING = 2,
    DISCONNECTING = 3,
} ConnectionState;

typedef enum {
    BOND_NONE = 0,
    BONDING = 1,
    BONDED = 2,
} BondingState;

typedef void (*ConnectionStateChangedCallback)(vble_device* device, ConnectionState state, const GError* error);
typedef void (*ServicesResolvedCallback)(vble_device* device);
typedef void (*BondingStateChangedCallback)(vble_device* device, BondingState new_state, BondingState old_state,
                                            const GError* error);

struct vble_device
{
    GDBusConnection* connection; // the adapter's, borrowed
    vble_adapter* adapter;
    char* address;
    char* address_type;
    char* alias;
    ConnectionState connection_state;
    gboolean services_resolved;
    gboolean service_discovery_started;
    gboolean paired;
    BondingState bondingState;
    char* path;
    char* name;
    gint16 rssi;
    gboolean trusted;
    gint16 txpower;
    GHashTable* manufacturer_data; // guint16 id (allocated int) -> GByteArray*
    GHashTable* service_data;      // uuid -> GByteArray*
    GList* uuids;                  // owned strings
    int mtu;
    guint device_prop_changed;
    ConnectionStateChangedCallback connection_state_callback;
    ServicesResolvedCallback services_resolved_callback;
    BondingStateChangedCallback bonding_state_callback;
    GHashTable* services;        // path -> vble_service*, owning
    GList* services_list;        // the services table's values
    GHashTable* characteristics; // path -> vble_characteristic*, owning
    GHashTable* descriptors;     // path -> vble_descriptor*, owning
    gboolean is_central;
    CharacteristicReadCallback on_read_callback;
    CharacteristicWriteCallback on_write_callback;
    CharacteristicNotifyCallback on_notify_callback;
    CharacteristicNotifyingStateChangedCallback on_notify_state_callback;
    DescriptorReadCallback on_read_desc_cb;
    DescriptorWriteCallback on_write_desc_cb;
    GCancellable* cancellable;
};

vble_device* vble_device_create(const char* path, vble_adapter* adapter);
void vble_device_free(vble_device* device);

void vble_device_connect(vble_device* device);
void vble_device_pair(vble_device* device);
void vble_device_disconnect(vble_device* device);

// The GATT tree, once collected.
GList* vble_device_get_services(const vble_device* device);
vble_service* vble_device_get_service(const vble_device* device, const char* service_uuid);
vble_characteristic* vble_device_get_characteristic(const vble_device* device, const char* service_uuid,
                                                    const char* characteristic_uuid);
// TRUE when the advertised "UUIDs" list (not the GATT tree) holds the UUID.
gboolean vble_device_has_service(const vble_device* device, const char* service_uuid);
// FALSE when the characteristic (descriptor) is missing or does not support
// the operation; else the operation starts and its result comes through the
// device's callbacks.
gboolean vble_device_read_char(vble_device* device, const char* service_uuid, const char* characteristic_uuid);
gboolean vble_device_start_notify(vble_device* device, const char* service_uuid, const char* characteristic_uuid);
gboolean vble_device_write_char(vble_device* device, const char* service_uuid, const char* characteristic_uuid,
                                const GByteArray* value, int writeType);
gboolean vble_device_read_desc(vble_device* device, const char* service_uuid, const char* characteristic_uuid,
                               const char* desc_uuid);
gboolean vble_device_write_desc(vble_device* device, const char* service_uuid, const char* characteristic_uuid,
                                const char* desc_uuid, const GByteArray* value);
char* vble_device_to_string(const vble_device* device);

void vble_device_set_connection_state_change_cb(vble_device* device, ConnectionStateChangedCallback callback);
void vble_device_set_services_resolved_cb(vble_device* device, ServicesResolvedCallback callback);
void vble_device_set_bonding_state_changed_cb(vble_device* device, BondingStateChangedCallback callback);
void vble_device_set_read_char_cb(vble_device* device, CharacteristicReadCallback callback);
void vble_device_set_write_char_cb(vble_device* device, CharacteristicWriteCallback callback);
void vble_device_set_notify_char_cb(vble_device* device, CharacteristicNotifyCallback callback);
void vble_device_set_notify_state_cb(vble_device* device, CharacteristicNotifyingStateChangedCallback callback);
void vble_device_set_read_desc_cb(vble_device* device, DescriptorReadCallback callback);
void vble_device_set_write_desc_cb(vble_device* device, DescriptorWriteCallback callback);

const char* vble_device_get_address(const vble_device* device);
void vble_device_set_address(vble_device* device, const char* address);
const char* vble_device_get_address_type(const vble_device* device);
void vble_device_set_address_type(vble_device* device, const char* address_type);
const char* vble_device_get_alias(const vble_device* device);
void vble_device_set_alias(vble_device* device, const char* alias);
const char* vble_device_get_name(const vble_device* device);
void vble_device_set_name(vble_device* device, const char* name);
const char* vble_device_get_path(const vble_device* device);
void vble_device_set_path(vble_device* device, const char* path);
gboolean vble_device_get_paired(const vble_device* device);
// Also sets the bonding state to bonded or none.
void vble_device_set_paired(vble_device* device, gboolean paired);
gint16 vble_device_get_rssi(const vble_device* device);
void vble_device_set_rssi(vble_device* device, gint16 rssi);
gboolean vble_device_get_trusted(const vble_device* device);
void vble_device_set_trusted(vble_device* device, gboolean trusted);
gint16 vble_device_get_txpower(const vble_device* device);
void vble_device_set_txpower(vble_device* device, gint16 txpower);
GList* vble_device_get_uuids(const vble_device* device);
void vble_device_set_uuids(vble_device* device, GList* uuids);
GHashTable* vble_device_get_manufacturer_data(const vble_device* device);
void vble_device_set_manufacturer_data(vble_device* device, GHashTable* manufacturer_data);
GHashTable* vble_device_get_service_data(const vble_device* device);
void vble_device_set_service_data(vble_device* device, GHashTable* service_data);
gboolean vble_device_is_central(const vble_device* device);
void vble_device_set_is_central(vble_device* device, gboolean is_central);
ConnectionState vble_device_get_connection_state(const vble_device* device);
const char* vble_device_get_connection_state_name(const vble_device* device);
BondingState vble_device_get_bonding_state(const vble_device* device);
// Stores the state; a change calls the bonding-state callback (new, old).
void vble_device_set_bonding_state(vble_device* device, BondingState bonding_state);
vble_adapter* vble_device_get_adapter(const vble_device* device);
int vble_device_get_mtu(const vble_device* device);
GDBusConnection* vble_device_get_dbus_connection(const vble_device* device);

// Applies one "org.bluez.Device1" property (the adapter's signal handlers and
// its object walk). A value of an unexpected type is logged and dropped.
void vble_internal_device_update_property(vble_device* device, const char* property_name, GVariant* property_value);
