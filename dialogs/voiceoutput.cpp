/*
 * Finds the playback device for voice messages and reads their WAV files into memory. Both create
 * functions go through the same search, so a plain output and a threaded player get the same
 * device and format. On the file side, readVoiceMessage builds on openVoiceMessage and adds the
 * format check, the length limits and the trimming to whole frames.
 */
#include "voiceoutput.h"

#include "vlogcategories.h"
#include "vthreadedplayer.h"
#include "vvoicewavheader.h"

#include <QAudioDeviceInfo>
#include <QAudioFormat>
#include <QAudioOutput>
#include <QDebug>
#include <QFile>

namespace {

// The voice messages' device and format; false (logged) without a device.
bool findVoiceDevice(QAudioDeviceInfo& device, QAudioFormat& format)
{
    // Searched anew on each call, so a device that appears later is found by the next one. The
    // first match in Qt's order wins.
    const auto devices = QAudioDeviceInfo::availableDevices(QAudio::AudioOutput);
    for (const QAudioDeviceInfo& info : devices) {
        if (!info.deviceName().contains(QLatin1String("mixplayback"), Qt::CaseInsensitive))
            continue;
        qDebug() << "preferred input device found:" << info.deviceName();
        qDebug() << "new input device:" << info.deviceName();
        // One second of this format is 16000 samples of 2 bytes, 32000 bytes.
        format.setCodec(QStringLiteral("audio/pcm"));
        format.setSampleRate(16000);
        format.setSampleSize(16);
        format.setChannelCount(1);
        format.setSampleType(QAudioFormat::SignedInt);
        format.setByteOrder(QAudioFormat::LittleEndian);
        device = info;
        return true;
    }
    // Device and format are left as the caller passed them.
    qDebug() << "can't found playback device";
    return false;
}

} // namespace

QAudioOutput* createVoiceOutput(QObject* parent)
{
    QAudioDeviceInfo device;
    QAudioFormat format;
    return findVoiceDevice(device, format) ? new QAudioOutput(device, format, parent) : nullptr;
}

VThreadedPlayer* createVoicePlayer(QObject* parent)
{
    QAudioDeviceInfo device;
    QAudioFormat format;
    return findVoiceDevice(device, format) ? new VThreadedPlayer(device, format, parent) : nullptr;
}

bool openVoiceMessage(QFile& file, const QString& fileName, VVoiceWavHeader& header)
{
    // QFile must not be given a new name while open, so a file still open from an earlier message
    // is closed first.
    file.close();
    file.setFileName(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug() << "can't open" << fileName;
        return false;
    }
    if (!header.read(&file)) {
        qDebug() << "can't play" << fileName << ": shorter than its header";
        file.close();
        return false;
    }
    // On success the file stays open for the caller. The format is not judged here.
    qDebug().noquote() << header.describe();
    return true;
}

bool readVoiceMessage(const QString& fileName, QByteArray& samples)
{
    // Cleared before anything can fail, so a false return leaves no samples of an earlier message.
    samples.clear();
    QFile file;
    VVoiceWavHeader header;
    if (!openVoiceMessage(file, fileName, header))
        return false;
    const QString problem = header.formatProblem();
    if (!problem.isEmpty()) {
        qCWarning(logAudio).noquote() << "can't play" << fileName << ":" << problem;
        return false;
    }
    const qint64 bytes = header.playableBytes(file.size());
    // A shortfall is only logged and the available part is still used. With 32000 bytes declared
    // and 16000 present after the header, the second warning is logged and half a second remains.
    if (bytes < header.dataSize) {
        if (header.dataSize > VVoiceWavHeader::kMaxDataBytes)
            qCWarning(logAudio).noquote() << fileName << ": longer than" << VVoiceWavHeader::kMaxSeconds
                                          << "s, only the first" << VVoiceWavHeader::kMaxSeconds << "s are sent";
        else
            qCWarning(logAudio).noquote() << fileName << ": the data chunk declares" << header.dataSize
                                          << "bytes, the file holds" << bytes << "of them";
    }
    // Starts at the first sample, wherever reading the header left the position.
    file.seek(VVoiceWavHeader::kSize);
    // May return less than asked. With 2-byte frames, 4001 bytes are cut to 4000 below.
    samples = file.read(bytes);
    // A file cut meanwhile: whole frames of what was there.
    samples.chop(samples.size() % VVoiceWavHeader::kFrameBytes);
    // Reached with an empty data chunk, a failed read or less than one frame.
    if (samples.isEmpty()) {
        qCWarning(logAudio).noquote() << "can't play" << fileName << ": no samples in the file";
        return false;
    }
    return true;
}
