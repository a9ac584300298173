#include "voiceoutput.h"

#include <QAudioDeviceInfo>
#include <QAudioFormat>
#include <QAudioOutput>
#include <QDebug>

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
