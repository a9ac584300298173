#pragma once

// A panel opened and closed over a main window by the front panel's keys, as
// the input thread delivers them (to the active window), then a menu key and
// the multi-function knob: the knob must still set the key's parameter. Both
// windows' tests run the same rounds on their own window.

#include "knobevent.h"
#include "krtest.h"
#include "modalscript.h"
#include "vparamadmin.h"
#include "vwindowinputsink.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVariant>
#include <QWidget>

#include <functional>

namespace krtest {

// How a round opens its panel: Ctrl+1 and a key of the settings menu, or the
// memory list (Ctrl+1 F5) with the filter panel (Ctrl+6) opened over it.
enum class PanelRound { SettingKey, FilterOverList };

inline void postKey(int key, Qt::KeyboardModifiers mods, const QString& text)
{
    post_key_event(new QKeyEvent(QEvent::KeyPress, key, mods, text));
    post_key_event(new QKeyEvent(QEvent::KeyRelease, key, mods, text));
}

inline void postFunctionKey(int n)
{
    postKey(Qt::Key_F1 + n - 1, Qt::NoModifier, QString());
}

inline void postMenuKey(int n)
{
    postKey(Qt::Key_0 + n, Qt::ControlModifier, QStringLiteral("^%1").arg(n));
}

inline void postKnob(int delta)
{
    post_wheel_event(new QWheelEvent(knobEvent(delta, 0)));
}

// The window the input would reach now, other than `window`; null for none.
inline QWidget* otherActiveWindow(QWidget* window)
{
    QWidget* active = QApplication::activeWindow();
    return active && active != window ? active : nullptr;
}

// The window the input reaches now (the open modal panel first), unless it
// is `window`; null for none.
inline QWidget* windowOnTop(QWidget* window)
{
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    return otherActiveWindow(window);
}

// Opens a panel by the settings menu's key `key` (1 to 5) and closes it
// with the panel's own F5, or runs the filter panel over the memory list;
// true once all of it happened and the panels are gone.
inline bool runPanelRound(QWidget* window, PanelRound round, int key)
{
    ModalScript script;
    QPointer<QWidget> panel;
    QPointer<QWidget> list;
    script.add([] {
        postMenuKey(1);
        return true;
    });
    if (round == PanelRound::SettingKey) {
        script.add([key] {
            postFunctionKey(key);
            return true;
        });
        script.add([&] {
            panel = otherActiveWindow(window);
            if (!panel)
                return false;
            postFunctionKey(5);
            return true;
        });
    } else {
        script.add([] {
            postFunctionKey(5);
            return true;
        });
        script.add([&] {
            list = otherActiveWindow(window);
            if (!list)
                return false;
            // The list leaves the keys it has no use for to the window.
            postMenuKey(6);
            return true;
        });
        script.add([&] {
            panel = QApplication::activeModalWidget();
            if (!panel || otherActiveWindow(window) != panel)
                return false;
            // Its CLOSE key.
            postFunctionKey(5);
            return true;
        });
        // The list is back in front, taking the keys.
        script.add([&] { return !panel && list && QApplication::activeWindow() == list; });
        script.add([&] {
            postFunctionKey(5);
            return true;
        });
        script.add([&] { return !list; });
    }
    script.add([&] { return !panel && !QApplication::activeModalWidget(); });
    return QTest::qWaitFor([&] { return script.done() || script.expired(); }, scaledMs(120000)) && script.done();
}

// Shows the window and makes it the active one, as at start.
inline bool showActive(QWidget* window)
{
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    return QTest::qWaitFor([window] { return window->isActiveWindow(); }, 30000);
}

// Rows of the rounds every window runs: each kind of panel its settings menu
// opens (modal, modeless, the system menu), and the filter panel over the list.
inline void addPanelRounds()
{
    QTest::addColumn<PanelRound>("round");
    QTest::addColumn<int>("key");
    QTest::newRow("first setting panel") << PanelRound::SettingKey << 1;
    QTest::newRow("display settings") << PanelRound::SettingKey << 3;
    QTest::newRow("system menu") << PanelRound::SettingKey << 4;
    QTest::newRow("memory list") << PanelRound::SettingKey << 5;
    QTest::newRow("filter panel over the memory list") << PanelRound::FilterOverList << 0;
}

// After a round: the window is active with the menu key focused, and the
// knob sets KEY SPEED (menu 3, F2) by one step.
inline void checkKnobAfterPanel(QWidget* window, VParamAdmin* store, const std::function<int()>& focusedKey,
                                QPushButton* keySpeedKey)
{
    QTRY_VERIFY_WITH_TIMEOUT(window->isActiveWindow(), 30000);
    postMenuKey(3);
    postFunctionKey(2);
    QTRY_COMPARE_WITH_TIMEOUT(focusedKey(), 1, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(keySpeedKey->hasFocus(), 30000);
    const int speed = store->paramItem(QStringLiteral("wparam"), QStringLiteral("ks")).value.toInt();
    const QVariant power = store->paramItem(QStringLiteral("wparam"), QStringLiteral("txpwr")).value;
    postKnob(-1);
    QTRY_COMPARE_WITH_TIMEOUT(store->paramItem(QStringLiteral("wparam"), QStringLiteral("ks")).value.toInt(),
                              speed + 1, 30000);
    // Nothing else took the turn.
    QCOMPARE(store->paramItem(QStringLiteral("wparam"), QStringLiteral("txpwr")).value, power);
}

} // namespace krtest

Q_DECLARE_METATYPE(krtest::PanelRound)
