// The older window's input events, as the device record's input thread posts
// them: front-panel and hand-microphone keys, the tuning and multi-function
// knobs, and the key table's clicks and long presses.
#include "mainwidget.h"

#include "mainwidgetform.h"
#include "screenshot.h"
#include "servicepanels.h"
#include "vparamadmin.h"
#include "vpressedkeys.h"
#include "vradio.h"
#include "vradioactions.h"
#include "vradioevent.h"
#include "vradiofiltersetting.h"

#include <QCoreApplication>
#include <QDebug>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWheelEvent>

#include <utility>

namespace kr530 {

namespace {

const QString kWparam = QStringLiteral("wparam");

// Codes of the key table's keys (click and long press).
enum FrontKey : quint32 {
    KeyVi = 207,
    KeyPre = 208,
    KeyAtu = 209,
    KeyVm = 213,
    KeyAgc = 214,
    KeyBacklight = 216,
};

bool isHandMic(const QKeyEvent* e)
{
    return e->text().contains(QLatin1String("HMIC-"));
}

// The microphone's number keys select a band by its band-stack index: "1"
// 1.8 MHz up to "9" 28 MHz and "." 50 MHz; 0 for no band ("0" among them).
int bandstackForKey(int key)
{
    static const std::pair<int, int> bands[] = {
        {Qt::Key_1, 1},  {Qt::Key_2, 3},  {Qt::Key_3, 7},  {Qt::Key_4, 9},  {Qt::Key_5, 11},
        {Qt::Key_6, 13}, {Qt::Key_7, 15}, {Qt::Key_8, 17}, {Qt::Key_9, 19}, {Qt::Key_Period, 21},
    };
    for (const auto& b : bands)
        if (b.first == key)
            return b.second;
    return 0;
}

} // namespace

VTransmitKeyRule MainWidget::frontKeyRule()
{
    // Split is AGC's long press.
    return VTransmitKeyRule::forKeys({KeyVi, KeyAtu, KeyVm, KeyAgc});
}

bool MainWidget::refuseWhileKept(const QEvent& event)
{
    VParamAdmin* store = paramAdmin();
    if (!VTransmitKeyRule::current().refuses(event, [store] { return store && store->airGuard.kept(); }))
        return false;
    dispInfoLabel(VTransmitKeyRule::refusalText());
    return true;
}

bool MainWidget::tuningLocked() const
{
    return wparamInt("lock") != 0 || paramAdmin()->vm() != 0;
}

void MainWidget::keyPressEvent(QKeyEvent* event)
{
    qDebug() << event;
    if (refuseWhileKept(*event))
        return;
    VParamAdmin* store = paramAdmin();
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers();
    const QString text = event->text();
    // A held key's repeats: the keys that step (band, the microphone's Up
    // and Down) step on; nothing that flips a state acts again.
    const bool repeat = event->isAutoRepeat();

    // 1. The function button shows the key held down: only the window's own
    // key, not one a panel over it handed on (the release clicks).
    if (key >= Qt::Key_F1 && key <= Qt::Key_F5 && !repeat && !VPressedKeys::isHandedOn(*event)) {
        QPushButton* b = getFunctionKey(key - Qt::Key_F1);
        if (b && !b->isDown())
            b->setDown(true);
    }

    // 2.
    if (!repeat)
        slot_adminDirectCallKeys(event);

    // 3. BAND-UP, BAND-DOWN.
    if (key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
        const int dir = key == Qt::Key_PageUp ? 1 : -1;
        if (store->vm() == 1)
            store->seekCh(dir);
        else
            store->modifyBandstackIndex(dir);
    }

    // 4. ENTER: the front panel's starts the factory-mode hold; the
    // microphone's opens and closes the entry line (the filter panel uses it
    // for itself while open).
    if (key == Qt::Key_Enter) {
        if (text == QLatin1String("ENTER") && mods == Qt::NoModifier && factoryMode)
            enterHeld = true;
        if (text == QLatin1String("HMIC-Enter") && !repeat && VRadioFilterSetting::instanceCount == 0) {
            if (!freqEntry)
                openFreqEntry();
            else
                commitFreqEntry();
        }
    }

    // 5. Ctrl+L: the microphone's LOCK, or a screenshot.
    if (key == Qt::Key_L && mods == Qt::ControlModifier && !repeat) {
        if (isHandMic(event)) {
            store->modifyParamItem(kWparam, QStringLiteral("lock"), 1, -1, vnnamespace::VRadioModifyByFlag);
        } else {
            // The window itself is the target: the whole 800 x 480 area.
            Screenshot shot(this, nullptr);
            shot.setFormat(Screenshot::Format::older());
            shot.shootScreen();
        }
    }

    // 6. While the entry line is open it takes every other key.
    if (freqEntry) {
        if (key != Qt::Key_Enter)
            QCoreApplication::postEvent(freqEntry, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
        return;
    }

    // 7. The microphone's number keys.
    if (mods == Qt::NoModifier) {
        const int band = bandstackForKey(key);
        if (band > 0)
            store->setBandstackIndex(band);
    }

    // 8. The microphone's other keys.
    if (!isHandMic(event) || (repeat && key != Qt::Key_Up && key != Qt::Key_Down))
        return;
    if (vradioactions::handMicStoreKey(*store, key, wparamInt("lock") != 0))
        return;
    if (key == Qt::Key_V)
        switchVM();
    else if (key == Qt::Key_W)
        saveVFO();
    else if (key == Qt::Key_F11 || key == Qt::Key_F12)
        handleFunctionKey(key);
    // TUNE, X, G and BACKSPACE have nothing to do here.
}

void MainWidget::keyReleaseEvent(QKeyEvent* event)
{
    qDebug() << event;
    const int key = event->key();

    // 1. The function button comes up and clicks: its tool and its knob
    // binding run. Only on a press and release that both came as the
    // window's own keys: a key a panel over it handed on (one the panel
    // cannot use, greyed there) does nothing here. A desktop keyboard's
    // auto-repeat releases are no release.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F5 && !event->isAutoRepeat()) {
        QPushButton* b = getFunctionKey(key - Qt::Key_F1);
        if (b) {
            const bool pressedHere = b->isDown();
            b->setDown(false);
            if (pressedHere && !VPressedKeys::isHandedOn(*event))
                b->click();
        }
    }

    // 2., 3. Every release ends the hold; ENTER held long enough opens the
    // factory calibration (the hold only counts in factory mode).
    const bool enterHoldReached = key == Qt::Key_Enter && event->text() == QLatin1String("ENTER")
                                  && event->modifiers() == Qt::NoModifier && enterHoldCount >= enterHoldLimit;
    qDebug() << "enter hold count" << enterHoldCount;
    enterHoldCount = 0;
    enterHeld = false;
    if (enterHoldReached)
        openFactoryMode(this);
}

void MainWidget::wheelEvent(QWheelEvent* event)
{
    if (refuseWhileKept(*event))
        return;
    const int d = event->angleDelta().y();
    const Qt::KeyboardModifiers m = event->modifiers();
    VParamAdmin* store = paramAdmin();

    if (m == Qt::AltModifier) {
        // The tuning knob: one tuning step per event.
        if (!tuningLocked())
            store->modifyFrequncy(-d, -1);
        return;
    }
    if (m != Qt::NoModifier || d == 0)
        return;
    // The multi-function knob: the focused function key's parameter, else
    // the one the knob label shows.
    if (mfkIndex() >= 0 && !mfkTableName.isEmpty() && !mfkParamName.isEmpty()) {
        store->modifyParamItem(mfkTableName, mfkParamName, -d, -1, vnnamespace::VRadioModifyByFlag);
        qDebug() << "knob:" << mfkTableName << mfkParamName;
        redrawFunctionKeys(mfkGroupIndex);
        return;
    }
    const QString knobItem = store->mfkKey;
    if (!knobItem.isEmpty() && ui->labelMFK->isVisible())
        store->modifyParamItem(kWparam, knobItem, -d, -1, vnnamespace::VRadioModifyByFlag);
}

void MainWidget::customEvent(QEvent* event)
{
    event->accept();
    const auto* r = dynamic_cast<const VRadioEvent*>(event);
    if (!r || refuseWhileKept(*event))
        return;
    const int type = int(event->type());
    qDebug() << "radio event" << type << r->code();
    VParamAdmin* store = paramAdmin();
    auto step = [store](const char* name, vnnamespace::VRadioModifyMode mode) {
        store->modifyParamItem(kWparam, QString::fromLatin1(name), 1, -1, mode);
    };

    if (type == VRadioEvent::Clicked) {
        switch (r->code()) {
        case KeyVm: switchVM(); break;
        case KeyVi: step("vi", vnnamespace::VRadioModifyByFlag); break;
        case KeyAgc: store->modifyVfoFront(QStringLiteral("agc"), 1); break;
        case KeyPre: store->modifyVfoFront(QStringLiteral("pre"), 1); break;
        case KeyAtu: step("atue", vnnamespace::VRadioModifyByFlag); break;
        case KeyBacklight: stepBacklight(); break;
        default: break;
        }
    } else if (type == VRadioEvent::LongPressed) {
        switch (r->code()) {
        case KeyVi: store->vfoAequB(); break;
        case KeyPre: store->modifyVfoFront(QStringLiteral("att"), 1); break;
        case KeyAtu: startAtuTune(); break;
        case KeyVm: store->memoToVfo(); break;
        case KeyAgc: step("sple", vnnamespace::VRadioModifyWrap); break;
        case KeyBacklight: step("lock", vnnamespace::VRadioModifyByFlag); break;
        default: break;
        }
    }
}

} // namespace kr530
