#pragma once

// Qt's "signals" keyword would break GIO's structures when a Qt header
// came first.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#include <glib.h>
#pragma pop_macro("signals")

// Forward declarations and callback types shared by the library's records.
typedef struct vble_adapter vble_adapter;
typedef vble_adapter Adapter;
typedef struct vble_device vble_device;
typedef vble_device VbleDevice;
typedef struct vble_service vble_service;
typedef struct vble_characteristic vble_characteristic;
typedef struct vble_descriptor vble_descriptor;
typedef struct vble_application vble_application;
typedef struct vble_advertisement vble_advertisement;

// A byte array or error handed to a callback is valid only during the call.
typedef void (*CharacteristicReadCallback)(vble_characteristic* characteristic, const GByteArray* value,
                                           const GError* error);
typedef void (*CharacteristicWriteCallback)(vble_characteristic* characteristic, const GByteArray* value,
                                            const GError* error);
typedef void (*CharacteristicNotifyCallback)(vble_characteristic* characteristic, const GByteArray* value);
typedef void (*CharacteristicNotifyingStateChangedCallback)(vble_characteristic* characteristic,
                                                            const GError* error);
typedef void (*DescriptorReadCallback)(vble_descriptor* descriptor, const GByteArray* value, const GError* error);
typedef void (*DescriptorWriteCallback)(vble_descriptor* descriptor, const GByteArray* value, const GError* error);
