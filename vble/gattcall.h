#pragma once

#include <gio/gio.h>

// Shared handling of the GATT records' D-Bus replies.
namespace vblegatt {

// A reply that ended because its record was freed (the record's cancellable
// was cancelled): the record must not be touched. Frees the error.
bool droppedAsCancelled(GError** error);

// {"offset": uint16 0} plus, when given, {"type": type}.
GVariant* valueOptions(const char* type);

// A new GVariant "ay" holding a copy of the bytes.
GVariant* bytesVariant(const GByteArray* bytes);

// Hands a record the result of its ReadValue or WriteValue: the bytes read
// (NULL after a failed read) or written, and the error; both are valid during
// the call only.
typedef void (*ValueDone)(gpointer record, const GByteArray* value, const GError* error);

// ReadValue / WriteValue (options {"offset": 0} and, when given, "type") on
// the remote object `path` of `iface`, under the record's cancellable. The
// reply reaches `done` unless the record was freed meanwhile; a failure is
// then logged DEBUG "failed to call '<method>' (error <code>: <message>)"
// under `tag`.
void readValue(GDBusConnection* connection, const char* path, const char* iface, GCancellable* cancellable,
               const char* tag, ValueDone done, gpointer record);
void writeValue(GDBusConnection* connection, const char* path, const char* iface, const GByteArray* bytes,
                const char* type, GCancellable* cancellable, const char* tag, ValueDone done, gpointer record);

} // namespace vblegatt
