// A voice message's header from arbitrary bytes: shorter than 44 bytes is
// no header; otherwise the length is never negative, and describing it
// never fails, whatever the identifiers hold.
#include "vvoicewavheader.h"

#include <QBuffer>
#include <QByteArray>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    VVoiceWavHeader header;
    const bool ok = header.read(&buffer);
    if (ok != (size >= size_t(VVoiceWavHeader::kSize)))
        std::abort();
    if (!ok)
        return 0;
    const int seconds = header.lengthSeconds();
    if (seconds < 0)
        std::abort();
    // Within what the data size allows at one byte per second.
    if (header.dataSize >= 0 && seconds > header.dataSize)
        std::abort();
    if (header.describe().count(QLatin1Char('\n')) != 12)
        std::abort();
    return 0;
}
