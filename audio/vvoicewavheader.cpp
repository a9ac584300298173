/*
 * Decodes the fixed 44-byte header at the start of a WAV voice message, judges it, and builds or
 * patches such headers. A header is filled by read, which hands its bytes to parse; the const
 * methods then work from the stored fields alone. Parsing tests nothing but the length, so a
 * successful read says nothing about the format: formatProblem decides that. The two static
 * functions stand apart from any caller's object, one producing a fresh header, the other
 * correcting the two size fields of a file in place.
 */
#include "vvoicewavheader.h"

#include <QIODevice>
#include <QStringList>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace {

// There is no bounds check here: the length test in parse keeps the furthest read, four bytes at
// offset 40, inside the 44. Reading through a byte pointer makes unaligned offsets and the host's
// byte order irrelevant.
template <typename T>
T at(const QByteArray& b, int offset)
{
    return qFromLittleEndian<T>(reinterpret_cast<const uchar*>(b.constData()) + offset);
}

} // namespace

bool VVoiceWavHeader::parse(const QByteArray& bytes)
{
    if (bytes.size() < kSize)
        return false;
    chunkId = bytes.mid(0, 4);
    chunkSize = at<uint32_t>(bytes, 4);
    waveId = bytes.mid(8, 4);
    formatId = bytes.mid(12, 4);
    // The format chunk's length at bytes 16 to 19 is not kept. A longer chunk pushes the data tag
    // away from byte 36, so it shows as a wrong dataId.
    audioFormat = at<uint16_t>(bytes, 20);
    channels = at<int16_t>(bytes, 22);
    sampleRate = at<uint32_t>(bytes, 24);
    byteRate = at<int32_t>(bytes, 28);
    bytesPerFrame = at<uint16_t>(bytes, 32);
    bitsPerSample = at<uint16_t>(bytes, 34);
    dataId = bytes.mid(36, 4);
    // The size is read as signed: FF FF FF FF becomes -1, which the methods below treat as no
    // data.
    dataSize = at<int32_t>(bytes, 40);
    return true;
}

bool VVoiceWavHeader::read(QIODevice* device)
{
    if (!device)
        return false;
    // On success the device is left at byte 44, the first sample.
    const QByteArray bytes = device->read(kSize);
    // A short read is a truncated file, not a header.
    return bytes.size() == kSize && parse(bytes);
}

int VVoiceWavHeader::lengthSeconds() const
{
    // 64 bits: a hostile byte rate times the channel count overflows 32.
    const qint64 perSecond = qint64(byteRate) * qint64(channels);
    if (perSecond <= 0 || dataSize < 0)
        return 0;
    // For 16000 Hz mono the divisor is 32000, so 80000 bytes give 2 seconds; the fraction is
    // dropped.
    return int(qint64(dataSize) / perSecond);
}

QString VVoiceWavHeader::formatProblem() const
{
    // The first mismatch is the one reported, so the order runs from the container down to the
    // data size.
    if (chunkId != "RIFF" || waveId != "WAVE")
        return QStringLiteral("not a RIFF/WAVE file");
    if (formatId != "fmt ")
        return QStringLiteral("no format chunk where expected");
    if (audioFormat != 1)
        return QStringLiteral("audio format %1, not PCM").arg(audioFormat);
    if (bitsPerSample != 16)
        return QStringLiteral("%1-bit samples, not 16-bit").arg(bitsPerSample);
    if (channels != 1)
        return QStringLiteral("%1 channels, not mono").arg(channels);
    if (sampleRate != kRate)
        return QStringLiteral("%1 Hz, not %2 Hz").arg(sampleRate).arg(kRate);
    // Both derived fields must agree with the format already checked: 2 bytes a frame and 16000 x
    // 2 = 32000 bytes a second.
    if (bytesPerFrame != kFrameBytes || byteRate != int32_t(kRate) * kFrameBytes)
        return QStringLiteral("byte rate %1 and frame size %2 do not match 16-bit mono at %3 Hz")
            .arg(byteRate)
            .arg(bytesPerFrame)
            .arg(kRate);
    if (dataId != "data")
        return QStringLiteral("no data chunk where expected");
    // Sizes of 0 and 1 end here, and so do negative ones.
    if (dataSize < kFrameBytes)
        return QStringLiteral("data size %1 holds no samples").arg(dataSize);
    return QString();
}

qint64 VVoiceWavHeader::playableBytes(qint64 fileBytes) const
{
    if (dataSize <= 0)
        return 0;
    const qint64 inFile = std::max<qint64>(0, fileBytes - kSize);
    // The smallest of three limits wins. With 5000 bytes declared in a 1045-byte file, 1001 bytes
    // follow the header and the result is 1000, as half a frame is not played.
    const qint64 bytes = std::min({qint64(dataSize), inFile, kMaxDataBytes});
    return bytes - bytes % kFrameBytes;
}

bool VVoiceWavHeader::matchSizesToData(QIODevice* device)
{
    // Patching needs to go back over what was read, so a sequential device is refused before
    // anything is touched.
    if (!device || !device->isReadable() || !device->isWritable() || device->isSequential() || !device->seek(0))
        return false;
    VVoiceWavHeader h;
    if (!h.read(device) || h.chunkId != "RIFF" || h.waveId != "WAVE" || h.dataId != "data")
        return false;
    // Whole frames of the declared layout, within what the signed size
    // fields hold.
    const int frame = std::max<int>(1, h.bytesPerFrame);
    // The RIFF size is 36 more than the data size, so capping the data at 0x7FFFFFFF - 36 keeps
    // both fields in the signed range.
    qint64 data = std::min<qint64>(device->size() - kSize, 0x7FFFFFFFll - (kSize - 8));
    // A 1047-byte file with 2-byte frames holds 1003 bytes after the header: 1002 are declared as
    // data and 1038 as the RIFF size. The odd byte stays in the file.
    data = std::max<qint64>(0, data - data % frame);
    uchar sizes[4];
    qToLittleEndian<uint32_t>(uint32_t(data + kSize - 8), sizes);
    if (!device->seek(4) || device->write(reinterpret_cast<const char*>(sizes), 4) != 4)
        return false;
    qToLittleEndian<uint32_t>(uint32_t(data), sizes);
    return device->seek(40) && device->write(reinterpret_cast<const char*>(sizes), 4) == 4;
}

QByteArray VVoiceWavHeader::canonical(uint32_t rate, int channels, uint32_t dataBytes)
{
    // A channel count below 1 is taken as 1. Two channels make a 4-byte frame, and the count
    // stored at byte 22 is derived back from it, so the two cannot disagree.
    const uint16_t frame = uint16_t(kFrameBytes * std::max(1, channels));
    uchar p[kSize] = {};
    std::memcpy(p, "RIFF", 4);
    qToLittleEndian<uint32_t>(dataBytes + kSize - 8, p + 4);
    std::memcpy(p + 8, "WAVEfmt ", 8);
    qToLittleEndian<uint32_t>(16, p + 16);
    qToLittleEndian<uint16_t>(1, p + 20);
    qToLittleEndian<uint16_t>(uint16_t(frame / kFrameBytes), p + 22);
    qToLittleEndian<uint32_t>(rate, p + 24);
    qToLittleEndian<uint32_t>(rate * frame, p + 28);
    qToLittleEndian<uint16_t>(frame, p + 32);
    qToLittleEndian<uint16_t>(16, p + 34);
    std::memcpy(p + 36, "data", 4);
    qToLittleEndian<uint32_t>(dataBytes, p + 40);
    return QByteArray(reinterpret_cast<const char*>(p), kSize);
}

QString VVoiceWavHeader::describe() const
{
    // Identifiers are shown as text; bytes that are not printable are
    // escaped so outside data never reaches the log raw. Joined, not
    // formatted: a '%' in the file must not act as a placeholder.
    auto id = [](const QByteArray& b) { return QString::fromLatin1(b.toPercentEncoding(" ")); };
    const QStringList lines = {
        QStringLiteral("ChunckID: ") + id(chunkId),
        QStringLiteral("ChunckSize: ") + QString::number(chunkSize),
        QStringLiteral("WaveID: ") + id(waveId),
        QStringLiteral("Format: ") + id(formatId),
        QStringLiteral("AudioFormat: ") + QString::number(audioFormat),
        QStringLiteral("Channels: ") + QString::number(channels),
        QStringLiteral("SampleRate: ") + QString::number(sampleRate),
        QStringLiteral("ByteRate: ") + QString::number(byteRate),
        QStringLiteral("BytePerSample: ") + QString::number(bytesPerFrame),
        QStringLiteral("SampleDepth: ") + QString::number(bitsPerSample),
        QStringLiteral("DataID: ") + id(dataId),
        QStringLiteral("DataSize: ") + QString::number(dataSize),
        QStringLiteral("Time: ") + QString::number(lengthSeconds()),
    };
    return lines.join(QLatin1Char('\n'));
}
