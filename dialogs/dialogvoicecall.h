#pragma once

#include "vpanel.h"
#include "vplaybackwatch.h"

#include <QAudio>
#include <QBuffer>
#include <QFile>
#include <QStringList>
#include <cstdint>

class QAudioOutput;
class QTimer;

// Sends the stored voice messages on the air: each function key plays one
// message file into the playback device and keys the transmitter while it
// plays. Knob turns and front-panel keys go on to the main window, so the
// radio can be tuned meanwhile; a direct-call key closes the panel.
class DialogVoiceCall : public VPanel
{
    Q_OBJECT
public:
    DialogVoiceCall(QWidget* parent, VParamAdmin* admin, int x, int y, int w, int h);
    ~DialogVoiceCall() override;

    int exec() override;
    // Labels the five keys from their files' headers.
    void updateVoiceFiles();

    bool hasOutput() const { return output != nullptr; }
    QAudioOutput* audioOutput() const { return output; }
    int currentMessage() const { return current; }
    const QStringList& messageFiles() const { return files; }
    // The rich text of message key i, as last labelled.
    QString buttonLabel(int i) const { return labels.value(i); }
    // The last message stopped because the device took no audio (or a
    // write failed), until the next one starts.
    bool stoppedForNoAudio() const { return noAudio; }

signals:
    void sig_postTrx(uint8_t trx);

protected:
    void customEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

public slots:
    void slot_pushButtonClicked(bool flag) override;
    void timerUpdate();
    void play(const QString& fileName);
    void playStateChanged(QAudio::State state);

private:
    void release();
    // The device took no audio for the allowance: the transmitter goes at
    // once and the panel says why.
    void giveUp(const QString& why);

    int current = -1;
    QString buttonTemplate;
    QStringList files;
    QStringList labels;
    QTimer* timer = nullptr;
    // The samples being sent (only what the message's header declares).
    QBuffer clip;
    QAudioOutput* output = nullptr;
    bool keyed = false;
    // The message's audio on its way: stalls and the wall-clock limit.
    VPlaybackWatch watch;
    bool noAudio = false;
};
