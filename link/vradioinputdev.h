#pragma once

#include <QEvent>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QSet>
#include <QVariant>
#include <QVector>

#include "vradioinputprofile.h"

#include <atomic>
#include <functional>
#include <linux/input.h>
#include <memory>

class InputDevLpkey;
class VParamAdmin;
class VRadioInputSink;

// Reads the front panel's evdev nodes and the hand-microphone and power-key
// words of the baseband, and turns them into key and wheel events, click /
// long-press events of the function keys, direct changes of volume, squelch,
// RF gain and mode, and the power-off sequence. Runs its polling loop in a
// worker thread of its own; one pass is about 1 ms and the detectors'
// thresholds count passes. The model's keys, knobs and own actions come from
// its profile; the events go to the sink the program hands in (the window
// side posts them to the active window). A press made while a power-off
// stands (VPowerOffMark), or while this worker ran one and read no key, is
// ignored until that key's release: it never keys, even when the power-off
// then fails. Only the power key and the knob's function key, which key
// nothing, are read as ever.
class VRadioInputDev : public QObject
{
    Q_OBJECT
public:
    enum { DeviceCount = 5 };

    // `sink` takes the key, knob and key-table events, called from the
    // worker's thread; null: they go nowhere.
    VRadioInputDev(QObject* parent, VParamAdmin* store, std::shared_ptr<VRadioInputSink> sink,
                   VRadioInputProfile profile = VRadioInputProfile::standard());
    ~VRadioInputDev() override;

    // The loop's parts, also driven one by one by tests: opening the nodes,
    // one pass (without its closing sleep) and closing them again.
    void openDevices();
    void runPass();
    void closeDevices();

    // What the volume knob currently changes: 0 volume, 1 squelch, 2 RF gain.
    int knobFunction() const { return m_knobFunction; }

    // A power-off begun elsewhere (the clock tick's power fail or low
    // battery, after it set the power-off mark) runs here, as the power
    // key's does: at the loop's next pass, off the window's thread, reading
    // no key meanwhile, and whatever was pressed during it is ignored until
    // let go. One asked for while the loop is told to stop still runs.
    // Safe from any thread; never waits.
    void runPowerOff(std::function<void()> powerOff);

public slots:
    void start();
    void stop();
    void slot_inputMessageReceiver(const QString& key, const QVariant& value);
    void slot_OnClicked(const quint32& code);
    void slot_OnLongPressed(const quint32& code);
    void slot_OnUserDefinedEvent(const quint32& code);

signals:
    void sig_PowerOff(quint32 state);

private:
    void handleKey(const input_event& ev);
    void handleRel(const input_event& ev);
    // Hand-microphone press or release; appends the front-panel key it stands
    // for (if any) to the pass's detector events.
    void handMicPress(quint32 code, QVector<input_event>& events);
    void handMicRelease(quint32 code, QVector<input_event>& events);
    void postKey(QEvent::Type type, int key, Qt::KeyboardModifiers modifiers, const QString& text,
                 bool autoRepeat = false);
    void postWheel(int delta, Qt::KeyboardModifiers modifiers);
    void postRadioEvent(QEvent::Type type, quint32 code);
    void powerOff();
    // A power-off handed in by runPowerOff, run in this thread (if any).
    void runHandedPowerOff();
    bool isDetector(QObject* o) const;
    // One whole record of device `i` without waiting: first what a power-off
    // left queued, then the node. `duringPowerOff`: made while one stood.
    bool nextRecord(int i, input_event* ev, bool* duringPowerOff);
    // One whole record from the node of device `i`, without waiting.
    bool readRecord(int i, input_event* ev);
    // Whether a key record goes on to be handled: false for a press made
    // during a power-off, its repeats and its release.
    bool admit(const input_event& ev, bool duringPowerOff);
    // After a power-off this thread ran (and read no key meanwhile):
    // whatever was made during it is read now, to be ignored.
    void takeBacklog();

    std::atomic<bool> m_stop { false };
    VParamAdmin* m_store;
    const std::shared_ptr<VRadioInputSink> m_sink;
    const VRadioInputProfile m_profile;
    std::atomic<int> m_knobFunction { 0 };
    const int m_knobFunctionModulus = 3;

    QString m_paths[DeviceCount];
    int m_fds[DeviceCount];
    // A record may arrive in pieces; the bytes of an unfinished one wait here.
    input_event m_partial[DeviceCount];
    size_t m_partialBytes[DeviceCount];

    QVector<InputDevLpkey*> m_detectors;

    // Records read at the end of a power-off: made while it ran.
    QVector<input_event> m_backlog[DeviceCount];
    // Keys pressed during a power-off, ignored until their release.
    QSet<quint16> m_ignored;

    std::atomic<quint32> m_handKey { 0 };
    quint32 m_handKeyPrev = 0;
    // The hand-microphone code pressed during a power-off (0: none), ignored
    // until it is let go; the code found at the end of one this thread ran.
    quint32 m_handIgnored = 0;
    quint32 m_handBacklog = 0;
    std::atomic<quint32> m_powerKey { 0 };
    quint32 m_powerKeyPrev = 0;

    input_event m_current;

    QMutex m_handedLock;
    std::function<void()> m_handedPowerOff;
};
