/*
 * Picks an output once, at construction, by matching the device name. Each play call then loads a
 * whole file into memory, starts the output and arms a repeating timer whose handler is empty.
 */
#include "vaudioplayer.h"

#include <QAudioDeviceInfo>
#include <QAudioOutput>
#include <QDebug>
#include <QTimer>

namespace {
constexpr qint64 kWavHeaderBytes = 44;
constexpr int kPushMs = 20;
}

VAudioPlayer::VAudioPlayer(QObject* parent, QAudioFormat format)
    : QObject(parent)
{
    m_timer = new QTimer(this);
    const auto devices = QAudioDeviceInfo::availableDevices(QAudio::AudioOutput);
    // The first match wins; with none m_output stays null, and play still loads the data but
    // returns before the timer starts.
    for (const QAudioDeviceInfo& info : devices) {
        if (!info.deviceName().contains(QLatin1String("mixplayback")))
            continue;
        qDebug() << "preferred input device found:" << info.deviceName();
        qDebug() << "new input device:" << info.deviceName();
        m_output = new QAudioOutput(info, format, this);
        return;
    }
    qDebug() << "can't found playback device";
}

VAudioPlayer::~VAudioPlayer()
{
    if (m_output)
        m_output->stop();
}

void VAudioPlayer::play(QString fileName)
{
    m_file.setFileName(fileName);
    if (!m_file.open(QIODevice::ReadOnly)) {
        qDebug() << "can't open" << fileName;
        return;
    }
    // Past a canonical WAV header.
    m_file.seek(kWavHeaderBytes);
    // Reads from offset 44 to the end: a 1044-byte file leaves 1000 bytes.
    m_data = m_file.readAll();
    m_file.close();
    if (!m_output) {
        qDebug() << "can't play" << fileName << ": no playback device";
        return;
    }
    m_stream = m_output->start();
    // Without this a second play would connect pushData twice, running it twice per tick.
    m_timer->disconnect();
    connect(m_timer, &QTimer::timeout, this, &VAudioPlayer::pushData);
    m_timer->start(kPushMs);
}

void VAudioPlayer::pushData()
{
}
