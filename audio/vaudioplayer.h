#pragma once

// A push-mode player skeleton for the playback device "mixplayback": it
// finds the device, reads a WAV file's samples and starts the output, but
// pushes no audio (nothing in the program plays files).

#include <QAudioFormat>
#include <QByteArray>
#include <QFile>
#include <QObject>

class QAudioOutput;
class QIODevice;
class QTimer;

class VAudioPlayer : public QObject
{
    Q_OBJECT
public:
    VAudioPlayer(QObject* parent, QAudioFormat format);
    ~VAudioPlayer() override;

    bool hasOutput() const { return m_output != nullptr; }
    const QByteArray& data() const { return m_data; }
    QTimer* timer() const { return m_timer; }

public slots:
    void play(QString fileName);
    void pushData();

private:
    QFile m_file;
    QIODevice* m_stream = nullptr;
    QTimer* m_timer = nullptr;
    QAudioOutput* m_output = nullptr;
    QByteArray m_data;
};
