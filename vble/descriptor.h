#pragma once

#include "vbletypes.h"

// One GATT descriptor of a remote device ("org.bluez.GattDescriptor1"). Owned
// by its device's descriptors table; its calls run under its own
// GCancellable, cancelled by vble_descriptor_free().
struct vble_descriptor
{
    vble_device* device;                 // not owned
    vble_characteristic* characteristic; // not owned, set after creation
    GDBusConnection* connection;         // the device's, not owned
    char* path;
    char* char_path;
    char* uuid;
    GList* flags; // owned strings
    DescriptorReadCallback read_callback;
    DescriptorWriteCallback write_callback;
    GCancellable* cancellable;
};

vble_descriptor* vble_descriptor_create(vble_device* device, const char* path);
void vble_descriptor_free(vble_descriptor* descriptor);
// New text for debug lines; the characteristic must be set.
char* vble_descriptor_to_string(const vble_descriptor* descriptor);

void vble_descriptor_set_uuid(vble_descriptor* descriptor, const char* uuid);
void vble_descriptor_set_char_path(vble_descriptor* descriptor, const char* path);
void vble_descriptor_set_char(vble_descriptor* descriptor, vble_characteristic* characteristic);
// Takes ownership of the list of strings.
void vble_descriptor_set_flags(vble_descriptor* descriptor, GList* flags);
const char* vble_descriptor_get_uuid(const vble_descriptor* descriptor);
const char* vble_descriptor_get_char_path(const vble_descriptor* descriptor);
vble_device* vble_descriptor_get_device(const vble_descriptor* descriptor);
vble_characteristic* vble_descriptor_get_char(const vble_descriptor* descriptor);

void vble_descriptor_read(vble_descriptor* descriptor);
void vble_descriptor_write(vble_descriptor* descriptor, const GByteArray* byteArray);
void vble_descriptor_set_read_cb(vble_descriptor* descriptor, DescriptorReadCallback callback);
void vble_descriptor_set_write_cb(vble_descriptor* descriptor, DescriptorWriteCallback callback);
