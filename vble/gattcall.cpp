/*
 * Sends the ReadValue and WriteValue calls of GATT records to BlueZ and brings the replies back.
 * Each call allocates a ValueCall that travels as the user data of the asynchronous D-Bus call;
 * onRead or onWrite hands the result to the record's callback and frees it. A cancelled call skips
 * the callback, because its record is gone, but still releases what the call held.
 */
#include "gattcall.h"

#include "logger.h"
#include "utility.h"

namespace vblegatt {

bool droppedAsCancelled(GError** error)
{
    // Any other error stays set for the caller to report and free; no error at all gives false.
    if (*error && g_error_matches(*error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        g_clear_error(error);
        return true;
    }
    return false;
}

// The result is a floating reference, which the g_variant_new() around it takes over.
GVariant* valueOptions(const char* type)
{
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&b, "{sv}", "offset", g_variant_new_uint16(0));
    if (type)
        g_variant_builder_add(&b, "{sv}", "type", g_variant_new_string(type));
    return g_variant_builder_end(&b);
}

GVariant* bytesVariant(const GByteArray* bytes)
{
    return g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, bytes->data, bytes->len, sizeof(guint8));
}

namespace {

// State of one call in flight, freed by its reply handler. The tag is not copied, so it must stay
// valid until the reply.
struct ValueCall
{
    ValueDone done;
    gpointer record;
    const char* tag;
    GVariant* written; // the bytes of a write, NULL for a read
};

void logFailure(const char* tag, const char* method, const GError* error)
{
    log_debug(tag, "failed to call '%s' (error %d: %s)", method, error->code, error->message);
}

void onRead(GObject* source, GAsyncResult* res, gpointer user_data)
{
    ValueCall* call = static_cast<ValueCall*>(user_data);
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, &error);
    // Tested before the record is used: after a cancel that pointer may dangle, while the
    // ValueCall is still valid.
    if (!droppedAsCancelled(&error)) {
        GByteArray* bytes = nullptr;
        if (reply) {
            GVariant* child = g_variant_get_child_value(reply, 0);
            bytes = g_variant_get_byte_array(child);
            g_variant_unref(child);
        }
        call->done(call->record, bytes, error);
        if (bytes)
            g_byte_array_free(bytes, TRUE);
        if (error) {
            logFailure(call->tag, "ReadValue", error);
            g_clear_error(&error);
        }
    }
    if (reply)
        g_variant_unref(reply);
    g_free(call);
}

void onWrite(GObject* source, GAsyncResult* res, gpointer user_data)
{
    ValueCall* call = static_cast<ValueCall*>(user_data);
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, &error);
    if (!droppedAsCancelled(&error)) {
        GByteArray* bytes = g_variant_get_byte_array(call->written);
        call->done(call->record, bytes, error);
        g_byte_array_free(bytes, TRUE);
        if (error) {
            logFailure(call->tag, "WriteValue", error);
            g_clear_error(&error);
        }
    }
    if (reply)
        g_variant_unref(reply);
    g_variant_unref(call->written);
    g_free(call);
}

ValueCall* newCall(ValueDone done, gpointer record, const char* tag)
{
    ValueCall* call = g_new0(ValueCall, 1);
    call->done = done;
    call->record = record;
    call->tag = tag;
    return call;
}

} // namespace

void readValue(GDBusConnection* connection, const char* path, const char* iface, GCancellable* cancellable,
               const char* tag, ValueDone done, gpointer record)
{
    // GDBus turns a reply of another type than "(ay)" into an error, so onRead can take child 0 as
    // a byte array without a test.
    g_dbus_connection_call(connection, "org.bluez", path, iface, "ReadValue",
                           g_variant_new("(@a{sv})", valueOptions(nullptr)), G_VARIANT_TYPE("(ay)"),
                           G_DBUS_CALL_FLAGS_NONE, -1, cancellable, onRead, newCall(done, record, tag));
}

void writeValue(GDBusConnection* connection, const char* path, const char* iface, const GByteArray* bytes,
                const char* type, GCancellable* cancellable, const char* tag, ValueDone done, gpointer record)
{
    ValueCall* call = newCall(done, record, tag);
    // Sinking the floating reference keeps the bytes past g_variant_new(), which then adds its own
    // reference instead of consuming this one. onWrite reports these bytes to the record and drops
    // the reference.
    call->written = g_variant_ref_sink(bytesVariant(bytes));
    g_dbus_connection_call(connection, "org.bluez", path, iface, "WriteValue",
                           g_variant_new("(@ay@a{sv})", call->written, valueOptions(type)), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, -1, cancellable, onWrite, call);
}

} // namespace vblegatt
