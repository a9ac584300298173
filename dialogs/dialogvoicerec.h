#pragma once

#include "vpanel.h"

#include <QAudio>
#include <QAudioEncoderSettings>
#include <QFile>
#include <QMediaRecorder>

class QAudioBuffer;
class QAudioOutput;
class QAudioProbe;
class QAudioRecorder;
class QLabel;
class QProgressBar;
class QTimer;
class VBarMeter;

// Records one voice message from the radio's capture device into its WAV
// file (16 kHz, mono, 16-bit) and plays it back for the operator: a level
// meter, a progress bar with the seconds, and a 90 s limit.
class DialogVoiceRec : public VPanel
{
    Q_OBJECT
public:
    DialogVoiceRec(QWidget* parent, VParamAdmin* admin, int x, int y, int w, int h);
    ~DialogVoiceRec() override;

    int exec() override;
    void setTimeLabel(int seconds);
    int fileInfo(const QString& fileName);
    void showStatusBarMsg(const QString& msg);

    // The message's file name ("voice_msg01" ... "voice_msg05"), set by the opener.
    QString voiceFile = QStringLiteral("untitled");

    QAudioRecorder* audioRecorder() const { return recorder; }
    QAudioOutput* audioOutput() const { return output; }
    QProgressBar* progressBar() const { return progress; }
    QLabel* timeLabel() const { return labelTime; }
    QLabel* recordIndicator() const { return labelIndicator; }
    VBarMeter* levelMeter() const { return meter; }
    float inputLevel() const { return level; }
    QString directory() const { return dir; }

protected:
    void customEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

public slots:
    void slot_pushButtonClicked(bool flag) override;
    void processBuffer(const QAudioBuffer& buffer);
    void setRecorder(bool start);
    void updateStatus(QMediaRecorder::Status status);
    void onStateChanged(QMediaRecorder::State state);
    void updateProgress(qint64 duration);
    void displayErrorMessage();
    void timerUpdate();
    void play();
    void playStateChanged(QAudio::State state);

private:
    bool recorderFailed() const;

    QString audioInput = QStringLiteral("alsa:mixcapture");
    QString playbackDevice = QStringLiteral("mixplayback");
    QString container = QStringLiteral("audio/x-wav");
    QString codec = QStringLiteral("audio/x-raw");
    VBarMeter* meter = nullptr;
    QProgressBar* progress = nullptr;
    QAudioRecorder* recorder = nullptr;
    QAudioProbe* probe = nullptr;
    QAudioEncoderSettings settings;
    QString title = QStringLiteral(" VOICE RECORDER");
    QString dir;
    QLabel* labelLevel = nullptr;
    QLabel* labelIndicator = nullptr;
    QLabel* labelTime = nullptr;
    QTimer* timer = nullptr;
    qint64 maxLength = 90;
    float meterWidth = 600.0f;
    float level = 0.0f;
    bool outputLocationSet = false;
    QFile file;
    QAudioOutput* output = nullptr;
};
