#pragma once

#include "vbletypes.h"

// A Low Energy advertisement as a D-Bus object ("org.bluez.LEAdvertisement1"
// at "/org/bluez/vbleadvertisement"): a local name, service UUIDs,
// manufacturer data and service data, read by BlueZ as properties. The
// adapter registers it (vble_adapter_start_advertising) and withdraws it.
// Arguments are asserted.

struct vble_advertisement
{
    char* path;
    char* local_name;              // NULL until set
    GPtrArray* service_uuids;      // owned strings, NULL until set
    GHashTable* manufacturer_data; // guint id (allocated) -> GByteArray*, owning
    GHashTable* service_data;      // uuid -> GByteArray*, owning
    guint registration_id;
    GDBusConnection* connection; // where it is registered, borrowed
};

vble_advertisement* vble_advertisement_create(void);
// Also withdraws the object from the bus if it is still registered, so no
// call can reach the freed record.
void vble_advertisement_free(vble_advertisement* advertisement);
const char* vble_advertisement_get_path(const vble_advertisement* advertisement);
void vble_advertisement_set_local_name(vble_advertisement* advertisement, const char* name);
// Copies the strings of `service_uuids`, in order.
void vble_advertisement_set_services(vble_advertisement* advertisement, const GPtrArray* service_uuids);
// Only the low 16 bits of `manufacturer_id` are advertised.
void vble_advertisement_set_manufacturer_data(vble_advertisement* advertisement, guint manufacturer_id,
                                              const GByteArray* byteArray);
void vble_advertisement_set_service_data(vble_advertisement* advertisement, const char* service_uuid,
                                         const GByteArray* byteArray);
void vble_advertisement_register(vble_advertisement* advertisement, const vble_adapter* adapter);
void vble_advertisement_unregister(vble_advertisement* advertisement, const vble_adapter* adapter);
