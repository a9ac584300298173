/*
 * Drives one real main window through a simulated user's input and checks the parameter store, the
 * window's widgets and the menus it opens. The helpers send keys, knob turns and radio events
 * straight to the window, while the built-in PTT case enters through the input routing. All cases
 * share that window and its store, so init() puts the common items back before every case and data
 * row, and cases that change anything else restore it themselves. Menus and dialogs run modal
 * loops that block the sending call, so their checks are queued on zero timers first and run
 * inside those loops.
 */
#include "greyedkeys.h"
#include "mainwidgettest.h"
#include "windowinput.h"

#include "mainwidgetform.h"
#include "vclocktick.h"
#include "vradiodisplaysettings.h"
#include "vradioevent.h"
#include "basecomm.h"
#include "basecommiic.h"
#include "vradiosetting.h"
#include "vradiochsetting.h"
#include "vradiosystemsetting.h"
#include "vtranslator.h"
#include "vrichtextpushbutton.h"
#include "vpressedkeys.h"
#include "vvfofrequencywidget.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QWheelEvent>

using namespace mwtest;

namespace {

// The knob number travels where a wheel event carries its keyboard modifiers, which is why the
// second knob is Alt and another modifier such as Shift must be ignored as no knob at all.
const int kMainKnob = 1;
const int kSecondKnob = int(Qt::AltModifier);
const int kMfk = 0;

// Leaves a modal menu however the checks inside its loop end, so a failed
// check cannot leave the test waiting in the menu.
struct CloseOnExit
{
    // Becomes null when the menu deletes itself first, so closing by key and closing by this guard
    // can both happen without a second deletion.
    QPointer<QWidget> widget;
    ~CloseOnExit()
    {
        // The destructor runs in a callback inside the menu's own modal loop, so the menu must not
        // be destroyed on the spot. The deferred deletion takes it away once control is back in an
        // event loop.
        if (widget)
            widget->deleteLater();
    }
};

// Puts the window in the state a held-key case starts from.
using Prepare = std::function<void(MainWidget*)>;

} // namespace

// QTest::addColumn and QFETCH carry their values as metatypes, so the function type has to be
// declared as one. The macro specialises a Qt template and must therefore stand at global scope,
// outside the unnamed namespace.
Q_DECLARE_METATYPE(Prepare)

// The window's input dispatcher: keys, knobs, front-panel clicks and long
// presses, the hand microphone and the function keys, all sent to the window
// as the input worker posts them.
class TestMainWidgetInput : public QObject
{
    Q_OBJECT
    std::unique_ptr<MainWidget> w;

    // The window owns the store, so the pointer is usable only between initTestCase() and
    // cleanupTestCase().
    VParamAdmin* store() const { return w->paramAdmin; }

    // Keys take a prefix for the VFO groups: "vfo:freq" is the front VFO's frequency and
    // "vfob:freq" the back one's, while a bare name such as "ts" is an item of the "wparam" group.
    int get(const QString& key) const { return krtest::storeValue(*store(), key); }
    void set(const QString& key, int v) { krtest::setStoreValue(*store(), key, v); }
    void key(QEvent::Type type, int k, Qt::KeyboardModifiers mods, const QString& text)
    {
        krtest::sendKey(w.get(), type, k, mods, text);
    }
    void press(int k, const QString& text, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        key(QEvent::KeyPress, k, mods, text);
    }
    void release(int k, const QString& text, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        key(QEvent::KeyRelease, k, mods, text);
    }
    // The sign gives the direction and a negative delta turns up. The size is passed on unchanged,
    // so a case can show that a delta of -5 still makes one step.
    void wheel(int delta, int knob) { krtest::sendKnob(w.get(), delta, knob); }
    void radio(int type, quint32 code) { krtest::sendRadioEvent(w.get(), type, code); }
    // The hand microphone's Enter, digits and dot, as its keys arrive.
    void micKeys(const QString& typed, bool mc5)
    {
        // Takes digits and dots only, as a digit becomes its key by its distance from '0': '7'
        // gives Key_0 + 7. The MC5 form changes just the text, so '7' arrives as "MC5-7" and '.'
        // as "MC5-DOT" on the same key codes.
        for (const QChar c : typed) {
            const int k = c == '.' ? int(Qt::Key_Period) : Qt::Key_0 + (c.unicode() - '0');
            const QString text = mc5 ? (c == '.' ? QString("MC5-DOT") : "MC5-" + QString(c)) : QString(c);
            press(k, text);
            // The window hands the typed key on to the entry line as a posted event. Delivering it
            // here keeps the characters in order and lets the caller read the line's text at once,
            // without running an event loop.
            QCoreApplication::sendPostedEvents(w->freqEntry);
        }
    }

private slots:
    void initTestCase()
    {
        // Building a window is left to this one place and the cases share the result. The seeded
        // items start it in the third function menu, on its first page.
        w = newWindow([](VParamAdmin& s) {
            s.setParamItem("wparam", "mfk_menu_index", 2);
            s.setParamItem("wparam", "mfk_page_index", 0);
        });
        w->show();
        QApplication::setActiveWindow(w.get());
        // Some checks look at keyboard focus, and a widget reports focus only while its window is
        // active.
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
    }
    void cleanupTestCase() { w.reset(); }

    // Every case starts in VFO mode on VFO A, unlocked, on mains power.
    void init()
    {
        set("vi", 0);
        set("vm", 0);
        set("lock", 0);
        set("sple", 0);
        set("ts", 3);
        // The knobs obey this copy of the lock, which the display tick refreshes from the store.
        // Resetting the stored item alone would leave the knobs blocked until the next tick.
        w->dispItem.lock = 0;
        w->clockTick->extPowerShown = true;
        store()->widebandReceiverState = 0;
        // A case may end with the entry line open, as the held microphone Enter does. It has to
        // go, or the next case's digits would be typed into it instead of reaching the window's
        // own key handling.
        if (w->freqEntry)
            w->commitFreqEntry();
    }

    // Each mode family reads its step from its own store item, and the index in that item picks
    // the step size. The rows cover the families, both directions, and the two band limits.
    void mainKnobStepsByModeAndLimits_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("stepItem");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("delta");
        QTest::addColumn<int>("expected");
        // A negative delta turns up; only the sign counts.
        QTest::newRow("USB 100 Hz keeps sub-kHz") << 2 << "mfkstep_ssb" << 0 << 14074050 << -1 << 14074150;
        // From 1 kHz on, a step also drops the part below 1 kHz: 14074050 + 1000 is 14075050,
        // which ends as 14075000. The 100 Hz step keeps that part.
        QTest::newRow("USB 1 kHz clears sub-kHz") << 2 << "mfkstep_ssb" << 1 << 14074050 << -1 << 14075000;
        // The part below 1 kHz goes before the step is added: 7100300 becomes 7100000, and 2500
        // more gives 7102500. Cutting it off afterwards would give 7102000 and lose half a kHz of
        // the step.
        QTest::newRow("LSB 2.5 kHz") << 0 << "mfkstep_ssb" << 2 << 7100300 << -1 << 7102500;
        QTest::newRow("USB-DIG 5 kHz down") << 3 << "mfkstep_ssb" << 3 << 7100300 << 1 << 7095000;
        // One step of 10 kHz down from 14074550 gives 14064550, then 14064000. If the delta of 3
        // counted as three steps the result would be 14044000.
        QTest::newRow("USB 10 kHz, delta 3 is one step") << 2 << "mfkstep_ssb" << 4 << 14074550 << 3 << 14064000;
        QTest::newRow("CW 100 Hz") << 4 << "mfkstep_cw" << 0 << 7030020 << -1 << 7030120;
        QTest::newRow("CWR 1 kHz") << 5 << "mfkstep_cw" << 1 << 7030020 << -1 << 7031000;
        QTest::newRow("CW 10 kHz") << 4 << "mfkstep_cw" << 2 << 7030020 << -2 << 7040000;
        QTest::newRow("AM 100 Hz") << 6 << "mfkstep_am" << 0 << 7100350 << -1 << 7100450;
        QTest::newRow("SAM 1 kHz") << 7 << "mfkstep_am" << 1 << 7100350 << 1 << 7099000;
        QTest::newRow("NFM 10 kHz") << 8 << "mfkstep_am" << 2 << 29600500 << -1 << 29610000;
        QTest::newRow("WFM 1 kHz") << 9 << "mfkstep_wfm" << 0 << 88100500 << -1 << 88101000;
        QTest::newRow("WFM 10 kHz") << 9 << "mfkstep_wfm" << 1 << 88100500 << 1 << 88090000;
        QTest::newRow("WFM 100 kHz") << 9 << "mfkstep_wfm" << 2 << 100000000 << -5 << 100100000;
        // 135995000 + 10000 would be 136005000, so the result is held at 136000000. The step is
        // shortened to the limit and not refused.
        QTest::newRow("stops at the upper limit") << 2 << "mfkstep_ssb" << 4 << 135995000 << -1 << 136000000;
        // 505000 - 10000 would be 495000, below the lowest frequency, so the result is held at
        // 500000.
        QTest::newRow("stops at the lower limit") << 2 << "mfkstep_ssb" << 4 << 505000 << 1 << 500000;
    }
    void mainKnobStepsByModeAndLimits()
    {
        QFETCH(int, mode);
        QFETCH(QString, stepItem);
        QFETCH(int, index);
        QFETCH(int, start);
        QFETCH(int, delta);
        QFETCH(int, expected);
        set("vfo:mode", mode);
        set(stepItem, index);
        set("vfo:freq", start);
        wheel(delta, kMainKnob);
        QCOMPARE(get("vfo:freq"), expected);
        QCOMPARE(get("vfob:freq") == expected, false);   // the back VFO stays
    }

    void knobsRespectLockAndMemoryMode()
    {
        set("vfo:mode", 2);
        set("mfkstep_ssb", 1);
        set("vfo:freq", 7100000);

        // Locked (as the display tick last saw it): no knob or Up/Down tunes.
        w->dispItem.lock = 1;
        // Three different inputs are sent before the one check, so a single unlocked path among
        // them would move the frequency and be noticed.
        wheel(-1, kMainKnob);
        wheel(-1, kSecondKnob);
        press(Qt::Key_Up, "HMIC-UP");
        QCOMPARE(get("vfo:freq"), 7100000);

        // Memory mode: the main knob does nothing, the second control tunes.
        w->dispItem.lock = 0;
        set("vm", 1);
        wheel(-1, kMainKnob);
        QCOMPARE(get("vfo:freq"), 7100000);
        // This knob takes its step from "ts", which init() left at 3, or 1 kHz: 7100000 becomes
        // 7101000 although the main knob has just been ignored in the same mode.
        wheel(-1, kSecondKnob);
        QCOMPARE(get("vfo:freq"), 7101000);
        set("vm", 0);

        // An unknown modifier is no knob.
        wheel(-1, int(Qt::ShiftModifier));
        QCOMPARE(get("vfo:freq"), 7101000);
    }

    // The second knob and the microphone's Up and Down share the step stored in "ts", whatever the
    // mode's own knob step is. Values 1, 2 and 3 stand for 10 Hz, 100 Hz and 1 kHz.
    void secondControlAndMicUpDownUseTheStoredStep_data()
    {
        QTest::addColumn<int>("ts");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("up");
        QTest::newRow("10 Hz") << 1 << 7100055 << 7100065;
        QTest::newRow("100 Hz") << 2 << 7100055 << 7100155;
        QTest::newRow("1 kHz clears sub-kHz") << 3 << 7100055 << 7101000;
    }
    void secondControlAndMicUpDownUseTheStoredStep()
    {
        QFETCH(int, ts);
        QFETCH(int, start);
        QFETCH(int, up);
        set("ts", ts);
        set("vfo:freq", start);
        wheel(-1, kSecondKnob);
        QCOMPARE(get("vfo:freq"), up);
        set("vfo:freq", start);
        press(Qt::Key_Up, "HMIC-UP");
        QCOMPARE(get("vfo:freq"), up);
        press(Qt::Key_Down, "HMIC-DOWN");
        // Only the direction is checked, because a step down need not return to the start. With 1
        // kHz, 7100055 goes up to 7101000, and the part below 1 kHz that was dropped on the way
        // does not come back.
        QVERIFY(get("vfo:freq") < up);
    }

    // One key code has two meanings, chosen by the event type: 222 steps the AGC when clicked and
    // switches split when held. Rows with equal before and after values prove that an event is
    // ignored.
    void frontPanelKeys_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("vm");
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        const int click = VRadioEvent::Clicked, hold = VRadioEvent::LongPressed;
        QTest::newRow("click VI brings VFO B") << click << 207 << 0 << "vi" << 0 << 1;
        QTest::newRow("click VI brings VFO A") << click << 207 << 0 << "vi" << 1 << 0;
        QTest::newRow("click ATU on") << click << 208 << 0 << "atue" << 0 << 1;
        QTest::newRow("click ATU off") << click << 208 << 0 << "atue" << 1 << 0;
        QTest::newRow("click TS 10 Hz to 100 Hz") << click << 209 << 0 << "ts" << 1 << 2;
        // The step item runs from 1 to 3 and wraps to 1, not to 0, whereas the AGC item below runs
        // from 0 to 3 and wraps to 0.
        QTest::newRow("click TS wraps") << click << 209 << 0 << "ts" << 3 << 1;
        // In memory mode the key must leave the step alone. Starting from 2 makes either a step or
        // a wrap visible.
        QTest::newRow("click TS in memory mode") << click << 209 << 1 << "ts" << 2 << 2;
        QTest::newRow("click PRE") << click << 220 << 0 << "vfo:pre" << 0 << 1;
        QTest::newRow("click AGC") << click << 222 << 0 << "vfo:agc" << 1 << 2;
        QTest::newRow("click AGC wraps") << click << 222 << 0 << "vfo:agc" << 3 << 0;
        QTest::newRow("click 199 nothing") << click << 199 << 0 << "vi" << 0 << 0;
        QTest::newRow("click 200 nothing") << click << 200 << 0 << "lock" << 0 << 0;
        QTest::newRow("hold AGC key: split") << hold << 222 << 0 << "sple" << 0 << 1;
        QTest::newRow("hold PRE key: attenuator") << hold << 220 << 0 << "vfo:att" << 0 << 1;
        QTest::newRow("hold TS key: lock") << hold << 209 << 0 << "lock" << 0 << 1;
        QTest::newRow("hold backlight key: unlock") << hold << 216 << 0 << "lock" << 1 << 0;
        QTest::newRow("hold 199 nothing") << hold << 199 << 0 << "lock" << 0 << 0;
        QTest::newRow("user-defined event nothing") << int(VRadioEvent::UserDefined) << 222 << 0 << "sple" << 0 << 0;
    }
    void frontPanelKeys()
    {
        QFETCH(int, type);
        QFETCH(int, code);
        QFETCH(int, vm);
        QFETCH(QString, item);
        QFETCH(int, before);
        QFETCH(int, after);
        set(item, before);
        set("vm", vm);
        // Set just before the event, so that a later value of 0 can only come from the event
        // waking the screen. The user-defined row expects the screen to stay dimmed.
        w->clockTick->screenState = 2;   // dimmed
        radio(type, code);
        QCOMPARE(get(item), after);
        // Clicks and long presses wake the screen; other events do not.
        QCOMPARE(w->clockTick->screenState == 0, type != int(VRadioEvent::UserDefined));
    }

    // The two VFOs start on different frequencies, so the back one can match the front one only
    // through the copy. The same key clicked swaps the VFOs instead.
    void longPressVfoKeyCopiesFrontToBack()
    {
        set("vfo:freq", 7123000);
        set("vfob:freq", 14200000);
        radio(VRadioEvent::LongPressed, 207);
        QCOMPARE(get("vfob:freq"), 7123000);
    }

    void longPressTunerKeyStartsOneCycle()
    {
        QVERIFY(!w->atuTimer);
        radio(VRadioEvent::LongPressed, 208);
        QVERIFY(w->atuTimer);
        // The second long press must find the cycle running and leave its timer in place.
        // Comparing the pointers shows that no new timer replaced the first one.
        QTimer* first = w->atuTimer;
        radio(VRadioEvent::LongPressed, 208);
        QCOMPARE(w->atuTimer, first);
        // Ends the cycle by hand. The window lives on for the other cases, and a tuning cycle left
        // running would go on acting on it.
        delete w->atuTimer;
        w->atuTimer = nullptr;
    }

    // The supply sets the highest backlight level: 10 on external power and half of that, 5, on
    // battery. A click goes one level up, and from the ceiling or above it starts again at 1.
    void backlightKeyStepsWithinTheSupplyCeiling_data()
    {
        QTest::addColumn<bool>("external");
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QString>("text");
        QTest::newRow("battery, at the halved ceiling") << false << 5 << 1 << "BACK LIGHT: 1/5";
        QTest::newRow("battery, below") << false << 3 << 4 << "BACK LIGHT: 4/5";
        // Level 8 is possible when it was set on external power and the supply changed later. A
        // simple test for equality with the ceiling would miss it and go on to 9.
        QTest::newRow("battery, above after a supply change") << false << 8 << 1 << "BACK LIGHT: 1/5";
        QTest::newRow("external") << true << 5 << 6 << "BACK LIGHT: 6/10";
        QTest::newRow("external, at the ceiling") << true << 10 << 1 << "BACK LIGHT: 1/10";
    }
    void backlightKeyStepsWithinTheSupplyCeiling()
    {
        QFETCH(bool, external);
        QFETCH(int, level);
        QFETCH(int, expected);
        QFETCH(QString, text);
        // The ceiling follows the supply state kept by the clock tick, so writing it here changes
        // the supply without a board.
        w->clockTick->extPowerShown = external;
        set("bllevel", level);
        radio(VRadioEvent::Clicked, 216);
        QCOMPARE(get("bllevel"), expected);
        QCOMPARE(w->infoLabel->text(), text);
    }

    // A typed number up to 1004 is read as MHz and a larger one as Hz, and the result must lie
    // within the tuning limits. Refused entries are marked -1 because every valid frequency is
    // positive.
    void directFrequencyEntry_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("mc5");
        QTest::addColumn<int>("expected");   // -1: refused, the frequency stays
        QTest::newRow("whole MHz") << "14" << false << 14000000;
        QTest::newRow("decimal MHz rounds, not truncates") << "14.2" << false << 14200000;
        QTest::newRow("kHz precision") << "7.0745" << false << 7074500;
        QTest::newRow("Hz above 1004") << "14200000" << false << 14200000;
        // Just past the MHz range, 1005 is taken as 1005 Hz, which is under the 500000 Hz minimum,
        // so the entry is refused.
        QTest::newRow("Hz below the lower limit") << "1005" << false << -1;
        QTest::newRow("below 1 MHz") << "0.5" << false << 500000;
        // 200 is within the MHz range and gives 200000000 Hz, which is above the usual 136000000
        // maximum.
        QTest::newRow("above the upper limit") << "200" << false << -1;
        QTest::newRow("MC5 microphone keys") << "3.5" << true << 3500000;
        QTest::newRow("MC5 zero") << "10.1" << true << 10100000;
        QTest::newRow("empty") << "" << false << -1;
    }
    // The first Enter opens a line in place of the front frequency display, digits collect there,
    // and the second Enter commits and brings the display back. The store changes only at the
    // commit, and a refused value closes the line just the same.
    void directFrequencyEntry()
    {
        QFETCH(QString, typed);
        QFETCH(bool, mc5);
        QFETCH(int, expected);
        set("vfo:freq", 7100000);
        press(Qt::Key_Enter, "HMIC-Enter");
        QVERIFY(w->freqEntry);
        QVERIFY(w->frontFreqDisplay->hidden);
        micKeys(typed, mc5);
        // The MC5 copies carrying their own text are refused by the line.
        QCOMPARE(w->freqEntry->text(), typed);
        // Digits go to the line, not to the band stacks.
        QCOMPARE(get("vfo:freq"), 7100000);
        press(Qt::Key_Enter, "HMIC-Enter");
        QVERIFY(!w->freqEntry);
        QVERIFY(!w->frontFreqDisplay->hidden);
        // The start value of 7100000 differs from all accepted results in the table, so an
        // unchanged frequency really means a refusal.
        QCOMPARE(get("vfo:freq"), expected < 0 ? 7100000 : expected);
    }

    void directEntryEditsAndOpensOnlyInVfoMode()
    {
        set("vfo:freq", 7100000);
        press(Qt::Key_Enter, "HMIC-Enter");
        micKeys("145", false);
        // Editing works on the typed text before it is read as a number: "145" loses its last
        // digit and "14" is committed as 14000000.
        press(Qt::Key_Backspace, "HMIC-BACKSPACE");
        QCoreApplication::sendPostedEvents(w->freqEntry);
        QCOMPARE(w->freqEntry->text(), QString("14"));
        press(Qt::Key_Enter, "HMIC-Enter");
        QCOMPARE(get("vfo:freq"), 14000000);

        // The front panel's ENTER and memory mode open nothing.
        press(Qt::Key_Enter, "ENTER");
        // The front panel sends the same key code as the microphone. The event's text alone tells
        // them apart, so a check of the key code would not be enough.
        QVERIFY(!w->freqEntry);
        set("vm", 1);
        press(Qt::Key_Enter, "HMIC-Enter");
        QVERIFY(!w->freqEntry);
    }

    // With the wide-band receiver present the upper limit is raised, and 145.5 becomes 145500000
    // instead of being refused as above 136000000.
    void directEntryWithTheWidebandReceiver()
    {
        store()->widebandReceiverState = 1;
        const qint64 oldMax = store()->freqMax;
        store()->freqMax = 1004000000;
        press(Qt::Key_Enter, "HMIC-Enter");
        micKeys("145.5", false);
        press(Qt::Key_Enter, "HMIC-Enter");
        QCOMPARE(get("vfo:freq"), 145500000);
        // The limit belongs to the shared store, so it is put back for the entry cases that expect
        // values above 136 MHz to be refused.
        store()->freqMax = oldMax;
        store()->widebandReceiverState = 0;
        set("vfo:freq", 7100000);
    }

    // The two microphone types map the same key to different bands, chosen by the text: "3" gives
    // band 7, but "MC5-3" gives band 5. On the plain type the dot selects band 21, on the MC5 the
    // zero does.
    void microphoneDigitsSelectBandStacks_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("mc5");
        QTest::addColumn<int>("band");   // 0: no selection
        QTest::newRow("1") << int(Qt::Key_1) << false << 1;
        QTest::newRow("2") << int(Qt::Key_2) << false << 3;
        QTest::newRow("3") << int(Qt::Key_3) << false << 7;
        QTest::newRow("6") << int(Qt::Key_6) << false << 13;
        QTest::newRow("9") << int(Qt::Key_9) << false << 19;
        QTest::newRow(".") << int(Qt::Key_Period) << false << 21;
        QTest::newRow("0 selects nothing") << int(Qt::Key_0) << false << 0;
        QTest::newRow("MC5-2") << int(Qt::Key_2) << true << 3;
        QTest::newRow("MC5-3") << int(Qt::Key_3) << true << 5;
        QTest::newRow("MC5-7") << int(Qt::Key_7) << true << 13;
        QTest::newRow("MC5-DOT") << int(Qt::Key_Period) << true << 19;
        QTest::newRow("MC5-0") << int(Qt::Key_0) << true << 21;
    }
    // Works from 12 MHz, outside the amateur bands, and remembers the index the store reports
    // there. A digit that selects nothing, or is pressed with a modifier, must leave exactly this
    // index.
    void microphoneDigitsSelectBandStacks()
    {
        QFETCH(int, key);
        QFETCH(bool, mc5);
        QFETCH(int, band);
        // Start far from every amateur band.
        store()->setParamItem(store()->vfoFrontGroup(), "freq", 12000000);
        const int startBand = store()->bandIndex();
        // Rebuilds the text the microphone would send from the key code, so Key_3 gives "3". The
        // MC5 form then gets its prefix, with the dot spelled out as "DOT".
        QString text = key == Qt::Key_Period ? QString(".") : QString(QChar('0' + key - Qt::Key_0));
        if (mc5)
            text = key == Qt::Key_Period ? QString("MC5-DOT") : "MC5-" + text;
        press(key, text);
        QCOMPARE(store()->bandIndex(), band == 0 ? startBand : band);

        // With a modifier a digit is a direct-call key, never a band.
        store()->setParamItem(store()->vfoFrontGroup(), "freq", 12000000);
        press(key, text, Qt::ShiftModifier);
        QCOMPARE(store()->bandIndex(), startBand);
    }

    void microphoneKeys()
    {
        set("vfo:mode", 2);
        press(Qt::Key_M, "HMIC-M", Qt::ControlModifier);
        QCOMPARE(get("vfo:mode"), 3);

        // "F" selects the next filter pair of the mode, as the store steps it.
        const int filter = store()->twinFilterGroupIndex();
        // The store itself supplies the expected value: step once, keep the result, then go back
        // to the old pair. The key press must arrive at the same index, so no filter table has to
        // be repeated here.
        const int next = store()->modifyTwinFilterGroup(1);
        store()->setTwinFilterGroupIndex(filter);
        press(Qt::Key_F, "HMIC-F", Qt::ControlModifier);
        QCOMPARE(store()->twinFilterGroupIndex(), next);

        // The same key and modifier without the microphone's text would take a screenshot, so the
        // text has to be right for the lock to toggle.
        press(Qt::Key_L, "HMIC-LOCK", Qt::ControlModifier);
        QCOMPARE(get("lock"), 1);
        press(Qt::Key_L, "HMIC-LOCK", Qt::ControlModifier);
        QCOMPARE(get("lock"), 0);

        // Keys without action change nothing.
        const int freq = get("vfo:freq");
        // These keys are known to the dispatcher's sender but have no function, so neither the
        // frequency nor the VFO choice may move.
        for (int k : {int(Qt::Key_T), int(Qt::Key_X), int(Qt::Key_G)})
            press(k, k == Qt::Key_T ? "HMIC-TUNE" : (k == Qt::Key_X ? "HMIC-X" : "HMIC-G"), Qt::ControlModifier);
        QCOMPARE(get("vfo:freq"), freq);
        QCOMPARE(get("vi"), 0);

        // "V" switches to memory mode only when a channel exists.
        QVERIFY(store()->chList().isEmpty());
        // With no stored channel there is nothing to recall, so the mode item stays 0 and a
        // message tells the user why.
        press(Qt::Key_V, "HMIC-V", Qt::ControlModifier);
        QCOMPARE(get("vm"), 0);
        QCOMPARE(w->infoLabel->text(), QString("CHANNEL MEMORY IS EMPTY"));
    }

    // Each slot item holds a number that picks the action of one microphone key, and the same
    // number means something else in another slot: 1 is the attenuator on F11, NB on F12 and split
    // on F13.
    void programmableMicrophoneKeys_data()
    {
        QTest::addColumn<QString>("slot");
        QTest::addColumn<int>("choice");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        const int f11 = Qt::Key_F11, f12 = Qt::Key_F12, f13 = Qt::Key_F13;
        QTest::newRow("F11 PRE") << "handle_f1" << 0 << f11 << "vfo:pre" << 0 << 1;
        QTest::newRow("F11 ATT") << "handle_f1" << 1 << f11 << "vfo:att" << 1 << 0;
        QTest::newRow("F11 AGC") << "handle_f1" << 2 << f11 << "vfo:agc" << 0 << 1;
        QTest::newRow("F11 TS- wraps") << "handle_f1" << 3 << f11 << "ts" << 1 << 3;
        QTest::newRow("F11 TS+") << "handle_f1" << 4 << f11 << "ts" << 1 << 2;
        QTest::newRow("F12 NR") << "handle_f2" << 0 << f12 << "nre" << 0 << 1;
        QTest::newRow("F12 NB") << "handle_f2" << 1 << f12 << "nbe" << 1 << 0;
        // This item has three values, so it goes from 2 back to 0, unlike the plain on and off
        // items beside it.
        QTest::newRow("F12 DNF wraps") << "handle_f2" << 2 << f12 << "dnfe" << 2 << 0;
        QTest::newRow("F12 CW TRAINER") << "handle_f2" << 3 << f12 << "cwtrain" << 0 << 1;
        QTest::newRow("F13 SPLT") << "handle_f3" << 1 << f13 << "sple" << 0 << 1;
        QTest::newRow("F13 SCOPE STYLE") << "handle_f3" << 2 << f13 << "scope_style" << 0 << 1;
        QTest::newRow("F13 SCOPE Y GRID") << "handle_f3" << 3 << f13 << "scope_ygrid_style" << 1 << 0;
    }
    void programmableMicrophoneKeys()
    {
        QFETCH(QString, slot);
        QFETCH(int, choice);
        QFETCH(int, key);
        QFETCH(QString, item);
        QFETCH(int, before);
        QFETCH(int, after);
        set(slot, choice);
        set(item, before);
        // The text carries the key's number, taken from its code: Key_F11 - Key_F1 + 1 is 11,
        // which gives "HMIC-F11".
        press(key, QString("HMIC-F%1").arg(key - Qt::Key_F1 + 1));
        QCOMPARE(get(item), after);
        // Released or without the microphone's text, the key does nothing.
        release(key, QString("HMIC-F%1").arg(key - Qt::Key_F1 + 1));
        // Both the release and the press without text follow a press that worked. If either of
        // them acted too, the item would have moved past the expected value.
        press(key, QString());
        QCOMPARE(get(item), after);
    }

    // The PTT key as the input worker delivers it, through the input seam.
    void builtinPtt()
    {
        auto ptt = [](QEvent::Type type) {
            krtest::routeKey(type, Qt::Key_Play, Qt::NoModifier, QStringLiteral("BIULT-IN"));
        };
        auto spy = postSpy(w.get());
        // Picks the transmit requests out of everything the window posted and keeps their order,
        // so a case can compare the whole sequence. Clearing the spy between steps starts a new
        // sequence.
        auto iptt = [&] {
            QList<int> out;
            for (const Post& p : posts(*spy))
                if (p.first == "iptt")
                    out << p.second.toInt();
            return out;
        };
        set("pttmode", 0);   // NORMAL
        ptt(QEvent::KeyPress);
        ptt(QEvent::KeyRelease);
        QCOMPARE(iptt(), QList<int>({1, 0}));

        spy->clear();
        set("pttmode", 1);   // TOGGLE
        w->builtinPttState = 0;
        ptt(QEvent::KeyPress);
        ptt(QEvent::KeyRelease);
        ptt(QEvent::KeyPress);
        // In toggle mode a press flips the state and the release only repeats it: the first press
        // posts 1, its release posts 1 again, and the second press posts 0.
        QCOMPARE(iptt(), QList<int>({1, 1, 0}));

        // Another text on the same key is not the PTT.
        spy->clear();
        krtest::routeKey(QEvent::KeyPress, Qt::Key_Play, Qt::NoModifier, "PLAY");
        QVERIFY(iptt().isEmpty());

        // Receiving above 54 MHz on the wide-band module: refused.
        spy->clear();
        set("pttmode", 0);
        // Both conditions are needed for the refusal: the receiver state is 1 and the transmitting
        // VFO is at 145 MHz, above the 54 MHz limit.
        store()->widebandReceiverState = 1;
        store()->setParamItem(store()->vfoFrontGroup(), "freq", 145000000);
        // Has to be registered before the press. Qt Test also fails the case if the message never
        // appears, so this line checks that the refusal is logged.
        QTest::ignoreMessage(QtDebugMsg, "[ERR] Built-In PTT Ignored");
        ptt(QEvent::KeyPress);
        // A refusal still posts a request, with the value 0, so the board is told not to transmit.
        // The state stays 0 as well, or a later toggle would start from the wrong side.
        QCOMPARE(iptt(), QList<int>({0}));
        QCOMPARE(w->builtinPttState, 0);
        // In split the back VFO transmits.
        spy->clear();
        set("sple", 1);
        // In split the limit applies to the back VFO. At 50.1 MHz it is below 54 MHz, so the press
        // is accepted although the front VFO is still at 145 MHz.
        store()->setParamItem(store()->vfoBackGroup(), "freq", 50100000);
        ptt(QEvent::KeyPress);
        QCOMPARE(iptt(), QList<int>({1}));
        // Ends the transmission before the receiver state and the frequency are put back, so no
        // later case begins with the transmitter requested.
        ptt(QEvent::KeyRelease);
        store()->widebandReceiverState = 0;
        set("vfo:freq", 7100000);
    }

    void screenWakesOnInputButNotOnRelease()
    {
        w->clockTick->screenState = 2;
        release(Qt::Key_A, "a");
        QCOMPARE(int(w->clockTick->screenState), 2);
        press(Qt::Key_A, "a");
        QCOMPARE(int(w->clockTick->screenState), 0);

        w->clockTick->screenState = 2;
        // A delta of 0 has no direction, yet it still counts as input and must wake the screen.
        wheel(0, kMfk);
        QCOMPARE(int(w->clockTick->screenState), 0);

        w->clockTick->screenState = 2;
        QMouseEvent touch(QEvent::MouseButtonPress, QPointF(10, 10), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.get(), &touch);
        QCOMPARE(int(w->clockTick->screenState), 0);
    }

    void screenshotKey()
    {
        const QDir app(krtest::sysroot() + "/app");
        const int before = app.entryList({"sc_*.png"}, QDir::Files).size();
        // Sent twice so that the lock ends as it began, since both presses toggle it.
        press(Qt::Key_L, "HMIC-LOCK", Qt::ControlModifier);   // the microphone's lock, no shot
        press(Qt::Key_L, "HMIC-LOCK", Qt::ControlModifier);
        QCOMPARE(app.entryList({"sc_*.png"}, QDir::Files).size(), before);
        // The shortcut wants Control and no other modifier, so adding Shift must not save a
        // picture.
        press(Qt::Key_L, "", Qt::ControlModifier | Qt::ShiftModifier);   // not exactly Control
        QCOMPARE(app.entryList({"sc_*.png"}, QDir::Files).size(), before);
        // A keyboard sends the control character for Ctrl+L, code 12, as the text. This is what
        // separates the screenshot key from the microphone's lock on the same key code.
        press(Qt::Key_L, "\x0c", Qt::ControlModifier);
        const QStringList shots = app.entryList({"sc_*.png"}, QDir::Files);
        QCOMPARE(shots.size(), before + 1);
        // Loading the saved file and checking its size shows that a readable picture of the full
        // 800 by 480 screen was written, not just a file name.
        QImage shot(app.filePath(shots.last()));
        QCOMPARE(shot.size(), QSize(800, 480));
    }

    // --- Function keys and knob menus -------------------------------------

    void directCallKeysPageThroughTheMenus()
    {
        // The digit is one more than the menu's index, so Ctrl+2 opens menu 1. Pressing the key of
        // the menu already open turns its page, which changes nothing here because there is only
        // one.
        press(Qt::Key_2, "^2", Qt::ControlModifier);
        QCOMPARE(w->mfkMenuIndex, 1);
        press(Qt::Key_2, "^2", Qt::ControlModifier);   // one page: stays
        QCOMPARE(w->mfkGroups.at(1).page, 0);

        press(Qt::Key_5, "^5", Qt::ControlModifier);
        QCOMPARE(w->mfkMenuIndex, 4);
        QCOMPARE(w->mfkGroups.at(4).page, 0);
        // Bind F4 of the first page, then turn the page.
        press(Qt::Key_F4, QString());
        release(Qt::Key_F4, QString());
        QCOMPARE(w->mfkGroups.at(4).selected, 3);
        press(Qt::Key_5, "^5", Qt::ControlModifier);
        QCOMPARE(w->mfkGroups.at(4).page, 1);
        // The selection is kept as a position on the page. Position 3 does not exist on the second
        // page with its two items, so it is pulled back to the last valid one, 1.
        QCOMPARE(w->mfkGroups.at(4).selected, 1);   // the page's last item
        QString tag, value;
        w->functionKeyTexts(w->mfkGroups.at(4), 0, &tag, &value);
        QCOMPARE(tag, QString("<2> NOTCH"));
        w->functionKeyTexts(w->mfkGroups.at(4), 1, &tag, &value);
        QCOMPARE(tag, QString("NOTCH FC"));
        // The remaining positions must give empty texts, or keys without a function would show
        // labels left from the first page.
        for (int i = 2; i < 5; ++i) {
            w->functionKeyTexts(w->mfkGroups.at(4), i, &tag, &value);
            QVERIFY(tag.isEmpty() && value.isEmpty());
        }
        // Turning the page also moves the knob to the newly selected item, so the knob and the
        // highlighted key agree.
        QCOMPARE(w->mfkParamName, QString("dnfcnt"));
        QCOMPARE(w->mfkIndex(), 1);
        // The menu and page are written to the store as well, next to the window's own state.
        QCOMPARE(get("mfk_menu_index"), 4);
        QCOMPARE(get("mfk_page_index"), 1);

        press(Qt::Key_5, "^5", Qt::ControlModifier);
        QCOMPARE(w->mfkGroups.at(4).page, 0);
        QCOMPARE(get("mfk_page_index"), 0);

        // Coming from another menu selects without turning.
        press(Qt::Key_3, "^3", Qt::ControlModifier);
        press(Qt::Key_5, "^5", Qt::ControlModifier);
        QCOMPARE(w->mfkGroups.at(4).page, 0);
        // The direct-call keys need exactly Control.
        press(Qt::Key_1, "1", Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(w->mfkMenuIndex, 4);
    }

    void functionKeysBindTheKnob()
    {
        press(Qt::Key_3, "^3", Qt::ControlModifier);
        // Entering a menu keeps the page it was last on. A second press of the same key turns it
        // back, so the key positions used below fit the first page.
        if (w->mfkGroups.at(2).page != 0)
            press(Qt::Key_3, "^3", Qt::ControlModifier);
        QCOMPARE(w->mfkGroups.at(2).page, 0);

        // The press shows the key down; the release clicks it.
        press(Qt::Key_F3, QString());
        QVERIFY(w->ui->pushButton_F3->isDown());
        // Read after the press and before the release, because the release performs the click. The
        // value must flip from what is noted here.
        const int kimb = get("kimb");
        release(Qt::Key_F3, QString());
        QVERIFY(!w->ui->pushButton_F3->isDown());
        // IAMBIC: a two-valued wrapping item steps and takes the knob.
        QCOMPARE(get("kimb"), 1 - kimb);
        QCOMPARE(w->mfkParamGroup, QString("wparam"));
        QCOMPARE(w->mfkParamName, QString("kimb"));
        QCOMPARE(w->mfkIndex(), 2);

        // KEY SPEED only takes the knob, which then steps it by its sign.
        set("ks", 20);
        press(Qt::Key_F2, QString());
        release(Qt::Key_F2, QString());
        QCOMPARE(get("ks"), 20);
        QCOMPARE(w->mfkParamName, QString("ks"));
        // The knob steps the bound item by one whatever the size of the delta: -3 takes the speed
        // from 20 to 21, and 2 takes it back to 20.
        wheel(-3, kMfk);
        QCOMPARE(get("ks"), 21);
        wheel(2, kMfk);
        QCOMPARE(get("ks"), 20);
        // The tuning knobs leave it alone.
        wheel(-1, kSecondKnob);
        QCOMPARE(get("ks"), 20);

        // A key past the end of the noise menu's second page binds nothing:
        // the knob falls back to the knob label's parameter while it shows.
        press(Qt::Key_5, "^5", Qt::ControlModifier);
        // The first press only enters the menu on its first page, and this second one turns to the
        // short page with two items.
        press(Qt::Key_5, "^5", Qt::ControlModifier);
        QCOMPARE(w->mfkGroups.at(4).page, 1);
        press(Qt::Key_F5, QString());
        release(Qt::Key_F5, QString());
        // An index of -1 and an empty name mean that no item is bound. The focus then goes to the
        // knob label, which supplies a parameter of its own.
        QCOMPARE(w->mfkIndex(), -1);
        QVERIFY(w->mfkParamName.isEmpty());
        QVERIFY(w->ui->labelMFK->hasFocus());
        set("rxvol", 40);
        w->mfkLabelKey = "rxvol";
        w->ui->labelMFK->show();
        wheel(-1, kMfk);
        QCOMPARE(get("rxvol"), 41);
        w->ui->labelMFK->hide();
        // Once the label is hidden there is no bound item and no fallback either, so the volume
        // must stay at 41.
        wheel(-1, kMfk);
        QCOMPARE(get("rxvol"), 41);
        w->ui->labelMFK->show();
        // Turns back to the first page, so that cases after this one find the menu in its usual
        // state.
        press(Qt::Key_5, "^5", Qt::ControlModifier);
    }

    // A key held down: its press, three of the kernel's repeats (presses
    // marked auto-repeated) and the release. A key that flips a state acts
    // once; a key that steps a value steps on every repeat.
    void heldKeyActsOnce_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Prepare>("prepare");
        QTest::addColumn<QString>("item");   // a store item, or "entry": the entry line is open
        QTest::addColumn<int>("after");
        const int ctrl = int(Qt::ControlModifier);
        QTest::newRow("menu key Ctrl+5 turns one page")
            << int(Qt::Key_5) << ctrl << "^5" << Prepare([](MainWidget* m) {
                   m->selectFunctionMenu(4);
                   // The first call either enters the menu or, if it is already open, turns its
                   // page, so the result depends on what ran before. The second call corrects a
                   // wrong page, and the case starts on page 0 either way.
                   if (m->mfkGroups.at(4).page != 0)
                       m->selectFunctionMenu(4);
               })
            << "mfk_page_index" << 1;
        QTest::newRow("microphone LOCK toggles once")
            << int(Qt::Key_L) << ctrl << "HMIC-LOCK"
            << Prepare([](MainWidget* m) { m->paramAdmin->setParamItem("wparam", "lock", 0); }) << "lock" << 1;
        QTest::newRow("microphone MODE steps once")
            << int(Qt::Key_M) << ctrl << "HMIC-M"
            << Prepare([](MainWidget* m) { m->paramAdmin->setVfoFront("mode", 2); }) << "vfo:mode" << 3;
        QTest::newRow("F3 IAMBIC flips once") << int(Qt::Key_F3) << 0 << "" << Prepare([](MainWidget* m) {
            m->selectFunctionMenu(2);
            if (m->mfkGroups.at(2).page != 0)
                m->selectFunctionMenu(2);
            m->paramAdmin->setParamItem("wparam", "kimb", 0);
        }) << "kimb" << 1;
        QTest::newRow("microphone Enter opens the entry line once")
            << int(Qt::Key_Enter) << 0 << "HMIC-Enter" << Prepare([](MainWidget*) {}) << "entry" << 1;
        QTest::newRow("microphone Up steps on every repeat")
            << int(Qt::Key_Up) << 0 << "HMIC-UP" << Prepare([](MainWidget* m) {
                   // The press and its three repeats make four steps. With the 1 kHz step from
                   // init(), 7100000 becomes 7104000.
                   m->paramAdmin->setVfoFront("freq", 7100000);
               })
            << "vfo:freq" << 7104000;
    }
    // Four presses in a row tell one action from many. A toggle acting on all of them would be
    // back at its starting value, and Enter would open and commit the entry line twice and leave
    // it closed, so the expected 1 proves a single action.
    void heldKeyActsOnce()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        QFETCH(Prepare, prepare);
        QFETCH(QString, item);
        QFETCH(int, after);
        prepare(w.get());
        // The table stores the modifiers as a plain int, so they are turned back into flags here.
        const auto mods = Qt::KeyboardModifiers(QFlag(modifiers));
        const auto value = [&] { return item == "entry" ? int(w->freqEntry != nullptr) : get(item); };
        press(key, text, mods);
        for (int i = 0; i < 3; ++i) {
            // Built by hand because press() cannot mark an event as auto-repeated, and that mark
            // is how the window knows a held key from a new press.
            QKeyEvent repeat(QEvent::KeyPress, key, mods, text, true, 1);
            QApplication::sendEvent(w.get(), &repeat);
        }
        release(key, text, mods);
        QCOMPARE(value(), after);
    }

    // The memory list's greyed keys (channel 1 is empty: TAG, MEM TO VFO and
    // ERASE MEMO cannot act) do nothing: the list hands them on, and the
    // window's function buttons are not its to click. The list stays on top.
    void greyedKeysOfTheMemoryListDoNothing()
    {
        // The case depends on an empty channel list, since the keys are greyed only while the
        // chosen channel holds nothing.
        QVERIFY(store()->chList().isEmpty());
        w->openChannelList();
        QVERIFY(w->chSetting && w->chSetting->isVisible());
        const krtest::GreyedKeysResult r =
            krtest::clickGreyedKeys(w->chSetting.data(), w.get(), [this](int i) { return w->getFunctionKey(i); });
        // The list of pressed keys is compared too, so the empty lists below cannot come from a
        // run in which no key was tried.
        QCOMPARE(r.pressed, QStringList({"F1", "F2", "F3"}));
        QCOMPARE(r.clicked, QStringList());
        QCOMPARE(r.opened, QStringList());
        QCOMPARE(r.shown, QStringList());
        QVERIFY(w->chSetting && w->chSetting->isVisible());
        for (int i = 0; i < 5; ++i)
            QVERIFY(!w->getFunctionKey(i)->isDown());
        // The list is not modal and stays on top of the window, so it has to be removed before
        // later cases send their keys.
        delete w->chSetting.data();
    }

    // A panel that hands its unused presses on (the memory list) and loses
    // the release: the function key is drawn up again, and a later lone
    // release does not click it.
    void functionKeyGoesUpWhenItsReleaseWentElsewhere()
    {
        auto* panel = new QWidget(w.get(), Qt::Dialog);
        VPressedKeys::guard(panel, VPressedKeys::Dropped);
        // Counts real clicks of the button, which the drawn state alone would not show.
        QSignalSpy clicked(w->ui->pushButton_F3, &QPushButton::clicked);
        krtest::sendKey(panel, QEvent::KeyPress, Qt::Key_F3, Qt::NoModifier, QString());
        press(Qt::Key_F3, QString());   // the copy it handed on
        QVERIFY(w->ui->pushButton_F3->isDown());
        // The release goes to the panel alone, so the window has seen a press of F3 without its
        // end.
        krtest::sendKey(panel, QEvent::KeyRelease, Qt::Key_F3, Qt::NoModifier, QString());
        // The button comes up some time later and not during the release itself, so the state is
        // polled while events are processed.
        QTRY_VERIFY_WITH_TIMEOUT(!w->ui->pushButton_F3->isDown(), 30000);
        // By now the window has given up the press. A release without a press of its own must not
        // count as a click, or the key would act twice.
        release(Qt::Key_F3, QString());
        QCOMPARE(clicked.count(), 0);
        delete panel;
    }

    // Menu 0's setting keys open their menu modally: the class, its pages and
    // its name; the same key while it runs closes it, and the function keys
    // come back when it goes.
    void settingKeysOpenTheirMenu_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QString>("firstCell");
        QTest::newRow("SETTING1") << 0 << "RADIOSETTING1"
                                  << QStringList({"SETTING1(1/2) GENERAL", "SETTING1(2/2) AUDIO EQULIZER"}) << "pre";
        QTest::newRow("SETTING2") << 1 << "RADIOSETTING2" << QStringList({"SETTING2(1/1) MISCS"}) << "rit";
        QTest::newRow("DISPLAY") << 2 << "DISPLAY"
                                 << QStringList({"DISPLAY(1/3)", "DISPLAY(2/3)", "DISPLAY(3/3)"}) << "fftave";
    }
    // Opening blocks in the menu's modal loop, so the checks run from a timer inside it, and the
    // statements after the release run only once the menu has gone. Besides the class and pages,
    // the case checks that a second opening closes the first menu.
    void settingKeysOpenTheirMenu()
    {
        QFETCH(int, key);
        QFETCH(QString, name);
        QFETCH(QStringList, titles);
        QFETCH(QString, firstCell);
        QFile::remove(krtest::sysroot() + "/etc/vavided/mcontext.conf");
        press(Qt::Key_1, "^1", Qt::ControlModifier);
        QCOMPARE(w->mfkMenuIndex, 0);
        QPushButton* f1 = w->getFunctionKey(0);
        // A failed check inside the callback returns only from the callback, and without a menu it
        // might not have run when expected. This flag lets the outer part confirm that it did.
        bool ran = false;
        qint64 iconWhileOpen = 0;
        QTimer::singleShot(0, w.get(), [&] {
            ran = true;
            auto* menu = qobject_cast<VFrame*>(QApplication::activeModalWidget());
            QVERIFY(menu);
            const CloseOnExit closer{menu};
            QCOMPARE(menu->objectName(), name);
            QCOMPARE(menu->parentWidget(), w.get());
            QCOMPARE(menu->geometry(), w->geometry());
            QCOMPARE(bool(qobject_cast<VRadioDisplaySettings*>(menu)), key == 2);
            QCOMPARE(bool(qobject_cast<VRadioSetting*>(menu)), key != 2);
            QCOMPARE(menu->itemButton(0)->objectName(), firstCell);
            // Each page in turn, wrapping back to the first.
            QStringList seen;
            // Notes the page title shown, then goes on with F3. The last press wraps to the first
            // page, so the menu ends where it began.
            for (int i = 0; i < titles.size(); ++i) {
                for (QLabel* l : menu->findChildren<QLabel*>())
                    if (titles.contains(l->text()))
                        seen << l->text();
                QTest::keyClick(menu, Qt::Key_F3);
            }
            QCOMPARE(seen, titles);
            // A second opening is refused: the key closes the one that runs.
            QPointer<VFrame> guard(menu);
            w->slot_updateFunctionButtons(0, "X", "Y");
            // The F1 button has just been given other texts. Its picture's key is remembered so
            // that the end of the case can tell whether the button was drawn again.
            iconWhileOpen = f1->icon().cacheKey();
            if (key == 2)
                w->openDisplaySetting();
            else
                w->openRadioSetting(key);
            QCOMPARE(w->findChildren<VFrame*>().size(), 1);
            // The menu has been asked to close but is deleted later, so the object must still
            // exist while its own loop is on the stack.
            QVERIFY(guard);
        });
        press(Qt::Key_F1 + key, QString());
        release(Qt::Key_F1 + key, QString());
        QVERIFY(ran);
        // No event loop runs at this point, so the deferred deletions are carried out explicitly.
        // Without this the counts below would still include the menu.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(w->findChildren<VFrame*>().isEmpty());
        QCOMPARE(VRadioSetting::instanceCount, 0);
        QCOMPARE(VRadioDisplaySettings::instanceCount, 0);
        // A different picture means that the window restored its own function key texts when the
        // menu went, replacing the ones set during the run.
        QVERIFY(f1->icon().cacheKey() != iconWhileOpen);
    }

    // Leaving a menu by its own EXIT deletes it once; the opener then has
    // nothing left to delete.
    void settingMenuLeftByExit()
    {
        press(Qt::Key_1, "^1", Qt::ControlModifier);
        QTimer::singleShot(0, w.get(), [] {
            // Acts only if a menu is open. F5 is its EXIT key, so the menu leaves by its own path
            // and not by the opener's.
            if (QWidget* menu = QApplication::activeModalWidget())
                QTest::keyClick(menu, Qt::Key_F5);
        });
        press(Qt::Key_F1, QString());
        release(Qt::Key_F1, QString());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(VRadioSetting::instanceCount, 0);
        // The window's pointer must be null after the menu deleted itself, or the opener would
        // later delete it a second time.
        QVERIFY(!w->radioSetting);
    }

    // The window's redraw signal reaches the SETTING menus.
    void redrawSignalReachesTheSettingMenu_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("SETTING1") << 0;
        QTest::newRow("SETTING2") << 1;
    }
    void redrawSignalReachesTheSettingMenu()
    {
        QFETCH(int, key);
        QFile::remove(krtest::sysroot() + "/etc/vavided/mcontext.conf");
        press(Qt::Key_1, "^1", Qt::ControlModifier);
        bool ran = false;
        QTimer::singleShot(0, w.get(), [&] {
            ran = true;
            auto* menu = qobject_cast<VFrame*>(QApplication::activeModalWidget());
            QVERIFY(menu);
            const CloseOnExit closer{menu};
            // The first button belongs to the item changed below: the preamplifier of the front
            // VFO in SETTING1 and "rit" in SETTING2.
            auto* cell = qobject_cast<VRichTextPushButton*>(menu->itemButton(0));
            const QString item = key == 0 ? "vfo:pre" : "rit";
            set(item, get(item) == 0 ? 1 : 0);
            const QString shown = key == 0 ? store()->vfoFront("pre").valueForDisp()
                                           : store()->paramItem("wparam", "rit").valueForDisp();
            // The store was changed behind the menu's back, so the cell must still show the old
            // value. This makes sure that the signal, and nothing earlier, brings the new one.
            QVERIFY(cell->value() != shown);
            emit w->sig_redrawSettingMenu();
            QCOMPARE(cell->value(), shown);
        });
        press(Qt::Key_F1 + key, QString());
        release(Qt::Key_F1 + key, QString());
        QVERIFY(ran);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Menu 0's SYSTEM key: the system menu over the whole window, with the
    // report port's descriptor for the firmware upgrade and its relays
    // reaching the window's slots.
    void systemKeyOpensTheSystemMenu()
    {
        // The function keys open the menus of whichever function menu is current, so the first one
        // has to be selected before F4 means SYSTEM.
        press(Qt::Key_1, "^1", Qt::ControlModifier);
        bool ran = false;
        QTimer::singleShot(0, w.get(), [&] {
            ran = true;
            auto* menu = qobject_cast<VRadioSystemSetting*>(QApplication::activeModalWidget());
            QVERIFY(menu);
            const CloseOnExit closer{menu};
            QCOMPARE(menu->objectName(), QStringLiteral(" SYSTEM SETTING"));
            QCOMPARE(menu->size(), w->size());
            QCOMPARE(menu->buttons().size(), 11);
            QCOMPARE(menu->buttons().at(10)->text(), QStringLiteral("FACTORY\nRESET"));
            QCOMPARE(menu->buttons().at(6)->text(), QStringLiteral("语言设置"));
            QCOMPARE(menu->portDescriptor(), w->baseComm->portDescriptor());
            // The menu asks for the report port to be paused while something else uses it. The
            // direct connection makes the effect visible at once, and the second signal must undo
            // it.
            emit menu->sig_uartSuspend(true);
            QVERIFY(w->baseComm->isPaused());
            emit menu->sig_uartSuspend(false);
            QVERIFY(!w->baseComm->isPaused());
            // The host commands reach the window's slot (disconnect says
            // whether that connection was made).
            QVERIFY(QObject::disconnect(menu, &VRadioSystemSetting::sig_sendCommand, w.get(),
                                        &MainWidget::slot_receiveCommand));
            // WLAN opens the Wi-Fi panel over the whole menu; F5 closes it.
            bool wlan = false;
            // Queued before the click, because the click blocks in the panel's own modal loop.
            // Making the menu the timer's context drops the callback if the menu goes first.
            QTimer::singleShot(0, menu, [&] {
                QWidget* panel = QApplication::activeModalWidget();
                QVERIFY(panel);
                wlan = panel->objectName() == QLatin1String(" WLAN SETTING");
                QCOMPARE(panel->size(), menu->size());
                // Closing the panel ends the inner loop and lets the click below return. Otherwise
                // the case would wait in it.
                QTest::keyClick(panel, Qt::Key_F5);
            });
            menu->buttons().at(3)->click();
            QVERIFY(wlan);
            // BLUETOOTH opens the Bluetooth panel over the whole menu; F5 closes it.
            bool bluetooth = false;
            QTimer::singleShot(0, menu, [&] {
                QWidget* panel = QApplication::activeModalWidget();
                QVERIFY(panel);
                bluetooth = panel->objectName() == QLatin1String(" BLUETOOTH SETTING");
                QCOMPARE(panel->size(), menu->size());
                QTest::keyClick(panel, Qt::Key_F5);
            });
            menu->buttons().at(4)->click();
            QVERIFY(bluetooth);
            // Leaves the system menu itself, after both inner panels have returned, so that the
            // outer release can finish.
            QTest::keyClick(menu, Qt::Key_F5);
        });
        press(Qt::Key_F4, QString());
        release(Qt::Key_F4, QString());
        QVERIFY(ran);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(w->findChildren<VRadioSystemSetting*>().isEmpty());
    }

    // LANGUAGE, Chinese, OK: the store, the application, the label
    // translator and the window's own texts follow; back to English after.
    void languageEntrySwitchesTheInterface()
    {
        store()->setParamItem("wparam", "language", 0);
        press(Qt::Key_1, "^1", Qt::ControlModifier);
        // Two modal loops are nested here: the first timer runs inside the system menu, the second
        // inside the language dialog that the menu's button opens. F3 moves the choice by one
        // entry, F4 confirms it, and the loops then unwind from the inside out.
        auto chooseLanguage = [this](int steps) {
            QTimer::singleShot(0, w.get(), [this, steps] {
                auto* menu = qobject_cast<VRadioSystemSetting*>(QApplication::activeModalWidget());
                QVERIFY(menu);
                const CloseOnExit closer{menu};
                QTimer::singleShot(0, menu, [steps] {
                    QWidget* dialog = QApplication::activeModalWidget();
                    QVERIFY(dialog);
                    QCOMPARE(dialog->objectName(), QStringLiteral(" LANGUAGE"));
                    for (int i = 0; i < steps; ++i)
                        QTest::keyClick(dialog, Qt::Key_F3);
                    QTest::keyClick(dialog, Qt::Key_F4);
                });
                menu->buttons().at(6)->click();
            });
            press(Qt::Key_F4, QString());
            release(Qt::Key_F4, QString());
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        };
        // Kept before the switch, so the test can see both that the text changes and that the same
        // text comes back.
        const QString englishExit = VTranslator::translate("EXIT");
        chooseLanguage(1);
        QCOMPARE(store()->paramItem("wparam", "language").value.toInt(), 1);
        QCOMPARE(qApp->property("language").toString(), QStringLiteral("zh_CN"));
        QVERIFY(VTranslator::translate("EXIT") != englishExit);
        // A text without an entry in the window's translation comes back as its source text, while
        // the next line shows one that is translated.
        QCOMPARE(w->tr("LANGUAGE"), QStringLiteral("LANGUAGE"));
        QCOMPARE(w->tr("WFSERVER"), QStringLiteral("远程控制\n(WFSERVER)"));
        // The dialog starts from the current language, so one step from Chinese reaches English,
        // value 0. Starting from the first entry it would give 1 again. This also leaves the
        // shared window in English.
        chooseLanguage(1);
        QCOMPARE(store()->paramItem("wparam", "language").value.toInt(), 0);
        QCOMPARE(qApp->property("language").toString(), QStringLiteral("en_US"));
        QCOMPARE(VTranslator::translate("EXIT"), englishExit);
    }
};

KR_TEST_MAIN_GUI(TestMainWidgetInput)
#include "tst_mainwidgetinput.moc"
