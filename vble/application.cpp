/*
 * Exports a tree of local GATT services, characteristics and descriptors as D-Bus objects that
 * BlueZ reads and calls. Each level owns the next through a hash table keyed by UUID text, so
 * dropping an entry withdraws its object and frees everything below it. Parents must be added
 * before their children, and because additions send no signal, the tree has to be complete before
 * BlueZ calls GetManagedObjects. A read or write reaches its record as user data, asks the owner's
 * callback if one is set, then returns or replaces the stored value. The tables have no lock, so
 * use them from the thread whose main context handles the calls.
 */
#include "application.h"

#include "adapter.h"
#include "logger.h"
#include "utility.h"

#include <cstring>

namespace {

const char kTag[] = "Application";
// Prefix of the object paths in the tree: the first service becomes
// /org/bluez/vbleapplication/service0, its first characteristic service0/char0 below that, and
// that one's first descriptor service0/char0/desc0. The path is fixed, so one connection can
// export a single application at a time.
const char kAppPath[] = "/org/bluez/vbleapplication";
// These three names must stay equal to the interface names in the XML below: GetManagedObjects
// announces the objects with these, while GDBus routes incoming calls by the XML.
const char kServiceIface[] = "org.bluez.GattService1";
const char kCharIface[] = "org.bluez.GattCharacteristic1";
const char kDescIface[] = "org.bluez.GattDescriptor1";
const char kPropsIface[] = "org.freedesktop.DBus.Properties";
const char kFailed[] = "org.bluez.Error.Failed";
const char kUnknownMethod[] = "org.freedesktop.DBus.Error.UnknownMethod";
// Failure result of the functions here that return int; success is 0. It is positive, so callers
// must test for a nonzero result, not for a negative one.
const int kInvalid = 22;

// Each XML text declares exactly one interface, and the registering code depends on that by taking
// interfaces[0]. GDBus checks a call's name and argument types against the declaration before it
// runs a handler, so a new method or property needs an entry here as well as a branch in its
// handler.
const char kAppXml[] = "<node>"
                       "  <interface name='org.freedesktop.DBus.ObjectManager'>"
                       "    <method name='GetManagedObjects'>"
                       "      <arg type='a{oa{sa{sv}}}' name='objects' direction='out'/>"
                       "    </method>"
                       "  </interface>"
                       "</node>";

// BlueZ reads a service's properties from GetManagedObjects; the object
// answers them too, for any other client.
const char kServiceXml[] = "<node>"
                           "  <interface name='org.bluez.GattService1'>"
                           "    <property name='UUID' type='s' access='read'/>"
                           "    <property name='Primary' type='b' access='read'/>"
                           "    <property name='Characteristics' type='ao' access='read'/>"
                           "  </interface>"
                           "</node>";

// The handlers fetch arguments by position: ReadValue has its options at index 0, WriteValue has
// the bytes at 0 and the options at 1. Reordering the arguments here would break takeRead() and
// takeWrite().
const char kCharXml[] = "<node>"
                        "  <interface name='org.bluez.GattCharacteristic1'>"
                        "    <method name='ReadValue'>"
                        "      <arg name='options' type='a{sv}' direction='in'/>"
                        "      <arg name='value' type='ay' direction='out'/>"
                        "    </method>"
                        "    <method name='WriteValue'>"
                        "      <arg name='value' type='ay' direction='in'/>"
                        "      <arg name='options' type='a{sv}' direction='in'/>"
                        "    </method>"
                        "    <method name='StartNotify'/>"
                        "    <method name='StopNotify'/>"
                        "    <method name='Confirm'/>"
                        "    <property name='UUID' type='s' access='read'/>"
                        "    <property name='Service' type='o' access='read'/>"
                        "    <property name='Value' type='ay' access='read'/>"
                        "    <property name='Notifying' type='b' access='read'/>"
                        "    <property name='Flags' type='as' access='read'/>"
                        "    <property name='Descriptors' type='ao' access='read'/>"
                        "  </interface>"
                        "</node>";

// ReadValue and WriteValue have the same signatures as on a characteristic, which lets both kinds
// of object share takeRead(), takeWrite() and answerRead().
const char kDescXml[] = "<node>"
                        "  <interface name='org.bluez.GattDescriptor1'>"
                        "    <method name='ReadValue'>"
                        "      <arg name='options' type='a{sv}' direction='in'/>"
                        "      <arg name='value' type='ay' direction='out'/>"
                        "    </method>"
                        "    <method name='WriteValue'>"
                        "      <arg name='value' type='ay' direction='in'/>"
                        "      <arg name='options' type='a{sv}' direction='in'/>"
                        "    </method>"
                        "    <property name='UUID' type='s' access='read'/>"
                        "    <property name='Characteristic' type='o' access='read'/>"
                        "    <property name='Value' type='ay' access='read'/>"
                        "    <property name='Flags' type='as' access='read'/>"
                        "  </interface>"
                        "</node>";

// What parseOptions() found in a ReadValue's dictionary. A key that was absent, or had another
// type, leaves its field at 0 or null. The struct owns its strings and is released with
// freeOptions().
struct ReadOptions
{
    // Null when the call carried no "device" object path. The read callbacks get this pointer as
    // it is, so they have to cope with null.
    char* device_address = nullptr;
    guint16 mtu = 0;
    guint16 offset = 0;
    char* link = nullptr;
};

// The WriteValue counterpart of ReadOptions, with the same defaults and ownership. Its fields
// carry the same names because parseOptions() is one template that fills both structs.
struct WriteOptions
{
    char* type = nullptr;
    char* device_address = nullptr;
    guint16 mtu = 0;
    guint16 offset = 0;
    char* link = nullptr;
};

// The options come from the bus: a key of an unexpected type is ignored.
template <typename Options>
void parseOptions(GVariant* options, Options* out, char** type)
{
    // The "type" text goes through a pointer of its own because ReadOptions has no such field and
    // the template must compile for both structs. readOptions() passes null, and the key is then
    // skipped.
    GVariantIter iter;
    const gchar* key = nullptr;
    GVariant* value = nullptr;
    g_variant_iter_init(&iter, options);
    // g_variant_iter_loop() releases the previous `value` at each step and the last one when it
    // ends, so the body must neither unref it nor leave the loop early. `key` is borrowed from the
    // dictionary through the & in the format, so it is not freed either.
    while (g_variant_iter_loop(&iter, "{&sv}", &key, &value)) {
        if (g_str_equal(key, "offset") && g_variant_is_of_type(value, G_VARIANT_TYPE_UINT16)) {
            out->offset = g_variant_get_uint16(value);
        } else if (g_str_equal(key, "mtu") && g_variant_is_of_type(value, G_VARIANT_TYPE_UINT16)) {
            out->mtu = g_variant_get_uint16(value);
        } else if (g_str_equal(key, "device") && g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH)) {
            // The sender may repeat a key. Freeing the earlier text first makes the last entry win
            // without a leak; on the first entry the pointer is still null, which g_free()
            // accepts.
            g_free(out->device_address);
            out->device_address = path_to_address(g_variant_get_string(value, nullptr));
        } else if (g_str_equal(key, "link") && g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
            g_free(out->link);
            out->link = g_variant_dup_string(value, nullptr);
        } else if (type && g_str_equal(key, "type") && g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
            g_free(*type);
            *type = g_variant_dup_string(value, nullptr);
        }
    }
}

ReadOptions* readOptions(GVariant* options)
{
    ReadOptions* o = new ReadOptions;
    parseOptions(options, o, nullptr);
    // A null argument for %s is undefined in C, so absent texts are logged as empty ones.
    log_debug(kTag, "read with offset=%u, mtu=%u, link=%s, device=%s", o->offset, o->mtu, o->link ? o->link : "",
              o->device_address ? o->device_address : "");
    return o;
}

WriteOptions* writeOptions(GVariant* options)
{
    WriteOptions* o = new WriteOptions;
    parseOptions(options, o, &o->type);
    log_debug(kTag, "write with offset=%u, mtu=%u, link=%s, device=%s", o->offset, o->mtu, o->link ? o->link : "",
              o->device_address ? o->device_address : "");
    return o;
}

// The struct comes from new and its texts from GLib allocation, so the two need different
// releases. The overload for the right struct is picked by the pointer's type.
void freeOptions(ReadOptions* o)
{
    g_free(o->device_address);
    g_free(o->link);
    delete o;
}

void freeOptions(WriteOptions* o)
{
    g_free(o->type);
    g_free(o->device_address);
    g_free(o->link);
    delete o;
}

// Turns a permission mask into the flag texts BlueZ expects, in table order. For example 0x12 has
// bits 0x02 and 0x10 set and gives "read", "notify"; 0x0A gives "read", "write". Bits without a
// table row are ignored, and a mask with no known bit gives a null list, which is GLib's empty
// list. The caller owns both the list and its texts.
GList* permissionsToFlags(guint8 permissions)
{
    static const struct
    {
        guint8 bit;
        const char* flag;
    } kFlags[] = {{0x02, "read"}, {0x04, "write-without-response"}, {0x08, "write"}, {0x10, "notify"}, {0x20, "indicate"}};
    GList* flags = nullptr;
    for (const auto& f : kFlags) {
        if (permissions & f.bit)
            flags = g_list_append(flags, g_strdup(f.flag));
    }
    return flags;
}

// Copies the bytes into a new floating variant, so the array may change or be freed afterwards;
// the builder or reply that receives the variant takes it over. A null array gives an empty "ay"
// rather than a null variant, which the builders could not take.
GVariant* bytesVariant(const GByteArray* bytes)
{
    if (!bytes)
        return g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, nullptr, 0, sizeof(guint8));
    return g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, bytes->data, bytes->len, sizeof(guint8));
}

GVariant* stringsVariant(GList* strings)
{
    // Naming the type up front is what makes an empty list work: the result is then a valid "as"
    // with no elements.
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("as"));
    for (GList* it = strings; it; it = it->next)
        g_variant_builder_add(&b, "s", static_cast<const char*>(it->data));
    return g_variant_builder_end(&b);
}

// The object paths of a table's records, whose path field comes first.
template <typename Record>
GVariant* pathsVariant(GHashTable* table)
{
    // Hash tables iterate in no fixed order, so the paths need not come out in the order of the
    // numbers in their names. Clients must not read a meaning into their position.
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("ao"));
    GHashTableIter it;
    gpointer value = nullptr;
    g_hash_table_iter_init(&it, table);
    while (g_hash_table_iter_next(&it, nullptr, &value))
        g_variant_builder_add(&b, "o", static_cast<Record*>(value)->path);
    return g_variant_builder_end(&b);
}

// g_string_free() with FALSE drops only the wrapper and hands over the characters, so the caller
// releases the result with g_free().
char* hexText(const GByteArray* bytes)
{
    GString* s = g_byte_array_as_hex(bytes);
    return g_string_free(s, FALSE);
}

GByteArray* copyBytes(GVariant* ay)
{
    return g_variant_get_byte_array(ay);
}

// Replaces a stored value (taking `bytes`) after the debug line.
void storeValue(GByteArray** slot, GByteArray* bytes, const char* uuid)
{
    // `bytes` must not be the array the slot already holds: the old array is freed below, and the
    // slot would then keep a pointer to freed memory. After the call the slot owns `bytes` and the
    // caller must not free it.
    char* hex = hexText(bytes);
    log_debug(kTag, "set value <%s> to <%s>", hex, uuid);
    g_free(hex);
    if (*slot)
        g_byte_array_free(*slot, TRUE);
    *slot = bytes;
}

// One object of GetManagedObjects: its path with one interface's properties.
void addObject(GVariantBuilder* objects, const char* path, const char* iface, GVariantBuilder* props)
{
    // Ends the caller's `props` builder, so nothing can be added to it afterwards. The @ formats
    // take over the floating variants, which is why nothing is unreferenced here.
    GVariantBuilder ifaces;
    g_variant_builder_init(&ifaces, G_VARIANT_TYPE("a{sa{sv}}"));
    g_variant_builder_add(&ifaces, "{s@a{sv}}", iface, g_variant_builder_end(props));
    g_variant_builder_add(objects, "{o@a{sa{sv}}}", path, g_variant_builder_end(&ifaces));
}

// A ReadValue's answer: the callback's error name, else the value, else
// "org.bluez.Error.Failed" with `noValue`.
void answerRead(GDBusMethodInvocation* invocation, const char* refused, const char* refusedText,
                const GByteArray* value, const char* noValue)
{
    // A refusal wins even when a value is stored. Each branch answers exactly once, and answering
    // also gives up the invocation, so callers must not touch it after this function.
    if (refused) {
        log_debug(kTag, "%s '%s'", refusedText, refused);
        g_dbus_method_invocation_return_dbus_error(invocation, refused, refusedText);
    } else if (!value) {
        // Only a null pointer counts as "no value". A value that was set to zero bytes is an array
        // of length 0 and is answered below as a successful, empty read.
        g_dbus_method_invocation_return_dbus_error(invocation, kFailed, noValue);
    } else {
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(@ay)", bytesVariant(value)));
    }
}

// A WriteValue's bytes and options, as the callbacks get them.
struct WriteRequest
{
    // Owned by whoever holds the request: refusedWrite() frees the array on refusal, otherwise it
    // moves into the record's value. The callback in between only borrows it and has to copy what
    // it wants to keep.
    GByteArray* bytes;
    WriteOptions* options;
};

// Both children are new references and are released once the bytes and options have been taken out
// of them. The caller ends up owning the two parts separately, because the options go right after
// the callback while the bytes may live on in the record.
WriteRequest takeWrite(GVariant* parameters)
{
    GVariant* value = g_variant_get_child_value(parameters, 0);
    GVariant* options = g_variant_get_child_value(parameters, 1);
    WriteRequest w{nullptr, writeOptions(options)};
    w.bytes = copyBytes(value);
    g_variant_unref(value);
    g_variant_unref(options);
    return w;
}

// A write the callback refused is answered with its error; its bytes go.
bool refusedWrite(GDBusMethodInvocation* invocation, const char* refused, GByteArray* bytes)
{
    // A null result from the callback means the write is accepted; the invocation is then still
    // unanswered and the bytes stay with the caller. When this returns true, the answer has been
    // sent and the bytes are gone, so the caller must return without using either.
    if (!refused)
        return false;
    log_debug(kTag, "write error");
    g_dbus_method_invocation_return_dbus_error(invocation, refused, "write error");
    g_byte_array_free(bytes, TRUE);
    return true;
}

// The caller owns the result and releases it with freeOptions(), but only after the callback has
// run, since the callback is handed the address inside it.
ReadOptions* takeRead(GVariant* parameters)
{
    GVariant* options = g_variant_get_child_value(parameters, 0);
    ReadOptions* o = readOptions(options);
    g_variant_unref(options);
    return o;
}

// An id of 0 marks an object that was never exported, such as a record publish() throws away, and
// there is nothing to withdraw. Resetting the id makes a repeated call do nothing. `failure` is a
// format with one %s, which receives the path.
void unregisterObject(GDBusConnection* connection, guint* id, const char* failure, const char* path)
{
    if (*id == 0)
        return;
    if (!g_dbus_connection_unregister_object(connection, *id))
        log_debug(kTag, failure, path);
    *id = 0;
}

// Destroy function of a characteristic's descriptor table. The object is withdrawn before the
// fields are freed, because GDBus holds this record as user data for incoming calls and the log
// line still needs the path.
void freeDescriptor(gpointer p)
{
    vble_local_descriptor* d = static_cast<vble_local_descriptor*>(p);
    log_debug(kTag, "freeing descriptor %s", d->path);
    unregisterObject(d->application->connection, &d->registration_id, "error: could not unregister descriptor %s",
                     d->path);
    if (d->value)
        g_byte_array_free(d->value, TRUE);
    g_list_free_full(d->flags, g_free);
    g_free(d->path);
    g_free(d->char_path);
    g_free(d->uuid);
    g_free(d->char_uuid);
    g_free(d->service_uuid);
    g_free(d);
}

void freeCharacteristic(gpointer p)
{
    vble_local_characteristic* c = static_cast<vble_local_characteristic*>(p);
    log_debug(kTag, "freeing characteristic %s", c->path);
    // Destroying the table runs freeDescriptor() on each entry, so the descriptors leave the bus
    // before the characteristic they belong to.
    g_hash_table_destroy(c->descriptors);
    unregisterObject(c->application->connection, &c->registration_id,
                     "error: could not unregister characteristic %s", c->path);
    if (c->value)
        g_byte_array_free(c->value, TRUE);
    g_list_free_full(c->flags, g_free);
    g_free(c->service_uuid);
    g_free(c->service_path);
    g_free(c->uuid);
    g_free(c->path);
    g_free(c);
}

// Frees a whole subtree from the leaves up: the table runs freeCharacteristic() on its entries,
// and those destroy their descriptors first. The records reach the connection through their
// `application` pointer, so the application struct must still be intact while this runs.
void freeService(gpointer p)
{
    vble_local_service* s = static_cast<vble_local_service*>(p);
    log_debug(kTag, "freeing service %s", s->path);
    g_hash_table_destroy(s->characteristics);
    unregisterObject(s->application->connection, &s->registration_id, "error: could not unregister service %s",
                     s->path);
    g_free(s->path);
    g_free(s->uuid);
    g_free(s);
}

// Returns a node the caller owns, or null after logging the parser's message. `failure` is a
// format with one %s for that message. The result is released with g_dbus_node_info_unref(), which
// publish() does for the service, characteristic and descriptor nodes.
GDBusNodeInfo* parseNode(const char* xml, const char* failure)
{
    GError* error = nullptr;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml, &error);
    if (!node) {
        log_debug(kTag, failure, error->message);
        g_clear_error(&error);
    }
    return node;
}

vble_local_descriptor* findDescriptor(const vble_local_characteristic* c, const char* desc_uuid)
{
    return static_cast<vble_local_descriptor*>(g_hash_table_lookup(c->descriptors, desc_uuid));
}

// --- the application object ---

void addCharacteristicObject(GVariantBuilder* objects, const vble_local_service* s, const vble_local_characteristic* c)
{
    log_debug(kTag, "adding %s", c->path);
    GVariantBuilder props;
    g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
    // An unset value is left out of the dictionary here, whereas a property read on the same
    // characteristic answers it with an empty array.
    if (c->value)
        g_variant_builder_add(&props, "{sv}", "Value", bytesVariant(c->value));
    g_variant_builder_add(&props, "{sv}", "UUID", g_variant_new_string(c->uuid));
    g_variant_builder_add(&props, "{sv}", "Service", g_variant_new_object_path(s->path));
    g_variant_builder_add(&props, "{sv}", "Flags", stringsVariant(c->flags));
    g_variant_builder_add(&props, "{sv}", "Notifying", g_variant_new_boolean(c->notifying));
    g_variant_builder_add(&props, "{sv}", "Descriptors", pathsVariant<vble_local_descriptor>(c->descriptors));
    addObject(objects, c->path, kCharIface, &props);

    // Descriptors become entries of the same flat object map, beside their characteristic and not
    // inside it. What ties them together is the "Characteristic" property and the "Descriptors"
    // list above.
    GHashTableIter it;
    gpointer value = nullptr;
    g_hash_table_iter_init(&it, c->descriptors);
    while (g_hash_table_iter_next(&it, nullptr, &value)) {
        const vble_local_descriptor* d = static_cast<vble_local_descriptor*>(value);
        log_debug(kTag, "adding %s", d->path);
        GVariantBuilder dprops;
        g_variant_builder_init(&dprops, G_VARIANT_TYPE("a{sv}"));
        if (d->value)
            g_variant_builder_add(&dprops, "{sv}", "Value", bytesVariant(d->value));
        g_variant_builder_add(&dprops, "{sv}", "UUID", g_variant_new_string(d->uuid));
        g_variant_builder_add(&dprops, "{sv}", "Characteristic", g_variant_new_object_path(c->path));
        g_variant_builder_add(&dprops, "{sv}", "Flags", stringsVariant(d->flags));
        addObject(objects, d->path, kDescIface, &dprops);
    }
}

// Builds the map anew from the tables on each call, so records added or values changed since the
// last call are included. One service with two characteristics that have one descriptor each gives
// 1 + 2 + 2 = 5 entries. With no services the result is an empty map.
GVariant* managedObjects(const vble_application* application)
{
    GVariantBuilder objects;
    g_variant_builder_init(&objects, G_VARIANT_TYPE("a{oa{sa{sv}}}"));
    GHashTableIter sit;
    gpointer svalue = nullptr;
    g_hash_table_iter_init(&sit, application->services);
    while (g_hash_table_iter_next(&sit, nullptr, &svalue)) {
        const vble_local_service* s = static_cast<vble_local_service*>(svalue);
        log_debug(kTag, "adding %s", s->path);
        GVariantBuilder props;
        g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&props, "{sv}", "UUID", g_variant_new_string(s->uuid));
        g_variant_builder_add(&props, "{sv}", "Primary", g_variant_new_boolean(TRUE));
        g_variant_builder_add(&props, "{sv}", "Characteristics",
                              pathsVariant<vble_local_characteristic>(s->characteristics));
        addObject(&objects, s->path, kServiceIface, &props);

        GHashTableIter cit;
        gpointer cvalue = nullptr;
        g_hash_table_iter_init(&cit, s->characteristics);
        while (g_hash_table_iter_next(&cit, nullptr, &cvalue))
            addCharacteristicObject(&objects, s, static_cast<vble_local_characteristic*>(cvalue));
    }
    return g_variant_builder_end(&objects);
}

void onApplicationMethod(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                         GVariant*, GDBusMethodInvocation* invocation, gpointer user_data)
{
    const vble_application* application = static_cast<vble_application*>(user_data);
    if (g_str_equal(method, "GetManagedObjects")) {
        // A D-Bus reply body is a tuple even for a single value, hence the parentheses around the
        // map. The @ passes the floating variant on, and the reply takes it over.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(@a{oa{sa{sv}}})", managedObjects(application)));
        return;
    }
    // A caller would otherwise wait for its time-out.
    g_dbus_method_invocation_return_dbus_error(invocation, kUnknownMethod, "unknown method");
}

// The slots are method call, property read and property write. The last two stay null because the
// interface in kAppXml declares no properties.
const GDBusInterfaceVTable kApplicationVTable = {onApplicationMethod, nullptr, nullptr, {nullptr}};

// --- services ---

GVariant* onServiceProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                            GError** error, gpointer user_data)
{
    const vble_local_service* s = static_cast<vble_local_service*>(user_data);
    if (g_str_equal(property, "UUID"))
        return g_variant_new_string(s->uuid);
    if (g_str_equal(property, "Primary"))
        return g_variant_new_boolean(TRUE);
    if (g_str_equal(property, "Characteristics"))
        return pathsVariant<vble_local_characteristic>(s->characteristics);
    // GDBus expects `error` to be set whenever a property reader returns null. It also turns away
    // undeclared names itself, so this is reached only when the XML has a property without a
    // branch above.
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "no property %s", property);
    return nullptr;
}

// No method handler, as kServiceXml declares no methods, and no property writer, as its properties
// are read-only.
const GDBusInterfaceVTable kServiceVTable = {nullptr, onServiceProperty, nullptr, {nullptr}};

// --- characteristics ---

int emitValue(const vble_local_characteristic* c, const GByteArray* bytes)
{
    // Sends a PropertiesChanged signal with the new "Value", which is how BlueZ learns that there
    // is data to pass on to a subscribed device. `bytes` need not be the stored value:
    // vble_application_notify() passes an array of its own, and c->value is left as it was.
    GVariantBuilder changed;
    g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&changed, "{sv}", "Value", bytesVariant(bytes));
    GError* error = nullptr;
    // The null destination makes this a broadcast. A TRUE result says only that the connection
    // accepted the message for sending, not that a remote device received it. The last argument is
    // the list of invalidated properties, empty because the new value is included.
    const gboolean ok = g_dbus_connection_emit_signal(
        c->application->connection, nullptr, c->path, kPropsIface, "PropertiesChanged",
        g_variant_new("(s@a{sv}@as)", kCharIface, g_variant_builder_end(&changed), g_variant_new_strv(nullptr, 0)),
        &error);
    if (!ok) {
        log_debug(kTag, "error emitting signal: %s", error->message);
        g_clear_error(&error);
        return kInvalid;
    }
    char* hex = hexText(bytes);
    log_debug(kTag, "notified <%s> on <%s>", hex, c->uuid);
    g_free(hex);
    return 0;
}

void charReadValue(vble_local_characteristic* c, GVariant* parameters, GDBusMethodInvocation* invocation)
{
    // Without a callback the stored value is answered directly. With one, a null result allows the
    // read and any other result is the D-Bus error name to send. The record is used again after
    // the callback, so the callback must not free the application or replace this characteristic.
    vble_application* application = c->application;
    log_debug(kTag, "read <%s>", c->uuid);
    ReadOptions* o = takeRead(parameters);
    const char* result = nullptr;
    if (application->read_char_cb)
        result = application->read_char_cb(application, o->device_address, c->service_uuid, c->uuid);
    freeOptions(o);
    // The callback may have refreshed the value through set_char_value.
    answerRead(invocation, result, "read characteristic error", c->value, "no value");
}

void charWriteValue(vble_local_characteristic* c, GVariant* parameters, GDBusMethodInvocation* invocation)
{
    // Takes the write through three steps: ask the callback, store the bytes, then signal and
    // answer. Without a callback the write is accepted. A refusal ends the method early, with the
    // old value kept and no signal sent.
    vble_application* application = c->application;
    log_debug(kTag, "write <%s>", c->uuid);
    WriteRequest w = takeWrite(parameters);
    const char* result = nullptr;
    if (application->write_char_cb)
        result = application->write_char_cb(application, w.options->device_address, c->service_uuid, c->uuid,
                                            w.bytes);
    freeOptions(w.options);
    if (refusedWrite(invocation, result, w.bytes))
        return;
    // The record owns the bytes from here on. Storing comes before the signal, which is sent from
    // c->value.
    storeValue(&c->value, w.bytes, c->uuid);
    emitValue(c, c->value);
    // A null body stands for an empty reply, which matches WriteValue having no out argument.
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

void onCharacteristicMethod(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                            GVariant* parameters, GDBusMethodInvocation* invocation, gpointer user_data)
{
    vble_local_characteristic* c = static_cast<vble_local_characteristic*>(user_data);
    vble_application* application = c->application;
    if (g_str_equal(method, "ReadValue")) {
        charReadValue(c, parameters, invocation);
    } else if (g_str_equal(method, "WriteValue")) {
        charWriteValue(c, parameters, invocation);
    } else if (g_str_equal(method, "StartNotify")) {
        log_debug(kTag, "start notify <%s>", c->uuid);
        // The flag changes before the callback runs, so vble_application_char_is_notifying()
        // already returns TRUE inside it. The reply is sent first as well: the caller does not
        // wait for the callback, and the callback, which returns nothing here, cannot refuse the
        // subscription. StopNotify below follows the same order.
        c->notifying = TRUE;
        g_dbus_method_invocation_return_value(invocation, nullptr);
        if (application->notify_char_cb)
            application->notify_char_cb(application, c->service_uuid, c->uuid);
    } else if (g_str_equal(method, "StopNotify")) {
        log_debug(kTag, "stop notify <%s>", c->uuid);
        c->notifying = FALSE;
        g_dbus_method_invocation_return_value(invocation, nullptr);
        if (application->stop_notify_char_cb)
            application->stop_notify_char_cb(application, c->service_uuid, c->uuid);
    } else if (g_str_equal(method, "Confirm")) {
        // Only acknowledged: no state changes and no callback hears of the confirmation.
        log_debug(kTag, "indication confirmed <%s>", c->uuid);
        g_dbus_method_invocation_return_value(invocation, nullptr);
    } else {
        g_dbus_method_invocation_return_dbus_error(invocation, kUnknownMethod, "unknown method");
    }
}

GVariant* onCharacteristicProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                                   GError** error, gpointer user_data)
{
    const vble_local_characteristic* c = static_cast<vble_local_characteristic*>(user_data);
    log_debug(kTag, "local characteristic get property : %s", property);
    if (g_str_equal(property, "UUID"))
        return g_variant_new_string(c->uuid);
    if (g_str_equal(property, "Service"))
        return g_variant_new_object_path(c->service_path);
    if (g_str_equal(property, "Flags"))
        return stringsVariant(c->flags);
    if (g_str_equal(property, "Notifying"))
        return g_variant_new_boolean(c->notifying);
    if (g_str_equal(property, "Value"))
        return bytesVariant(c->value); // empty while unset
    if (g_str_equal(property, "Descriptors"))
        return pathsVariant<vble_local_descriptor>(c->descriptors);
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "no property %s", property);
    return nullptr;
}

// There is no property writer because the declared properties are read-only; a new value arrives
// through the WriteValue method instead.
const GDBusInterfaceVTable kCharacteristicVTable = {onCharacteristicMethod, onCharacteristicProperty, nullptr,
                                                    {nullptr}};

// --- descriptors ---

void onDescriptorMethod(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer user_data)
{
    // Handles reads and writes like the characteristic's methods, except that the callbacks also
    // get the descriptor's UUID and a write sends no PropertiesChanged signal.
    vble_local_descriptor* d = static_cast<vble_local_descriptor*>(user_data);
    vble_application* application = d->application;
    if (g_str_equal(method, "ReadValue")) {
        ReadOptions* o = takeRead(parameters);
        log_debug(kTag, "read descriptor <%s> by %s", d->uuid, o->device_address ? o->device_address : "");
        const char* result = nullptr;
        if (application->read_desc_cb)
            result = application->read_desc_cb(application, o->device_address, d->service_uuid, d->char_uuid, d->uuid);
        freeOptions(o);
        answerRead(invocation, result, "read descriptor error", d->value, "no value for descriptor");
    } else if (g_str_equal(method, "WriteValue")) {
        WriteRequest w = takeWrite(parameters);
        // Points into w.options, so it may be used only until freeOptions() below.
        const char* address = w.options->device_address;
        log_debug(kTag, "write descriptor <%s> by %s", d->uuid, address ? address : "");
        const char* result = nullptr;
        if (application->write_desc_cb)
            result = application->write_desc_cb(application, address, d->service_uuid, d->char_uuid, d->uuid, w.bytes);
        freeOptions(w.options);
        if (refusedWrite(invocation, result, w.bytes))
            return;
        // The write was accepted, either by the callback or because none is set. The old array is
        // freed and the record takes over the new one.
        if (d->value)
            g_byte_array_free(d->value, TRUE);
        d->value = w.bytes;
        g_dbus_method_invocation_return_value(invocation, nullptr);
    } else {
        g_dbus_method_invocation_return_dbus_error(invocation, kUnknownMethod, "unknown method");
    }
}

GVariant* onDescriptorProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                               GError** error, gpointer user_data)
{
    const vble_local_descriptor* d = static_cast<vble_local_descriptor*>(user_data);
    if (g_str_equal(property, "UUID"))
        return g_variant_new_string(d->uuid);
    if (g_str_equal(property, "Characteristic"))
        return g_variant_new_object_path(d->char_path);
    if (g_str_equal(property, "Flags"))
        return stringsVariant(d->flags);
    // While no value is set this answers an empty array, because bytesVariant() accepts null.
    if (g_str_equal(property, "Value"))
        return bytesVariant(d->value);
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "no property %s", property);
    return nullptr;
}

const GDBusInterfaceVTable kDescriptorVTable = {onDescriptorMethod, onDescriptorProperty, nullptr, {nullptr}};

// Registers a new record's object; on failure the record leaves its table
// (which frees it).
int publish(GDBusConnection* connection, GDBusNodeInfo* node, const char* path, const GDBusInterfaceVTable* vtable,
            gpointer record, guint* id, GHashTable* table, const char* uuid, const char* failure, const char* success)
{
    // The record must already be in `table` under `uuid`, or the failure path could not free it.
    // `id` and `path` point into that record, while `uuid` must be a string of the caller's that
    // outlives it. `success` is a format with one %s for the UUID; `failure` is plain text.
    GError* error = nullptr;
    *id = g_dbus_connection_register_object(connection, path, node->interfaces[0], vtable, record, nullptr, &error);
    // GDBus holds its own reference to the interface description, so the node can go whether or
    // not the registration worked. Callers therefore must not unref it again.
    g_dbus_node_info_unref(node);
    if (*id == 0) {
        log_debug(kTag, "%s", failure);
        log_debug(kTag, "Error %s", error ? error->message : "");
        g_clear_error(&error);
        // This runs the table's destroy function and frees the record; its id is still 0, so no
        // unregistering is tried. From here on `record`, `path` and `id` are dangling, and only
        // the caller's `uuid` may be used.
        g_hash_table_remove(table, uuid);
        return kInvalid;
    }
    log_debug(kTag, success, uuid);
    return 0;
}

} // namespace

// Returns an application even when its object could not be exported; registration_id is then 0.
// The path and the service table are set up before anything can fail, so such an application can
// still be passed to vble_application_free(). A null adapter aborts the program.
vble_application* vble_create_application(vble_adapter* adapter)
{
    g_assert(adapter != NULL);
    vble_application* application = g_new0(vble_application, 1);
    application->path = g_strdup(kAppPath);
    // Borrowed: vble_application_free() does not unreference it, yet uses it to withdraw the
    // objects. The connection must therefore stay valid until the application has been freed.
    application->connection = vble_adapter_get_dbus_connection(adapter);
    // The table frees its own copy of each key and, through freeService(), each record. The same
    // pattern is used for characteristics and descriptors, so removing an entry is all it takes to
    // release one.
    application->services = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, freeService);

    GDBusNodeInfo* node = parseNode(kAppXml, "Unable to create manager node: %s\n");
    if (!node)
        return application;
    GError* error = nullptr;
    application->registration_id = g_dbus_connection_register_object(
        application->connection, application->path, node->interfaces[0], &kApplicationVTable, application, nullptr,
        &error);
    g_dbus_node_info_unref(node);
    if (application->registration_id == 0) {
        log_debug(kTag, "failed to publish application");
        g_clear_error(&error);
    } else {
        log_debug(kTag, "successfully published application");
    }
    return application;
}

// The services go first, because freeing them reads application->connection. The application's own
// object follows, and the path is freed only after the log line that may print it. Pointers to
// services, characteristics or their values obtained earlier are invalid afterwards.
void vble_application_free(vble_application* application)
{
    g_assert(application != NULL);
    log_debug(kTag, "freeing application %s", application->path);
    g_hash_table_destroy(application->services);
    unregisterObject(application->connection, &application->registration_id,
                     "error: could not unregister application %s", application->path);
    g_free(application->path);
    g_free(application);
}

// The string belongs to the application and is valid until vble_application_free().
const char* vble_application_get_path(const vble_application* application)
{
    g_assert(application != NULL);
    return application->path;
}

// The result is borrowed from the table, or null when the UUID is unknown. Keys are compared as
// text, so the same UUID written in another letter case is a different key.
vble_local_service* vble_application_get_service(const vble_application* application, const char* service_uuid)
{
    g_return_val_if_fail(application != NULL, nullptr);
    g_return_val_if_fail(is_valid_uuid(service_uuid), nullptr);
    return static_cast<vble_local_service*>(g_hash_table_lookup(application->services, service_uuid));
}

// Looks up the service first and then the characteristic inside it, so the same characteristic
// UUID can exist under several services. An unknown UUID gives null without a message; callers
// that treat this as an error log it themselves.
vble_local_characteristic* get_local_characteristic(const vble_application* application, const char* service_uuid,
                                                    const char* char_uuid)
{
    g_return_val_if_fail(application != NULL, nullptr);
    g_return_val_if_fail(is_valid_uuid(service_uuid), nullptr);
    g_return_val_if_fail(is_valid_uuid(char_uuid), nullptr);
    vble_local_service* s = vble_application_get_service(application, service_uuid);
    if (!s)
        return nullptr;
    return static_cast<vble_local_characteristic*>(g_hash_table_lookup(s->characteristics, char_uuid));
}

int vble_application_add_service(vble_application* application, const char* service_uuid)
{
    g_return_val_if_fail(application != NULL, kInvalid);
    g_return_val_if_fail(is_valid_uuid(service_uuid), kInvalid);
    // Parsed before the record is created, so a failure here leaves the table untouched and
    // nothing to clean up.
    GDBusNodeInfo* node = parseNode(kServiceXml, "Unable to create service node: %s\n");
    if (!node)
        return kInvalid;
    vble_local_service* s = g_new0(vble_local_service, 1);
    s->uuid = g_strdup(service_uuid);
    s->application = application;
    s->characteristics = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, freeCharacteristic);
    // The number is the count of services before this one is inserted: an empty table gives
    // service0, a table with two entries gives service2. The path therefore has to be made before
    // the insert below.
    s->path = g_strdup_printf("%s/service%d", application->path, int(g_hash_table_size(application->services)));
    // Inserted before it is exported, because publish() gets rid of a failed record by removing it
    // from this table. The key is a separate copy, since the table frees keys and records
    // independently.
    g_hash_table_insert(application->services, g_strdup(service_uuid), s);
    return publish(application->connection, node, s->path, &kServiceVTable, s, &s->registration_id,
                   application->services, service_uuid, "failed to publish local service",
                   "successfully published local service %s");
}

// The service must have been added already, because its path is the prefix of the new one. Returns
// 0 once the object is exported; on failure the new record is not left in the service.
int vble_application_add_characteristic(vble_application* application, const char* service_uuid,
                                        const char* char_uuid, guint8 permissions)
{
    g_return_val_if_fail(application != NULL, kInvalid);
    g_return_val_if_fail(is_valid_uuid(service_uuid), kInvalid);
    g_return_val_if_fail(is_valid_uuid(char_uuid), kInvalid);
    vble_local_service* s = vble_application_get_service(application, service_uuid);
    if (!s) {
        g_critical("service %s does not exist", service_uuid);
        return kInvalid;
    }
    GDBusNodeInfo* node = parseNode(kCharXml, "Unable to create node: %s\n");
    if (!node)
        return kInvalid;
    vble_local_characteristic* c = g_new0(vble_local_characteristic, 1);
    c->service_uuid = g_strdup(service_uuid);
    // A copy of its own, used to answer the "Service" property without going back to the service
    // record.
    c->service_path = g_strdup(s->path);
    c->uuid = g_strdup(char_uuid);
    c->permissions = permissions;
    // BlueZ sees only these texts. Both GetManagedObjects and the "Flags" property read this list,
    // so it must be kept in step with `permissions` if either is ever changed.
    c->flags = permissionsToFlags(permissions);
    c->descriptors = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, freeDescriptor);
    c->application = application;
    // Numbered within its service, again by the count before the insert: the second characteristic
    // of service0 ends in service0/char1.
    c->path = g_strdup_printf("%s/char%d", s->path, int(g_hash_table_size(s->characteristics)));
    g_hash_table_insert(s->characteristics, g_strdup(char_uuid), c);
    return publish(application->connection, node, c->path, &kCharacteristicVTable, c, &c->registration_id,
                   s->characteristics, char_uuid, "failed to publish local characteristic",
                   "successfully published local characteristic %s");
}

// Needs the service and the characteristic to exist. The descriptor keeps copies of both their
// UUIDs because its callbacks receive all three and the record has no pointer to its parent.
int vble_application_add_descriptor(vble_application* application, const char* service_uuid, const char* char_uuid,
                                    const char* desc_uuid, guint8 permissions)
{
    g_return_val_if_fail(application != NULL, kInvalid);
    g_return_val_if_fail(is_valid_uuid(service_uuid), kInvalid);
    g_return_val_if_fail(desc_uuid != NULL, kInvalid);
    vble_local_characteristic* c = get_local_characteristic(application, service_uuid, char_uuid);
    if (!c) {
        // A null UUID must not reach %s, so it is replaced by a readable text.
        g_critical("characteristic %s does not exist", char_uuid ? char_uuid : "(null)");
        return kInvalid;
    }
    GDBusNodeInfo* node = parseNode(kDescXml, "Unable to create descriptor node: %s\n");
    if (!node)
        return kInvalid;
    vble_local_descriptor* d = g_new0(vble_local_descriptor, 1);
    d->char_path = g_strdup(c->path);
    d->uuid = g_strdup(desc_uuid);
    d->char_uuid = g_strdup(char_uuid);
    d->service_uuid = g_strdup(service_uuid);
    d->flags = permissionsToFlags(permissions);
    d->application = application;
    // Built on the characteristic's path and numbered within it, for example service0/char1/desc0.
    d->path = g_strdup_printf("%s/desc%d", c->path, int(g_hash_table_size(c->descriptors)));
    g_hash_table_insert(c->descriptors, g_strdup(desc_uuid), d);
    return publish(application->connection, node, d->path, &kDescriptorVTable, d, &d->registration_id,
                   c->descriptors, desc_uuid, "failed to publish local descriptor",
                   "successfully published local descriptor %s");
}

// On success the characteristic takes over `byteArray` and frees the previous value. On failure
// nothing is taken and the caller still has to free the array. No signal is sent, so subscribers
// hear of the value only through vble_application_notify(). A read callback may call this to
// supply the value that is then returned.
int vble_application_set_char_value(vble_application* application, const char* service_uuid,
                                    const char* char_uuid, GByteArray* byteArray)
{
    g_return_val_if_fail(application != NULL, kInvalid);
    g_return_val_if_fail(service_uuid != NULL, kInvalid);
    g_return_val_if_fail(char_uuid != NULL, kInvalid);
    g_return_val_if_fail(byteArray != NULL, kInvalid);
    g_return_val_if_fail(is_valid_uuid(service_uuid), kInvalid);
    g_return_val_if_fail(is_valid_uuid(char_uuid), kInvalid);
    vble_local_characteristic* c = get_local_characteristic(application, service_uuid, char_uuid);
    if (!c) {
        g_critical("%s: characteristic with uuid %s does not exist", __func__, char_uuid);
        return kInvalid;
    }
    storeValue(&c->value, byteArray, c->uuid);
    return 0;
}

// Ownership is as in vble_application_set_char_value(): the array is taken over only when the
// result is 0.
int vble_application_set_desc_value(vble_application* application, const char* service_uuid,
                                    const char* char_uuid, const char* desc_uuid, GByteArray* byteArray)
{
    g_return_val_if_fail(application != NULL, kInvalid);
    g_return_val_if_fail(service_uuid != NULL, kInvalid);
    g_return_val_if_fail(char_uuid != NULL, kInvalid);
    g_return_val_if_fail(byteArray != NULL, kInvalid);
    g_return_val_if_fail(is_valid_uuid(service_uuid), kInvalid);
    g_return_val_if_fail(is_valid_uuid(char_uuid), kInvalid);
    g_return_val_if_fail(is_valid_uuid(desc_uuid), kInvalid);
    vble_local_characteristic* c = get_local_characteristic(application, service_uuid, char_uuid);
    vble_local_descriptor* d = c ? findDescriptor(c, desc_uuid) : nullptr;
    if (!d) {
        // Logs the UUID whose lookup failed: the characteristic's when that is missing, otherwise
        // the descriptor's.
        g_critical("%s: characteristic with uuid %s does not exist", __func__, c ? desc_uuid : char_uuid);
        return kInvalid;
    }
    storeValue(&d->value, byteArray, d->uuid);
    return 0;
}

// Returns the stored array itself, not a copy. The caller must not free it, and the next write or
// vble_application_set_char_value() on this characteristic makes the pointer invalid. Null means
// either that no value is set or that the lookup failed; only the latter logs a message.
GByteArray* vble_application_get_char_value(const vble_application* application, const char* service_uuid,
                                            const char* char_uuid)
{
    g_return_val_if_fail(application != NULL, nullptr);
    g_return_val_if_fail(service_uuid != NULL, nullptr);
    g_return_val_if_fail(char_uuid != NULL, nullptr);
    g_return_val_if_fail(g_uuid_string_is_valid(service_uuid), nullptr);
    g_return_val_if_fail(g_uuid_string_is_valid(char_uuid), nullptr);
    vble_local_characteristic* c = get_local_characteristic(application, service_uuid, char_uuid);
    if (!c) {
        g_critical("%s: characteristic with uuid %s does not exist", __func__, char_uuid);
        return nullptr;
    }
    return c->value;
}

// Sends `byteArray` without storing it, so a later ReadValue still returns the old value unless
// vble_application_set_char_value() is called too. The array stays with the caller. The
// subscription state is not checked here; vble_application_char_is_notifying() tells it.
int vble_application_notify(const vble_application* application, const char* service_uuid, const char* char_uuid,
                            const GByteArray* byteArray)
{
    g_return_val_if_fail(application != NULL, kInvalid);
    g_return_val_if_fail(byteArray != NULL, kInvalid);
    g_return_val_if_fail(is_valid_uuid(service_uuid), kInvalid);
    g_return_val_if_fail(is_valid_uuid(char_uuid), kInvalid);
    vble_local_characteristic* c = get_local_characteristic(application, service_uuid, char_uuid);
    if (!c) {
        g_critical("%s: characteristic %s does not exist", __func__, char_uuid);
        return kInvalid;
    }
    return emitValue(c, byteArray);
}

// TRUE between a StartNotify and the next StopNotify from the bus. FALSE also covers invalid
// arguments and an unknown characteristic, so it does not prove that the characteristic exists.
gboolean vble_application_char_is_notifying(const vble_application* application, const char* service_uuid,
                                            const char* char_uuid)
{
    g_return_val_if_fail(application != NULL, FALSE);
    g_return_val_if_fail(is_valid_uuid(service_uuid), FALSE);
    g_return_val_if_fail(is_valid_uuid(char_uuid), FALSE);
    vble_local_characteristic* c = get_local_characteristic(application, service_uuid, char_uuid);
    if (!c) {
        g_critical("%s: characteristic %s does not exist", __func__, char_uuid);
        return FALSE;
    }
    return c->notifying;
}

// Generates one setter per callback field. A null callback aborts, so a callback can be replaced
// but not cleared once it is set. Until a setter is called the field is null from g_new0(), and
// the handlers then skip the callback.
#define VBLE_APPLICATION_CB_SETTER(fn, type, field)       \
    void fn(vble_application* application, type callback) \
    {                                                     \
        g_assert(application != NULL);                    \
        g_assert(callback != NULL);                       \
        application->field = callback;                    \
    }

// The callback type must match the field's type, so a mixed-up pair with different signatures
// fails to compile. Setters take effect from the next incoming call, because the handlers read the
// field each time.
VBLE_APPLICATION_CB_SETTER(vble_application_set_char_read_cb, onLocalCharacteristicRead, read_char_cb)
VBLE_APPLICATION_CB_SETTER(vble_application_set_char_write_cb, onLocalCharacteristicWrite, write_char_cb)
VBLE_APPLICATION_CB_SETTER(vble_application_set_desc_read_cb, onLocalDescriptorRead, read_desc_cb)
VBLE_APPLICATION_CB_SETTER(vble_application_set_desc_write_cb, onLocalDescriptorWrite, write_desc_cb)
VBLE_APPLICATION_CB_SETTER(vble_application_set_char_start_notify_cb, onLocalCharacteristicStartNotify, notify_char_cb)
VBLE_APPLICATION_CB_SETTER(vble_application_set_char_stop_notify_cb, onLocalCharacteristicStopNotify,
                           stop_notify_char_cb)
