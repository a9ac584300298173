#pragma once

#include "vairguard.h"
#include "vpanel.h"
#include "vthreadedplayer.h"

#include <QAudio>
#include <QStringList>
#include <cstdint>
#include <functional>

class QTimer;

// Sends the stored voice messages on the air: each function key plays one
// message file into the playback device and keys the transmitter while it
// plays. Knob turns and front-panel keys go on to the main window, so the
// radio can be tuned meanwhile; a direct-call key closes the panel. The
// output runs in a thread of its own: a device that stops taking audio
// never holds the panel, and the transmitter is released before anything
// that could wait on the device. A message's own ends (played out, no
// audio taken for the allowance, the limit) are the output thread's: it
// runs the transmit end hook there, and the panel follows.
class DialogVoiceCall : public VPanel
{
    Q_OBJECT
public:
    DialogVoiceCall(QWidget* parent, VParamAdmin* admin, int x, int y, int w, int h);
    ~DialogVoiceCall() override;

    int exec() override;
    // Labels the five keys from their files' headers.
    void updateVoiceFiles();

    bool hasOutput() const { return player != nullptr; }
    VThreadedPlayer* audioPlayer() const { return player; }
    // A message is asked for and has not ended nor been stopped.
    bool messageOn() const { return wanted; }
    bool transmitting() const { return keyed; }
    // The longest a message keeps the transmitter, by the device's clock or
    // the wall clock, whichever runs out first (the recorder's limit unless
    // set); for the messages started after.
    void setTransmitLimitMs(qint64 ms) { limitMs = ms; }
    // The program's un-key, run in the output's thread when a message that
    // keyed ends there, whatever the panel's thread is doing. The panel's
    // own key-on comes only while the message is on the air.
    void setTransmitEndHook(std::function<void()> hook);
    // How many key-ons have reached the board so far (the program's count,
    // read on the panel's thread): a message is shown as calling only once
    // the count has risen past what it was at the message's own key-on.
    // Null: shown from the key-on.
    void setKeyOnCount(std::function<quint64()> count) { keyOnCount = std::move(count); }
    int currentMessage() const { return current; }
    const QStringList& messageFiles() const { return files; }
    // The rich text of message key i, as last labelled.
    QString buttonLabel(int i) const { return labels.value(i); }
    // The last message stopped because the device took no audio (or a
    // write failed), until the next one starts.
    bool stoppedForNoAudio() const { return noAudio; }
    // Whether a message holds its grant of the air (from its start to its end).
    bool holdsAir() const { return grant.held(); }

signals:
    void sig_postTrx(uint8_t trx);

protected:
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

public slots:
    void slot_pushButtonClicked(bool flag) override;
    void timerUpdate();
    void play(const QString& fileName);
    void playStateChanged(QAudio::State state);
    void playEnded(VThreadedPlayer::End why);

private:
    void release();
    // Releases the transmitter, then lets the thread stop the output.
    void stopMessage();
    // The device took no audio for the allowance: the transmitter goes at
    // once and the panel says why.
    void giveUp(const QString& why);
    // The owner took the message's grant back: un-keyed at once (any
    // thread); the panel's thread stops the message and says why.
    void grantTakenBack(VAirGuard::Refusal why);

    int current = -1;
    QString buttonTemplate;
    QStringList files;
    QStringList labels;
    QTimer* timer = nullptr;
    VThreadedPlayer* player = nullptr;
    bool wanted = false;
    bool keyed = false;
    qint64 limitMs;
    bool noAudio = false;
    std::function<void()> endHook;
    std::function<quint64()> keyOnCount;
    // The count at the message's key-on.
    quint64 keyOnBase = 0;
    // The air, held from a message's start to its end.
    VAirGuard::Grant grant;
};
