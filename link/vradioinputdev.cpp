#include "vradioinputdev.h"

#include "inputdevlpkey.h"
#include "vnmisc.h"
#include "vparamadmin.h"
#include "vpaths.h"
#include "vpoweroffmark.h"
#include "vradioevent.h"
#include "vradioinputsink.h"

#include <QDebug>
#include <QThread>

#include <cerrno>
#include <memory>
#include <cstring>
#include <limits>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A knob's turn in the direction its axis counts, kept within +-INT_MAX: a
// corrupt record's INT_MIN has no negation, here or where a window turns
// the wheel's delta round again.
int turned(int sign, qint32 value)
{
    const qint64 t = qint64(sign) * value;
    return int(qBound<qint64>(-std::numeric_limits<int>::max(), t, std::numeric_limits<int>::max()));
}

const quint32 kPowerKeyCode = 116;
// Steps what the volume knob changes; the worker's own action.
const unsigned kKnobFunctionCode = 212;

input_event makeEvent(quint16 type, quint16 code, qint32 value)
{
    input_event ev;
    std::memset(&ev, 0, sizeof ev);
    ev.type = type;
    ev.code = code;
    ev.value = value;
    return ev;
}

} // namespace

VRadioInputDev::VRadioInputDev(QObject* parent, VParamAdmin* store, std::shared_ptr<VRadioInputSink> sink,
                               VRadioInputProfile profile)
    : QObject(parent)
    , m_store(store)
    , m_sink(std::move(sink))
    , m_profile(std::move(profile))
{
    for (int i = 0; i < DeviceCount; ++i) {
        m_paths[i] = QStringLiteral("/dev/input/event%1").arg(i);
        m_fds[i] = -1;
        std::memset(&m_partial[i], 0, sizeof m_partial[i]);
        m_partialBytes[i] = 0;
    }
    std::memset(&m_current, 0, sizeof m_current);
    for (const VRadioInputProfile::Detector& k : m_profile.detectors) {
        // Children: they move to the worker's thread with it, so their
        // signals reach it directly, and go with it.
        auto* d = new InputDevLpkey(this, k.code, k.passes);
        connect(d, &InputDevLpkey::sig_Clicked, this, &VRadioInputDev::slot_OnClicked);
        connect(d, &InputDevLpkey::sig_LongPressed, this, &VRadioInputDev::slot_OnLongPressed);
        connect(d, &InputDevLpkey::sig_UserDefinedEvent, this, &VRadioInputDev::slot_OnUserDefinedEvent);
        m_detectors.append(d);
    }
}

VRadioInputDev::~VRadioInputDev()
{
    for (int& fd : m_fds) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void VRadioInputDev::openDevices()
{
    for (int i = 0; i < DeviceCount; ++i) {
        if (m_fds[i] >= 0)
            continue;
        const QString path = VPaths::map(m_paths[i]);
        m_fds[i] = path.isEmpty() ? -1 : ::open(path.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        m_partialBytes[i] = 0;
        if (m_fds[i] < 0)
            qDebug("can't open \"%s\"", qPrintable(m_paths[i]));
    }
}

void VRadioInputDev::closeDevices()
{
    for (int i = 0; i < DeviceCount; ++i) {
        qDebug() << m_paths[i] << "free";
        if (m_fds[i] >= 0)
            ::close(m_fds[i]);
        m_fds[i] = -1;
    }
}

void VRadioInputDev::start()
{
    qDebug() << this << QThread::currentThreadId() << "started";
    openDevices();
    while (!m_stop.load()) {
        runPass();
        QThread::msleep(1);
    }
    runHandedPowerOff();
    closeDevices();
    qDebug() << this << QThread::currentThreadId() << "exited";
}

void VRadioInputDev::stop()
{
    m_stop.store(true);
}

void VRadioInputDev::runPowerOff(std::function<void()> powerOff)
{
    QMutexLocker lock(&m_handedLock);
    m_handedPowerOff = std::move(powerOff);
}

void VRadioInputDev::runHandedPowerOff()
{
    std::function<void()> powerOff;
    {
        QMutexLocker lock(&m_handedLock);
        powerOff.swap(m_handedPowerOff);
    }
    if (!powerOff)
        return;
    powerOff();
    // As after the power key's: what was made meanwhile keys nothing.
    takeBacklog();
}

void VRadioInputDev::runPass()
{
    runHandedPowerOff();
    // Every event of the pass reaches the detectors in order, so a release on
    // one device is not lost to an event of another in the same pass.
    QVector<input_event> events;

    // 1. One record from each open device, without waiting.
    for (int i = 0; i < DeviceCount; ++i) {
        input_event ev;
        bool duringPowerOff = false;
        if (!nextRecord(i, &ev, &duringPowerOff) || !admit(ev, duringPowerOff))
            continue;
        if (ev.type == EV_KEY)
            handleKey(ev);
        else if (ev.type == EV_REL)
            handleRel(ev);
        events.append(ev);
    }

    // 2. The power key from the report.
    const quint32 power = m_powerKey.load();
    if (power != m_powerKeyPrev) {
        m_powerKeyPrev = power;
        events.append(makeEvent(EV_KEY, kPowerKeyCode, power != 0 ? 1 : 0));
    }

    // 3. The hand microphone. A code that changes straight to another one
    // first lets go of the old key. A code pressed during a power-off is
    // ignored until it goes.
    const quint32 hand = m_handKey.load();
    if (hand != m_handKeyPrev) {
        if (m_handKeyPrev != 0 && m_handKeyPrev != m_handIgnored)
            handMicRelease(m_handKeyPrev, events);
        m_handIgnored = 0;
        if (hand != 0 && (hand == m_handBacklog || VPowerOffMark::isSet())) {
            qDebug("[INFO] hand-microphone key 0x%02X pressed during a power-off: ignored until let go", hand);
            m_handIgnored = hand;
        } else if (hand != 0) {
            handMicPress(hand, events);
        }
        m_handKeyPrev = hand;
    }
    m_handBacklog = 0;

    // 4. The detectors; the pass's last event stays current for later passes.
    if (!events.isEmpty()) {
        for (int i = 0; i + 1 < events.size(); ++i)
            for (InputDevLpkey* d : qAsConst(m_detectors))
                d->note(events.at(i));
        m_current = events.last();
    }
    for (InputDevLpkey* d : qAsConst(m_detectors))
        d->timing(m_current);
}

bool VRadioInputDev::nextRecord(int i, input_event* ev, bool* duringPowerOff)
{
    if (!m_backlog[i].isEmpty()) {
        *ev = m_backlog[i].takeFirst();
        *duringPowerOff = true;
        return true;
    }
    *duringPowerOff = VPowerOffMark::isSet();
    return readRecord(i, ev);
}

bool VRadioInputDev::readRecord(int i, input_event* ev)
{
    if (m_fds[i] < 0)
        return false;
    char* p = reinterpret_cast<char*>(&m_partial[i]) + m_partialBytes[i];
    const ssize_t n = ::read(m_fds[i], p, sizeof(input_event) - m_partialBytes[i]);
    if (n <= 0)
        return false;
    m_partialBytes[i] += size_t(n);
    if (m_partialBytes[i] < sizeof(input_event))
        return false;
    m_partialBytes[i] = 0;
    *ev = m_partial[i];
    return true;
}

bool VRadioInputDev::admit(const input_event& ev, bool duringPowerOff)
{
    // Keys that never key are read as ever: the power key (a second
    // power-off may always begin) and the knob's function, which the worker
    // acts on itself.
    const unsigned code = ev.code & 0xFF;
    if (ev.type != EV_KEY || code == kPowerKeyCode || code == kKnobFunctionCode)
        return true;
    if (ev.value == 1) {
        if (!duringPowerOff) {
            m_ignored.remove(ev.code);
            return true;
        }
        if (!m_ignored.contains(ev.code))
            qDebug("[INFO] key %u pressed during a power-off: ignored until its release", unsigned(ev.code));
        m_ignored.insert(ev.code);
        return false;
    }
    // A repeat or the release of a key pressed before the power-off goes on:
    // letting go un-keys.
    if (!m_ignored.contains(ev.code))
        return true;
    if (ev.value == 0)
        m_ignored.remove(ev.code);
    return false;
}

void VRadioInputDev::takeBacklog()
{
    for (int i = 0; i < DeviceCount; ++i) {
        input_event ev;
        while (readRecord(i, &ev))
            m_backlog[i].append(ev);
    }
    const quint32 hand = m_handKey.load();
    m_handBacklog = hand != m_handKeyPrev ? hand : 0;
}

void VRadioInputDev::handleKey(const input_event& ev)
{
    const bool press = ev.value != 0;
    // The kernel's auto-repeat of a held key: posted as a press marked
    // auto-repeated, so a handler that flips a state acts once per physical
    // press; the worker's own actions take only the first press.
    const bool repeat = ev.value == 2;
    const unsigned code = ev.code & 0xFF;
    switch (code) {
    case 195:
        // The level first: a window that handles the key keys only while
        // the level says the key is down. A repeat tells no level: it keeps
        // a standing request and never stands one up again after an end
        // (the power key's) cut it.
        if (m_profile.builtinPtt && !repeat)
            m_profile.builtinPtt(press);
        postKey(press ? QEvent::KeyPress : QEvent::KeyRelease, Qt::Key_Play, Qt::NoModifier,
                QStringLiteral("BIULT-IN"), repeat);
        break;
    case 196:
        if (press)
            postKey(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier, QStringLiteral("BAND-DOWN"), repeat);
        break;
    case 197:
        if (press)
            postKey(QEvent::KeyPress, Qt::Key_PageUp, Qt::NoModifier, QStringLiteral("BAND-UP"), repeat);
        break;
    case 204:
    case 205:
    case 206:
    case 210:
    case 211: {
        static const int keys[] = { Qt::Key_F1, Qt::Key_F2, Qt::Key_F3, 0, 0, 0, Qt::Key_F4, Qt::Key_F5 };
        postKey(press ? QEvent::KeyPress : QEvent::KeyRelease, keys[code - 204], Qt::NoModifier, QString(), repeat);
        break;
    }
    case kKnobFunctionCode:
        if (press && !repeat)
            m_knobFunction = (m_knobFunction.load() + 1) % m_knobFunctionModulus;
        break;
    case 218:
        postKey(press ? QEvent::KeyPress : QEvent::KeyRelease, Qt::Key_Enter, Qt::NoModifier,
                QStringLiteral("ENTER"), repeat);
        break;
    default:
        // The mode keys and the tuning-step key step round a cycle: a held
        // key steps once.
        if (!press || repeat || !m_store)
            break;
        if (m_profile.tuningStepKey != 0 && code == m_profile.tuningStepKey) {
            if (m_store->vm() == 0)
                m_store->modifyParamItem(QStringLiteral("wparam"), QStringLiteral("ts"), 1, -1, -1);
            break;
        }
        const int next = m_profile.nextMode(quint16(code), m_store->mode());
        if (next < 0)
            break;
        // While a transmission is kept the store keeps the mode.
        if (!m_store->setMode(next))
            qDebug() << "[INFO] mode key refused while a transmission is kept:" << code;
        break;
    }
}

void VRadioInputDev::handleRel(const input_event& ev)
{
    if (ev.code == m_profile.volumeAxis) {
        if (!m_store)
            return;
        QString item;
        if (m_knobFunction == 0) {
            item = QStringLiteral("rxvol");
        } else if (m_knobFunction == 1) {
            item = m_profile.fmSquelchModes.contains(m_store->mode()) ? QStringLiteral("sqlthr_fm")
                                                                     : QStringLiteral("sqlthr");
        } else {
            item = QStringLiteral("rfg");
        }
        m_store->modifyParamItem(QStringLiteral("wparam"), item, turned(-1, ev.value), -1, -1);
        return;
    }
    for (const VRadioInputProfile::Wheel& w : m_profile.wheels) {
        if (w.axis == ev.code) {
            postWheel(turned(w.sign, ev.value), w.modifiers);
            return;
        }
    }
}

void VRadioInputDev::handMicPress(quint32 code, QVector<input_event>& events)
{
    const VRadioHandKey* k = m_profile.handKey(code);
    if (!k) {
        qDebug("[WARN] Unkonwn handle key: 0x%02X", code);
        return;
    }
    if (k->volumeStep != 0) {
        if (m_store)
            m_store->modifyParamItem(QStringLiteral("wparam"), QStringLiteral("rxvol"), k->volumeStep, -1, -1);
        return;
    }
    postKey(QEvent::KeyPress, k->key, k->modifiers, QString::fromLatin1(k->text));
    if (k->frontCode)
        events.append(makeEvent(EV_KEY, k->frontCode, 1));
}

void VRadioInputDev::handMicRelease(quint32 code, QVector<input_event>& events)
{
    const VRadioHandKey* k = m_profile.handKey(code);
    if (!k || !k->release)
        return;
    postKey(QEvent::KeyRelease, k->key, k->modifiers, QString::fromLatin1(k->text));
    if (k->frontCode)
        events.append(makeEvent(EV_KEY, k->frontCode, 0));
}

void VRadioInputDev::slot_inputMessageReceiver(const QString& key, const QVariant& value)
{
    if (key == QLatin1String("handle_key"))
        m_handKey.store(value.toUInt());
    else if (key == QLatin1String("power_key"))
        m_powerKey.store(value.toUInt());
}

bool VRadioInputDev::isDetector(QObject* o) const
{
    for (InputDevLpkey* d : m_detectors)
        if (d == o)
            return true;
    return false;
}

void VRadioInputDev::slot_OnClicked(const quint32& code)
{
    if (!isDetector(sender())) {
        qDebug() << "[INFO] unregisted key," << sender() << code;
        return;
    }
    if (const int n = m_profile.ctrlDigit(quint16(code))) {
        postKey(QEvent::KeyPress, Qt::Key_0 + n, Qt::ControlModifier, QStringLiteral("^%1").arg(n));
    } else if (code == kPowerKeyCode) {
        if (m_store)
            m_store->syncDatabase();
    } else {
        postRadioEvent(QEvent::Type(VRadioEvent::Clicked), code);
    }
}

void VRadioInputDev::slot_OnLongPressed(const quint32& code)
{
    if (!isDetector(sender())) {
        qDebug() << "[INFO] unregisted key," << sender() << code;
        return;
    }
    if (code == kPowerKeyCode)
        powerOff();
    else
        postRadioEvent(QEvent::Type(VRadioEvent::LongPressed), code);
}

void VRadioInputDev::slot_OnUserDefinedEvent(const quint32& code)
{
    Q_UNUSED(code);
}

void VRadioInputDev::postKey(QEvent::Type type, int key, Qt::KeyboardModifiers modifiers, const QString& text,
                             bool autoRepeat)
{
    // A key that stops a transmission ends it here, before any window hears
    // of the key.
    if (type == QEvent::KeyPress && !autoRepeat && m_profile.keyPressed)
        m_profile.keyPressed(key | int(modifiers));
    if (m_sink)
        m_sink->key(type, key, modifiers, text, autoRepeat);
}

void VRadioInputDev::postWheel(int delta, Qt::KeyboardModifiers modifiers)
{
    if (m_sink)
        m_sink->wheel(delta, modifiers);
}

void VRadioInputDev::postRadioEvent(QEvent::Type type, quint32 code)
{
    if (m_sink)
        m_sink->radioEvent(type, code);
}

void VRadioInputDev::powerOff()
{
    // Before the transmitter is let go: from here on no request keys it
    // again, whatever this thread reads next and whatever the window does.
    VPowerOffMark::set();
    if (m_profile.powerHold) {
        m_profile.powerHold();
    } else {
        // The transmitter first: a slow write-back must not keep it keyed.
        emit sig_PowerOff(0);
        if (m_store)
            m_store->syncDatabase();
        QThread::sleep(1);
        vnmisc_finish_clock_commands();   // a clock change asked for lands first
        VPowerOffMark::runCommand(m_profile.powerOffCommand);
    }
    // No key was read while it ran: what waits was made before a failure
    // was told, and keys nothing.
    takeBacklog();
}
