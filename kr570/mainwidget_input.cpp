// The input dispatcher: front-panel keys and knobs, the hand microphone, the
// built-in PTT key and touches all end here and become store changes, which
// the next display tick draws and posts.
#include "mainwidget.h"

#include "mainwidgetform.h"
#include "screenshot.h"
#include "vfreqentry.h"
#include "vlogcategories.h"
#include "vparamadmin.h"
#include "vpressedkeys.h"
#include "vradioactions.h"
#include "vradioevent.h"
#include "vradiofiltersetting.h"
#include "vvfofrequencywidget.h"

#include <QCoreApplication>
#include <QDebug>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QWheelEvent>

namespace {

const QString kWparam = QStringLiteral("wparam");

// Front-panel keys with click and long press (VRadioEvent codes).
enum FrontKey : quint32 {
    KeyVi = 207,
    KeyAtu = 208,
    KeyTs = 209,
    KeyBacklight = 216,
    KeyPre = 220,
    KeyVm = 221,
    KeyAgc = 222,
};

} // namespace

VTransmitKeyRule MainWidget::frontKeyRule()
{
    // Split is AGC's long press.
    return VTransmitKeyRule::forKeys({KeyVi, KeyAtu, KeyVm, KeyAgc});
}

namespace {

// Knobs by the modifier value of their wheel events.
const int kMainKnob = 1;

// Above this a whole number typed on the microphone is taken as Hz.
const int kMaxWholeMhzEntry = 1004;
// Upper limit of a direct entry while the wide-band receiver is on line.
const quint64 kWidebandMaxHz = 1004000000ULL;
// The built-in PTT transmits on the HF/6 m board only.
const quint64 kBoardMaxHz = 54000000ULL;

bool isHandMic(const QKeyEvent* e)
{
    return e->text().contains(QLatin1String("HMIC-"), Qt::CaseInsensitive);
}

bool isBuiltinPtt(const QKeyEvent& e)
{
    return e.key() == Qt::Key_Play && e.text() == QLatin1String("BIULT-IN");
}

bool isMc5(const QKeyEvent* e)
{
    return e->text().contains(QLatin1String("MC5"));
}

bool isDigitOrDot(int key)
{
    return (key >= Qt::Key_0 && key <= Qt::Key_9) || key == Qt::Key_Period;
}

// A plain copy of a key event for the entry line.
void postKeyCopy(QObject* to, QEvent::Type type, int key, const QString& text)
{
    QCoreApplication::postEvent(to, new QKeyEvent(type, key, Qt::NoModifier, text, false, 1));
}

// Band-stack entry of a microphone digit key; 0 for none.
int bandstackForDigit(int key, bool mc5)
{
    if (key == Qt::Key_1)
        return 1;
    if (key == Qt::Key_2)
        return 3;
    if (key == Qt::Key_0)
        return mc5 ? 21 : 0;
    int n;
    if (key == Qt::Key_Period)
        n = 10;
    else if (key >= Qt::Key_3 && key <= Qt::Key_9)
        n = key - Qt::Key_0;
    else
        return 0;
    // '3' .. '9', '.': MC5 keys 5, 7, .. 19; the others two higher.
    return 2 * n - 1 + (mc5 ? 0 : 2);
}

} // namespace

void MainWidget::keyPressEvent(QKeyEvent* e)
{
    eventAdmin(e);
}

void MainWidget::keyReleaseEvent(QKeyEvent* e)
{
    eventAdmin(e);
}

void MainWidget::wheelEvent(QWheelEvent* e)
{
    eventAdmin(e);
}

void MainWidget::mousePressEvent(QMouseEvent* e)
{
    eventAdmin(e);
}

void MainWidget::customEvent(QEvent* e)
{
    const VRadioEvent* r = dynamic_cast<const VRadioEvent*>(e);
    qDebug() << e->type() << ":" << (r ? r->code() : 0u);
    eventAdmin(e);
}

int MainWidget::mfkIndex() const
{
    return ui->focusedFunctionKey();
}

int MainWidget::mainKnobStep(int mode, int index)
{
    switch (mode) {
    case 0: case 1: case 2: case 3: {
        static const int ssb[] = {100, 1000, 2500, 5000};
        return index >= 0 && index < 4 ? ssb[index] : 10000;
    }
    case 9: {
        static const int wfm[] = {1000, 10000};
        return index >= 0 && index < 2 ? wfm[index] : 100000;
    }
    default: {
        // CW and AM/SAM/NFM (and any other) share one table.
        static const int other[] = {100, 1000};
        return index >= 0 && index < 2 ? other[index] : 10000;
    }
    }
}

void MainWidget::eventAdmin(QEvent* e)
{
    if (refuseWhileKept(*e))
        return;
    const int type = int(e->type());
    switch (type) {
    case QEvent::KeyPress: {
        QKeyEvent* k = static_cast<QKeyEvent*>(e);
        const int key = k->key();
        const Qt::KeyboardModifiers mods = k->modifiers();
        const QString text = k->text();
        // A held key's repeats: the keys that step (band, the microphone's Up
        // and Down) step on; nothing that flips a state acts again.
        const bool repeat = k->isAutoRepeat();

        // 1. The function buttons show the key held down: only the window's
        // own key, not one a panel over it handed on (the release clicks).
        if (key >= Qt::Key_F1 && key <= Qt::Key_F5 && !repeat && !VPressedKeys::isHandedOn(*k)) {
            QPushButton* b = getFunctionKey(key - Qt::Key_F1);
            if (b && !b->isDown())
                b->setDown(true);
        }

        // 2.
        if (!repeat)
            slot_adminDirectCallKeys(k);

        // 3. MC5 digits reach the entry line as the plain character.
        if (freqEntry && isMc5(k) && isDigitOrDot(key))
            postKeyCopy(freqEntry, QEvent::KeyPress, key,
                        key == Qt::Key_Period ? QStringLiteral(".") : QString(QChar('0' + (key - Qt::Key_0))));

        // 4.
        switch (key) {
        case Qt::Key_PageUp:
        case Qt::Key_PageDown: {
            const int dir = key == Qt::Key_PageUp ? 1 : -1;
            if (paramAdmin->vm() == 1)
                paramAdmin->seekCh(dir);
            else
                paramAdmin->modifyBandstackIndex(dir);
            break;
        }
        case Qt::Key_Enter:
            mfkLabelDelay = 0;
            if (text == QLatin1String("ENTER") && mods == Qt::NoModifier && factoryEnabled)
                enterHeld = true;
            // While the filter panel is open its Enter swaps the passband.
            if (text == QLatin1String("HMIC-Enter") && !repeat && VRadioFilterSetting::instanceCount == 0
                && paramAdmin->vm() == 0) {
                if (!freqEntry)
                    openFreqEntry();
                else
                    commitFreqEntry();
            }
            break;
        case Qt::Key_L:
            if (mods == Qt::ControlModifier && !repeat) {
                if (isHandMic(k)) {
                    paramAdmin->modifyParamItem(kWparam, QStringLiteral("lock"), 1, -1, -1);
                } else {
                    // The window itself is the target: the whole 800 x 480 area.
                    Screenshot shot(this, nullptr);
                    shot.shootScreen();
                }
            }
            break;
        default:
            break;
        }

        // 5. While the entry line is open it takes every other key.
        if (freqEntry && key != Qt::Key_Enter)
            postKeyCopy(freqEntry, QEvent::KeyPress, key, text);

        if (!freqEntry) {
            // 6. Microphone digits select a band-stack entry.
            if (mods == Qt::NoModifier && isDigitOrDot(key)) {
                const int band = bandstackForDigit(key, isMc5(k));
                if (band > 0)
                    paramAdmin->setBandstackIndex(band);
            }
            // 7. The other microphone keys.
            if (isHandMic(k) && (!repeat || key == Qt::Key_Up || key == Qt::Key_Down)) {
                if (!vradioactions::handMicStoreKey(*paramAdmin, key, dispItem.lock != 0)) {
                    if (key == Qt::Key_V)
                        switchVM();
                    else if (key == Qt::Key_W)
                        saveVFO();
                }
                handleFunctionKey(key);
            }
        }

        // 8.
        adminBuiltinPTT(k);
        slot_screenResume();
        break;
    }

    case QEvent::KeyRelease: {
        QKeyEvent* k = static_cast<QKeyEvent*>(e);
        const int key = k->key();
        // A function button clicks on a press and release that both came as
        // the window's own keys: a key a panel over it handed on (one the
        // panel cannot use, greyed there) does nothing here. A desktop
        // keyboard's auto-repeat releases are no release.
        if (key >= Qt::Key_F1 && key <= Qt::Key_F5 && !k->isAutoRepeat()) {
            QPushButton* b = getFunctionKey(key - Qt::Key_F1);
            if (b) {
                const bool pressedHere = b->isDown();
                b->setDown(false);
                // released() before clicked(): the tool first, then the binding.
                if (pressedHere && !VPressedKeys::isHandedOn(*k))
                    b->click();
            }
        }
        if (key == Qt::Key_Enter && k->text() == QLatin1String("ENTER") && k->modifiers() == Qt::NoModifier
            && enterHoldTicks >= enterHoldLimit)
            openFactoryMode();
        qDebug() << "enterHoldTicks" << enterHoldTicks;
        enterHoldTicks = 0;
        enterHeld = false;
        adminBuiltinPTT(k);
        break;
    }

    case QEvent::Wheel: {
        QWheelEvent* w = static_cast<QWheelEvent*>(e);
        const int d = w->angleDelta().y();
        const int knob = int(w->modifiers());
        if (knob == int(Qt::NoModifier)) {
            if (d != 0) {
                if (mfkIndex() >= 0 && !mfkParamGroup.isEmpty() && !mfkParamName.isEmpty()) {
                    paramAdmin->modifyParamItem(mfkParamGroup, mfkParamName, -d, -1, -1);
                    qDebug() << "knob:" << mfkParamGroup << mfkParamName;
                    redrawFunctionKeys(mfkMenuIndex);
                } else if (!mfkLabelKey.isEmpty() && ui->labelMFK->isVisible()) {
                    paramAdmin->modifyParamItem(kWparam, mfkLabelKey, -d, -1, -1);
                }
            }
        } else if (knob == int(Qt::AltModifier)) {
            if (dispItem.lock == 0)
                changeFrontVfoFrequency(-d, -1);
        } else if (knob == kMainKnob) {
            if (dispItem.lock == 0 && paramAdmin->vm() == 0) {
                const int mode = paramAdmin->vfoFront(QStringLiteral("mode")).value.toInt();
                const char* item = "mfkstep_am";
                if (mode >= 0 && mode <= 3)
                    item = "mfkstep_ssb";
                else if (mode == 4 || mode == 5)
                    item = "mfkstep_cw";
                else if (mode == 9)
                    item = "mfkstep_wfm";
                changeFrontVfoFrequency(-d, mainKnobStep(mode, wparamInt(item)));
            }
        }
        slot_screenResume();
        break;
    }

    case QEvent::MouseButtonPress:
        slot_screenResume();
        break;

    case VRadioEvent::Clicked: {
        const VRadioEvent* r = dynamic_cast<const VRadioEvent*>(e);
        if (!r)
            break;
        switch (r->code()) {
        case KeyVi:
            paramAdmin->modifyParamItem(kWparam, QStringLiteral("vi"), 1, -1, -1);
            break;
        case KeyAtu:
            paramAdmin->modifyParamItem(kWparam, QStringLiteral("atue"), 1, -1, -1);
            break;
        case KeyTs:
            if (paramAdmin->vm() == 0)
                paramAdmin->modifyParamItem(kWparam, QStringLiteral("ts"), 1, -1, -1);
            break;
        case KeyBacklight:
            stepBacklight();
            break;
        case KeyPre:
            paramAdmin->modifyVfoFront(QStringLiteral("pre"), 1);
            break;
        case KeyVm:
            switchVM();
            break;
        case KeyAgc:
            paramAdmin->modifyVfoFront(QStringLiteral("agc"), 1);
            break;
        default:
            break;
        }
        slot_screenResume();
        break;
    }

    case VRadioEvent::LongPressed: {
        const VRadioEvent* r = dynamic_cast<const VRadioEvent*>(e);
        if (!r)
            break;
        qDebug() << "[INFO] Longpress key" << r->code();
        switch (r->code()) {
        case KeyVm:
            qDebug() << "[INFO] KR530KEY_VM long pressed, memory to vfo";
            paramAdmin->memoToVfo();
            break;
        case KeyVi:
            paramAdmin->vfoAequB();
            break;
        case KeyAgc:
            paramAdmin->modifyParamItem(kWparam, QStringLiteral("sple"), 1, -1, 1);
            break;
        case KeyPre:
            paramAdmin->modifyVfoFront(QStringLiteral("att"), 1);
            break;
        case KeyTs:
        case KeyBacklight:
            paramAdmin->modifyParamItem(kWparam, QStringLiteral("lock"), 1, -1, -1);
            break;
        case KeyAtu:
            startAtuTune();
            break;
        default:
            break;
        }
        slot_screenResume();
        break;
    }

    case VRadioEvent::UserDefined:
    default:
        break;
    }
}

void MainWidget::stepBacklight()
{
    dispInfoLabel(vradioactions::stepBacklight(*paramAdmin, clockTick->extPowerShown).text(), 1000);
}

void MainWidget::slot_adminDirectCallKeys(QKeyEvent* e)
{
    if (e->modifiers() != Qt::ControlModifier)
        return;
    const int key = e->key();
    if (key >= Qt::Key_1 && key <= Qt::Key_5)
        selectFunctionMenu(key - Qt::Key_1);
    else if (key == Qt::Key_6)
        openFilterPanel();
}

void MainWidget::adminBuiltinPTT(QKeyEvent* e)
{
    // Releases and the un-keying press were handled as they came in
    // (watchBuiltinPTT); here only a press that the window on top handed on.
    if (!isBuiltinPtt(*e) || e->type() != QEvent::KeyPress)
        return;
    // A held key's repeats key nothing: they never start a request again
    // after an end cut it.
    if (e->isAutoRepeat())
        return;
    // A press handed on late, after the key was let go, keys nothing.
    if (wparamInt("pttmode") == 0 && !builtinPttDown)
        return;
    applyBuiltinPTT(true);
}

bool MainWidget::watchBuiltinPTT(const QKeyEvent& e)
{
    if (shuttingDown || !isBuiltinPtt(e))
        return false;
    const bool press = e.type() == QEvent::KeyPress;
    builtinPttDown = press;
    // The held key's repeats key and toggle nothing, whatever is on top.
    if (press && e.isAutoRepeat())
        return true;
    // A press that keys goes to the window on top, which may keep it.
    if (press && (wparamInt("pttmode") == 0 || builtinPttState == 0))
        return false;
    applyBuiltinPTT(press);
    // The un-keying press is taken, so no window toggles again; a release
    // still goes on (a menu closes on it).
    return press;
}

void MainWidget::applyBuiltinPTT(bool press)
{
    // While the board is lost the line refused the press (the input worker
    // asked first): it keys nothing, now or when the board returns.
    if (press && builtinPttLine->boardLost()) {
        qDebug() << "[INFO] Built-In PTT refused: the baseband board is lost";
        builtinPttState = 0;
        dispInfoLabel(boardLostText(), 1000);
        return;
    }
    if (paramAdmin->widebandReceiverState == 1) {
        const bool split = wparamInt("sple") != 0;
        const quint64 f = (split ? paramAdmin->vfoBack(QStringLiteral("freq"))
                                 : paramAdmin->vfoFront(QStringLiteral("freq"))).value.toULongLong();
        if (f > kBoardMaxHz) {
            qDebug() << "[ERR] Built-In PTT Ignored";
            builtinPttState = 0;
            // A refused TOGGLE press toggled nothing: the next one keys.
            if (wparamInt("pttmode") != 0 && builtinPttLine->level() == VTransmitRequestLine::Level::Down)
                builtinPttLine->release(false);
            emit sig_postParamItem(QStringLiteral("iptt"), QVariant(0u));
            return;
        }
    }

    // The input worker's press took the owner's grant with the request
    // (the line keys only on it): not asked again here. Without a worker
    // (no level reported) the window's own press takes it, held until its
    // state ends.
    if (press && builtinPttState == 0 && builtinPttLine->level() == VTransmitRequestLine::Level::Unknown
        && !windowPttGrant.held()) {
        std::shared_ptr<VTransmitRequestLine> line = builtinPttLine;
        QPointer<MainWidget> window(this);
        windowPttGrant = paramAdmin->airGuard.acquire(VAirGuard::Ptt, "built-in PTT", [line, window](VAirGuard::Refusal why) {
            line->unkeyNow();
            postPttTakenBack(window, why);
        });
        if (!windowPttGrant) {
            dispInfoLabel(VTransmitKeyRule::refusalText(windowPttGrant.refusal()), 1000);
            return;
        }
    }

    if (wparamInt("pttmode") == 0) {
        builtinPttState = press ? 1 : 0;
        // Keys only while the input worker still has the key down: once it
        // saw the key let go it un-keyed the board itself, and a press
        // handled after that keys nothing.
        if (press) {
            postOnAirChanges();
            if (!builtinPttLine->keyWhileHeld(
                    [this] { emit sig_postParamItem(QStringLiteral("iptt"), QVariant(quint32(1))); }))
                builtinPttState = 0;
            return;
        }
    } else {
        // TOGGLE: the input worker toggled the PTT's line as the key came and
        // un-keyed itself when that ended the toggle; the window follows the
        // line. Only without a worker (no level reported) do the window's own
        // events toggle.
        switch (builtinPttLine->level()) {
        case VTransmitRequestLine::Level::Unknown:
            // Keyed through the line all the same, which refuses while the
            // radio powers off.
            if (press && builtinPttState == 0) {
                postOnAirChanges();
                builtinPttState = builtinPttLine->keyWhileHeld([this] {
                    emit sig_postParamItem(QStringLiteral("iptt"), QVariant(quint32(1)));
                }) ? 1 : 0;
                return;
            }
            if (press)
                builtinPttState = 0;
            break;
        case VTransmitRequestLine::Level::Down:
            if (press) {
                postOnAirChanges();
                builtinPttState = builtinPttLine->keyWhileHeld([this] {
                    emit sig_postParamItem(QStringLiteral("iptt"), QVariant(quint32(1)));
                }) ? 1 : 0;
            }
            return;
        case VTransmitRequestLine::Level::Up:
            builtinPttState = 0;
            return;
        }
    }
    emit sig_postParamItem(QStringLiteral("iptt"), QVariant(quint32(builtinPttState)));
    if (builtinPttState == 0)
        windowPttGrant.release();
}

void MainWidget::postPttTakenBack(const QPointer<MainWidget>& window, VAirGuard::Refusal why)
{
    if (window)
        QMetaObject::invokeMethod(window.data(), [window, why] {
            if (window)
                window->pttTakenBack(why);
        }, Qt::QueuedConnection);
}

void MainWidget::pttTakenBack(VAirGuard::Refusal why)
{
    // The line (or the window's own grant) un-keyed where it was taken back.
    if (builtinPttState == 0 && !windowPttGrant.held() && windowPttGrant.refusal() == VAirGuard::Refusal::None)
        return;
    builtinPttState = 0;
    windowPttGrant.release();
    qDebug() << "[INFO] Built-In PTT ended: its grant was taken back";
    dispInfoLabel(VTransmitKeyRule::endedText(why), 1000);
}

void MainWidget::openFreqEntry()
{
    frontFreqDisplay->hide();
    QFont font(QStringLiteral("PangMenZhengDao"), 32);
    font.setBold(true);
    freqEntry = vfreqentry::openLine(this,
                                     QRect(frontFreqDisplay->posX, frontFreqDisplay->posY,
                                           frontFreqDisplay->totalWidth, frontFreqDisplay->totalHeight),
                                     font);
}

void MainWidget::commitFreqEntry()
{
    const quint64 min = quint64(qMax<qint64>(0, paramAdmin->freqMin.load()));
    const quint64 max = paramAdmin->widebandReceiverState != 0
                            ? kWidebandMaxHz
                            : quint64(qMax<qint64>(0, paramAdmin->freqMax.load()));
    vfreqentry::commit(freqEntry, *paramAdmin, kMaxWholeMhzEntry, min, max);
    frontFreqDisplay->show();
}
