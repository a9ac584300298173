#pragma once

#include "vbletypes.h"

// One GATT service of a remote device ("org.bluez.GattService1"). Owned by
// its device's services table; its characteristics list only points at
// records the device's characteristics table owns.
struct vble_service
{
    vble_device* device; // not owned
    char* path;
    char* uuid;
    GList* characteristics; // of vble_characteristic*, not owned
};

vble_service* vble_service_create(vble_device* device, const char* path, const char* uuid);
void vble_service_free(vble_service* service);
const char* vble_service_get_uuid(const vble_service* service);
vble_device* vble_service_get_device(const vble_service* service);
GList* vble_service_get_characteristics(const vble_service* service);
void vble_service_add_characteristic(vble_service* service, vble_characteristic* characteristic);
// The first added characteristic with that UUID, or NULL.
vble_characteristic* vble_service_get_characteristic(const vble_service* service, const char* char_uuid);
