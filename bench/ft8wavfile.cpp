/*
 * Turns a WAV recording into FT8 decode lines in two steps that share no state. readWav() loads a
 * bounded part of the file and hands it to parseWav(), which walks the RIFF chunks and fills a
 * window of exactly kWindowSamples floats. decodeWindow() then runs that window through a worker
 * of its own. On failure the readers return false with a text in error, and the window is left as
 * it was.
 */
#include "ft8wavfile.h"

#include "ftxmodemworker.h"

#include <QFile>

#include <cstring>

namespace ft8wav {

namespace {

// Built from unsigned bytes, so the result depends on neither alignment nor host byte order, and a
// high byte is not sign-extended.
quint32 le32(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return quint32(u[0]) | quint32(u[1]) << 8 | quint32(u[2]) << 16 | quint32(u[3]) << 24;
}

quint16 le16(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return quint16(u[0] | u[1] << 8);
}

} // namespace

bool parseWav(const QByteArray& file, QVector<float>* window, QString* error)
{
    const char* d = file.constData();
    const qint64 size = file.size();
    if (size < 12 || std::memcmp(d, "RIFF", 4) != 0 || std::memcmp(d + 8, "WAVE", 4) != 0) {
        *error = QStringLiteral("not a RIFF/WAVE file");
        return false;
    }
    bool haveFormat = false;
    quint16 channels = 0;
    qint64 pos = 12;
    // Runs while a whole 8-byte chunk header fits. Positions are 64-bit, so a huge length just
    // ends the loop. A chunk of length 5 advances by 8 + 5 + 1 = 14.
    while (pos + 8 <= size) {
        const quint32 length = le32(d + pos + 4);
        const qint64 body = pos + 8;
        const qint64 available = size - body;
        if (std::memcmp(d + pos, "fmt ", 4) == 0) {
            // The last field read below, the bit depth, ends at byte 16.
            if (length < 16 || available < 16) {
                *error = QStringLiteral("short format chunk");
                return false;
            }
            const quint16 format = le16(d + body);
            channels = le16(d + body + 2);
            const quint32 rate = le32(d + body + 4);
            const quint16 bits = le16(d + body + 14);
            // 0xFFFE is the extensible format tag, whose first 16 bytes have the same layout as
            // plain PCM.
            if ((format != 1 && format != 0xFFFE) || bits != 16 || (channels != 1 && channels != 2)
                || rate != kRate) {
                *error = QStringLiteral("need 16-bit PCM, mono or stereo, %1 Hz (got format %2, %3 bits, %4 "
                                        "channels, %5 Hz)")
                             .arg(kRate).arg(format).arg(bits).arg(channels).arg(rate);
                return false;
            }
            haveFormat = true;
        } else if (std::memcmp(d + pos, "data", 4) == 0) {
            // The frame size comes from the channel count, which is still 0 here and would make
            // the division below fail.
            if (!haveFormat) {
                *error = QStringLiteral("data before the format chunk");
                return false;
            }
            // A length past the end (a recording cut short) reads what is there.
            const qint64 bytes = qMin<qint64>(length, available);
            const qint64 frameBytes = 2 * channels;
            const qint64 frames = qMin<qint64>(bytes / frameBytes, kWindowSamples);
            // Zeroed in one go (the element-wise fill was most of a parse).
            window->clear();
            // Growing from empty zeroes the samples, so a short recording is padded with silence.
            window->resize(kWindowSamples);
            for (qint64 i = 0; i < frames; ++i) {
                // Only the first channel is taken. Dividing by 32768 maps -32768 to -1.0 and 16384
                // to 0.5.
                const qint16 s = qint16(le16(d + body + i * frameBytes));
                (*window)[int(i)] = s / 32768.0f;
            }
            return true;
        }
        // Chunks are padded to an even length.
        pos = body + qint64(length) + (length & 1);
    }
    *error = haveFormat ? QStringLiteral("no data chunk") : QStringLiteral("no format chunk");
    return false;
}

bool readWav(const QString& path, QVector<float>* window, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = f.errorString();
        return false;
    }
    // A 15 s stereo window and generous headers; the rest is not needed.
    return parseWav(f.read(qint64(kWindowSamples) * 4 + 65536), window, error);
}

QStringList decodeWindow(const QVector<float>& window)
{
    FTxModemWorker worker(nullptr, kRate);
    QStringList lines;
    // A direct connection appends the lines during the emit itself; no event loop runs here to
    // deliver a queued call before the return.
    QObject::connect(&worker, &FTxModemWorker::decodeMessage, &worker,
        [&lines](const QStringList& l) { lines += l; }, Qt::DirectConnection);
    worker.dataSink(window);
    worker.decodeProcess();
    return lines;
}

} // namespace ft8wav
