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

} // namespace vblegatt
