#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

class QIODevice;

// The canonical 44-byte RIFF/WAVE header of a voice message, read field by
// field (little-endian) from the start of the file. The samples follow it.
struct VVoiceWavHeader
{
    static constexpr int kSize = 44;
    // The radio's voice format, as the recorder writes it: PCM, 16-bit,
    // 16000 Hz, mono.
    static constexpr uint32_t kRate = 16000;
    static constexpr int kFrameBytes = 2;
    // The recorder's own limit: no message keys the transmitter longer.
    static constexpr int kMaxSeconds = 90;
    static constexpr qint64 kMaxDataBytes = qint64(kMaxSeconds) * kRate * kFrameBytes;

    QByteArray chunkId;      // "RIFF"
    uint32_t chunkSize = 0;
    QByteArray waveId;       // "WAVE"
    QByteArray formatId;     // "fmt "
    uint16_t audioFormat = 0;
    int16_t channels = 0;
    uint32_t sampleRate = 0;
    int32_t byteRate = 0;
    uint16_t bytesPerFrame = 0;
    uint16_t bitsPerSample = 0;
    QByteArray dataId;       // "data"
    int32_t dataSize = 0;

    // Parses the first kSize bytes; false (fields untouched) when shorter.
    bool parse(const QByteArray& bytes);
    // Reads kSize bytes from the device's current position and parses them.
    bool read(QIODevice* device);

    // Whole seconds: data size / (byte rate x channels); 0 when that
    // product is not positive or the size is negative.
    int lengthSeconds() const;

    // Why the header does not describe a message in the radio's format
    // (RIFF/WAVE, PCM, 16-bit, 16000 Hz, mono, a data chunk of a valid
    // size); empty when it does.
    QString formatProblem() const;

    // The bytes of samples to play from a file of `fileBytes` bytes: the
    // data chunk's declared size, never past the file's end nor beyond
    // kMaxSeconds, in whole frames. 0 when the header's size is invalid.
    qint64 playableBytes(qint64 fileBytes) const;

    // Makes the RIFF and data chunk sizes of a canonical header (data chunk
    // at byte 36) declare the whole frames the file holds after the header,
    // as a recording stopped without its end leaves them unset. The device
    // must be open for reading and writing. False (nothing written) when it
    // holds no such header or the sizes cannot be written.
    static bool matchSizesToData(QIODevice* device);

    // A canonical 16-bit PCM header of the rate and channel count that
    // declares `dataBytes` bytes of samples.
    static QByteArray canonical(uint32_t rate, int channels, uint32_t dataBytes);

    // One line per field, as the voice panels log a header.
    QString describe() const;
};
