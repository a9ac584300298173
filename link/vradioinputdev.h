#pragma once

#include <QEvent>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVector>

#include "vradioinputprofile.h"

#include <atomic>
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
// side posts them to the active window).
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
    bool isDetector(QObject* o) const;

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

    std::atomic<quint32> m_handKey { 0 };
    quint32 m_handKeyPrev = 0;
    std::atomic<quint32> m_powerKey { 0 };
    quint32 m_powerKeyPrev = 0;

    input_event m_current;
};
