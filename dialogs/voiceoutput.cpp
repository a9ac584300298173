#include "voiceoutput.h"

#include "vvoicewavheader.h"

#include <QAudioDeviceInfo>
#include <QAudioFormat>
#include <QAudioOutput>
#include <QDebug>
#include <QFile>

QAudioOutput* createVoiceOutput(QObject* parent)
{
    const auto devices = QAudioDeviceInfo::availableDevices(QAudio::AudioOutput);
    for (const QAudioDeviceInfo& info : devices) {
        if (!info.deviceName().contains(QLatin1String("mixplayback"), Qt::CaseInsensitive))
            continue;
        qDebug() << "preferred input device found:" << info.deviceName();
        qDebug() << "new input device:" << info.deviceName();
        QAudioFormat format;
        format.setCodec(QStringLiteral("audio/pcm"));
        format.setSampleRate(16000);
        format.setSampleSize(16);
        format.setChannelCount(1);
        format.setSampleType(QAudioFormat::SignedInt);
        format.setByteOrder(QAudioFormat::LittleEndian);
        return new QAudioOutput(info, format, parent);
    }
    qDebug() << "can't found playback device";
    return nullptr;
}

bool openVoiceMessage(QFile& file, const QString& fileName, VVoiceWavHeader& header)
{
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
    qDebug().noquote() << header.describe();
    return true;
}
