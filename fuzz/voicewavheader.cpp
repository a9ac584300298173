// A voice message's header from arbitrary bytes: shorter than 44 bytes is
// no header; otherwise the length is never negative, describing it never
// fails whatever the identifiers hold, and a header that passes the format
// check is the radio's format with a play length within the file, the data
// chunk's declared size and the 90 s limit, in whole frames. Sizes matched
// to the data keep the file's length and declare the whole frames after the
// header; a file refused is left as it was.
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
    {
        QByteArray edited = bytes;
        QBuffer file(&edited);
        file.open(QIODevice::ReadWrite);
        const bool matched = VVoiceWavHeader::matchSizesToData(&file);
        if (edited.size() != bytes.size() || (!matched && edited != bytes))
            std::abort();
        if (matched) {
            VVoiceWavHeader after;
            after.parse(edited);
            const qint64 data = after.dataSize;
            const qint64 frame = qMax<qint64>(1, after.bytesPerFrame);
            const qint64 held = qint64(size) - VVoiceWavHeader::kSize;
            if (!ok || data < 0 || data > held || held - data >= frame || data % frame != 0
                || qint64(after.chunkSize) != data + VVoiceWavHeader::kSize - 8)
                std::abort();
        }
    }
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
    const qint64 playable = header.playableBytes(qint64(size));
    if (playable < 0 || playable % VVoiceWavHeader::kFrameBytes != 0 || playable > qMax(0, header.dataSize)
        || playable > qint64(size) - VVoiceWavHeader::kSize || playable > VVoiceWavHeader::kMaxDataBytes)
        std::abort();
    if (header.formatProblem().isEmpty()
        && (header.chunkId != "RIFF" || header.waveId != "WAVE" || header.dataId != "data" || header.audioFormat != 1
            || header.channels != 1 || header.sampleRate != VVoiceWavHeader::kRate || header.bitsPerSample != 16
            || header.dataSize < VVoiceWavHeader::kFrameBytes))
        std::abort();
    return 0;
}
