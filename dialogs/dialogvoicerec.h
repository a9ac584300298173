#pragma once

#include "vpanel.h"

#include <QAudio>
#include <QAudioEncoderSettings>
#include <QElapsedTimer>
#include <QFile>
#include <QMediaRecorder>

class QAudioBuffer;
class QAudioOutput;
class QLabel;
class QProgressBar;
class QTimer;
class VBarMeter;
class VThreadedRecorder;

// Records one voice message from the radio's capture device into its WAV
// file (16 kHz, mono, 16-bit) and plays it back for the operator: a level
// meter, a progress bar with the seconds, and a 90 s limit. The recorder runs
// in a thread of its own, so a capture device that stops delivering never
// holds the panel: a recording that stops growing is stopped and reported,
// and the board leaves recording mode (sig_recordingMode(false); the opener
// maps it to its board).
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

    // Data must grow within this time while recording, or the capture
    // counts as stalled.
    static constexpr int kStallMs = 2000;
    // The first data may take longer, after the pipeline starts: its
    // device is opened and started first.
    static constexpr int kFirstDataMs = 5000;

    VThreadedRecorder* audioRecorder() const { return recorder; }
    QAudioOutput* audioOutput() const { return output; }
    QProgressBar* progressBar() const { return progress; }
    QLabel* timeLabel() const { return labelTime; }
    QLabel* recordIndicator() const { return labelIndicator; }
    VBarMeter* levelMeter() const { return meter; }
    float inputLevel() const { return level; }
    QString directory() const { return dir; }

signals:
    // The board's recording mode: off when a stalled capture ended the
    // recording, on again when the next one starts.
    void sig_recordingMode(bool on);

protected:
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
    void checkCaptureStall();

private:
    bool recorderFailed() const;
    // Status texts give way to an error or to the stall report.
    bool statusHeld() const;
    void noteCaptureData();
    void startFirstDataClock();

    QString audioInput = QStringLiteral("alsa:mixcapture");
    QString playbackDevice = QStringLiteral("mixplayback");
    QString container = QStringLiteral("audio/x-wav");
    QString codec = QStringLiteral("audio/x-raw");
    VBarMeter* meter = nullptr;
    QProgressBar* progress = nullptr;
    VThreadedRecorder* recorder = nullptr;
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
    QTimer* stallTimer = nullptr;
    QElapsedTimer sinceData;        // invalid until this recording's pipeline starts
    bool dataCame = false;          // this recording has had data
    qint64 grownTo = 0;             // the longest duration of this recording
    bool captureStalled = false;    // the last recording ended by a stall
    bool boardReleased = false;     // recording mode turned off after a stall
};
