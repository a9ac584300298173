#pragma once

#include "vbletypes.h"

// One GATT characteristic of a remote device ("org.bluez.GattCharacteristic1").
// Owned by its device's characteristics table. Every asynchronous call runs
// under the record's own GCancellable, which vble_characteristic_free()
// cancels: a reply that comes after the record is gone does nothing.
#define GATT_CHR_PROP_BROADCAST 0x01
#define GATT_CHR_PROP_READ 0x02
#define GATT_CHR_PROP_WRITE_WITHOUT_RESPONSE 0x04
#define GATT_CHR_PROP_WRITE 0x08
#define GATT_CHR_PROP_NOTIFY 0x10
#define GATT_CHR_PROP_INDICATE 0x20
#define GATT_CHR_PROP_AUTHENTICATED_SIGNED_WRITES 0x40

// writeType of vble_characteristic_write: 0 with response, else without.
#define WITH_RESPONSE 0
#define WITHOUT_RESPONSE 1

struct vble_characteristic
{
    vble_device* device;         // not owned
    vble_service* service;       // not owned, set after creation
    GDBusConnection* connection; // the device's, not owned
    char* path;
    char* uuid;
    char* service_path;
    gboolean notifying;
    GList* flags; // owned strings
    guint properties;
    GList* descriptors; // of vble_descriptor*, not owned
    int mtu;
    guint notify_signal;
    CharacteristicNotifyingStateChangedCallback notifying_state_callback;
    CharacteristicReadCallback read_callback;
    CharacteristicWriteCallback write_callback;
    CharacteristicNotifyCallback notify_callback;
    GCancellable* cancellable;
};

vble_characteristic* vble_characteristic_create(vble_device* device, const char* path);
void vble_characteristic_free(vble_characteristic* characteristic);
// New text for debug lines; the service must be set.
char* vble_characteristic_to_string(const vble_characteristic* characteristic);

void vble_characteristic_set_uuid(vble_characteristic* characteristic, const char* uuid);
void vble_characteristic_set_service(vble_characteristic* characteristic, vble_service* service);
void vble_characteristic_set_service_path(vble_characteristic* characteristic, const char* service_path);
// Takes ownership of the list of strings and recomputes the properties.
void vble_characteristic_set_flags(vble_characteristic* characteristic, GList* flags);
void vble_characteristic_set_mtu(vble_characteristic* characteristic, int mtu);
// True subscribes to the record's "PropertiesChanged" when not yet subscribed.
void vble_characteristic_set_notifying(vble_characteristic* characteristic, gboolean notifying);

const char* vble_characteristic_get_uuid(const vble_characteristic* characteristic);
vble_device* vble_characteristic_get_device(const vble_characteristic* characteristic);
vble_service* vble_characteristic_get_service(const vble_characteristic* characteristic);
const char* vble_characteristic_get_service_path(const vble_characteristic* characteristic);
GList* vble_characteristic_get_flags(const vble_characteristic* characteristic);
guint vble_characteristic_get_properties(const vble_characteristic* characteristic);
gboolean vble_characteristic_is_notifying(const vble_characteristic* characteristic);
GList* vble_characteristic_get_descriptors(const vble_characteristic* characteristic);
int vble_characteristic_get_mtu(const vble_characteristic* characteristic);

gboolean vble_characteristic_supports_read(const vble_characteristic* characteristic);
gboolean vble_characteristic_supports_write(const vble_characteristic* characteristic, int writeType);
gboolean vble_characteristic_supports_notify(const vble_characteristic* characteristic);

void vble_characteristic_add_descriptor(vble_characteristic* characteristic, vble_descriptor* descriptor);
vble_descriptor* vble_characteristic_get_descriptor(const vble_characteristic* characteristic, const char* desc_uuid);

void vble_characteristic_read(vble_characteristic* characteristic);
void vble_characteristic_write(vble_characteristic* characteristic, const GByteArray* byteArray, int writeType);
void vble_characteristic_start_notify(vble_characteristic* characteristic);
void vble_characteristic_stop_notify(vble_characteristic* characteristic);

void vble_characteristic_set_read_cb(vble_characteristic* characteristic, CharacteristicReadCallback callback);
void vble_characteristic_set_write_cb(vble_characteristic* characteristic, CharacteristicWriteCallback callback);
void vble_characteristic_set_notify_cb(vble_characteristic* characteristic, CharacteristicNotifyCallback callback);
void vble_characteristic_set_notifying_state_change_cb(vble_characteristic* characteristic,
                                                       CharacteristicNotifyingStateChangedCallback callback);

// Flag strings to property bits (unknown strings add nothing).
guint vble_characteristic_flags_to_properties(GList* flags);
// "[a, b]" of a list of strings, "[]" when empty; a new string.
char* vble_flags_to_text(GList* flags);
