#pragma once

#include "vbletypes.h"

// A local GATT server: services, characteristics and descriptors exported on
// the adapter's bus connection in the form BlueZ's GattManager1 reads them
// (an ObjectManager at "/org/bluez/vbleapplication"). BlueZ's reads, writes
// and notification requests reach the owner through the callbacks below.
// Registering it with BlueZ is the adapter's job
// (vble_adapter_register_application).
//
// Return values: 0 on success, 22 (EINVAL) on failure. The public functions
// check their arguments softly (a GLib critical naming the condition, then
// 22, NULL or FALSE); creation, freeing, the path and the callback setters
// assert theirs.

// Characteristic permissions (the GATT property bits).
#define GATT_CHR_PROP_BROADCAST 0x01
#define GATT_CHR_PROP_READ 0x02
#define GATT_CHR_PROP_WRITE_WITHOUT_RESP 0x04
#define GATT_CHR_PROP_WRITE 0x08
#define GATT_CHR_PROP_NOTIFY 0x10
#define GATT_CHR_PROP_INDICATE 0x20
#define GATT_CHR_PROP_AUTH 0x40
#define GATT_CHR_PROP_EXT_PROP 0x80

// Read and write callbacks return NULL to accept, else a D-Bus error name
// that is passed to BlueZ. `address` is the requesting device's, or NULL.
// The bytes handed to a write callback are lent for the call only.
typedef const char* (*onLocalCharacteristicRead)(vble_application* application, const char* address,
                                                 const char* service_uuid, const char* char_uuid);
typedef const char* (*onLocalCharacteristicWrite)(vble_application* application, const char* address,
                                                  const char* service_uuid, const char* char_uuid,
                                                  GByteArray* byteArray);
typedef const char* (*onLocalDescriptorRead)(vble_application* application, const char* address,
                                             const char* service_uuid, const char* char_uuid,
                                             const char* desc_uuid);
typedef const char* (*onLocalDescriptorWrite)(vble_application* application, const char* address,
                                              const char* service_uuid, const char* char_uuid,
                                              const char* desc_uuid, GByteArray* byteArray);
typedef void (*onLocalCharacteristicStartNotify)(vble_application* application, const char* service_uuid,
                                                 const char* char_uuid);
typedef void (*onLocalCharacteristicStopNotify)(vble_application* application, const char* service_uuid,
                                                const char* char_uuid);

struct vble_application
{
    char* path;
    guint registration_id;
    GDBusConnection* connection; // the adapter's, not owned
    GHashTable* services;        // service uuid -> vble_local_service*, owning
    onLocalCharacteristicWrite write_char_cb;
    onLocalCharacteristicRead read_char_cb;
    onLocalCharacteristicStartNotify notify_char_cb;
    onLocalCharacteristicStopNotify stop_notify_char_cb;
    onLocalDescriptorWrite write_desc_cb;
    onLocalDescriptorRead read_desc_cb;
};

struct vble_local_service
{
    char* path;
    char* uuid;
    guint registration_id;
    GHashTable* characteristics; // char uuid -> vble_local_characteristic*, owning
    vble_application* application;
};

struct vble_local_characteristic
{
    char* service_uuid;
    char* service_path;
    char* uuid;
    char* path;
    guint registration_id;
    GByteArray* value; // NULL until set
    guint8 permissions;
    GList* flags; // owned strings
    gboolean notifying;
    GHashTable* descriptors; // desc uuid -> vble_local_descriptor*, owning
    vble_application* application;
};

struct vble_local_descriptor
{
    char* path;
    char* char_path;
    char* uuid;
    char* char_uuid;
    char* service_uuid;
    guint registration_id;
    GByteArray* value; // NULL until set
    GList* flags;      // owned strings
    vble_application* application;
};

vble_application* vble_create_application(vble_adapter* adapter);
// Unregisters and frees every local object, then the application object.
void vble_application_free(vble_application* application);
const char* vble_application_get_path(const vble_application* application);

int vble_application_add_service(vble_application* application, const char* service_uuid);
int vble_application_add_characteristic(vble_application* application, const char* service_uuid,
                                        const char* char_uuid, guint8 permissions);
int vble_application_add_descriptor(vble_application* application, const char* service_uuid, const char* char_uuid,
                                    const char* desc_uuid, guint8 permissions);

// Takes ownership of byteArray on success. Sends no notification.
int vble_application_set_char_value(vble_application* application, const char* service_uuid,
                                    const char* char_uuid, GByteArray* byteArray);
int vble_application_set_desc_value(vble_application* application, const char* service_uuid,
                                    const char* char_uuid, const char* desc_uuid, GByteArray* byteArray);
// The stored value itself (not a copy), or NULL.
GByteArray* vble_application_get_char_value(const vble_application* application, const char* service_uuid,
                                            const char* char_uuid);
// Emits "PropertiesChanged" with {"Value": bytes} from the characteristic's
// object; the stored value is left alone.
int vble_application_notify(const vble_application* application, const char* service_uuid, const char* char_uuid,
                            const GByteArray* byteArray);
gboolean vble_application_char_is_notifying(const vble_application* application, const char* service_uuid,
                                            const char* char_uuid);

void vble_application_set_char_read_cb(vble_application* application, onLocalCharacteristicRead callback);
void vble_application_set_char_write_cb(vble_application* application, onLocalCharacteristicWrite callback);
void vble_application_set_desc_read_cb(vble_application* application, onLocalDescriptorRead callback);
void vble_application_set_desc_write_cb(vble_application* application, onLocalDescriptorWrite callback);
void vble_application_set_char_start_notify_cb(vble_application* application,
                                               onLocalCharacteristicStartNotify callback);
void vble_application_set_char_stop_notify_cb(vble_application* application,
                                              onLocalCharacteristicStopNotify callback);

vble_local_service* vble_application_get_service(const vble_application* application, const char* service_uuid);
vble_local_characteristic* get_local_characteristic(const vble_application* application, const char* service_uuid,
                                                    const char* char_uuid);
