/*
 * Keeps a GATT service's identity and the ordered list of its characteristics, which are added one
 * by one after creation and then looked up by UUID.
 */
#include "service.h"

#include "characteristic.h"
#include "utility.h"

#include <cstring>

// Copies path and UUID, so the caller keeps its own strings. The zeroed record starts with a NULL
// list, which GLib treats as empty.
vble_service* vble_service_create(vble_device* device, const char* path, const char* uuid)
{
    g_assert(device != NULL);
    g_assert(path != NULL);
    g_assert(is_valid_uuid(uuid));
    vble_service* service = g_new0(vble_service, 1);
    service->device = device;
    service->path = g_strdup(path);
    service->uuid = g_strdup(uuid);
    return service;
}

void vble_service_free(vble_service* service)
{
    g_assert(service != NULL);
    g_free(service->path);
    g_free(service->uuid);
    // Frees the list cells only; the characteristics would otherwise be freed twice, here and by
    // their owning table.
    g_list_free(service->characteristics);
    g_free(service);
}

const char* vble_service_get_uuid(const vble_service* service)
{
    g_assert(service != NULL);
    return service->uuid;
}

vble_device* vble_service_get_device(const vble_service* service)
{
    g_assert(service != NULL);
    return service->device;
}

// Hands out the internal list, NULL when empty: callers must neither free nor change it.
GList* vble_service_get_characteristics(const vble_service* service)
{
    g_assert(service != NULL);
    return service->characteristics;
}

// Appending keeps the order of addition, which decides the lookup when UUIDs repeat.
void vble_service_add_characteristic(vble_service* service, vble_characteristic* characteristic)
{
    g_assert(service != NULL);
    g_assert(characteristic != NULL);
    service->characteristics = g_list_append(service->characteristics, characteristic);
}

vble_characteristic* vble_service_get_characteristic(const vble_service* service, const char* char_uuid)
{
    g_assert(service != NULL);
    g_assert(is_valid_uuid(char_uuid));
    for (GList* it = service->characteristics; it; it = it->next) {
        vble_characteristic* c = static_cast<vble_characteristic*>(it->data);
        // The comparison is case-sensitive, and the assertion above admits only lowercase search
        // UUIDs.
        if (c->uuid && strcmp(c->uuid, char_uuid) == 0)
            return c;
    }
    return nullptr;
}
