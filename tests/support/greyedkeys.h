#pragma once

// The function keys of a panel that cannot act (their buttons greyed), pressed
// and let go over it as the input worker delivers them: the panel hands them
// to the main window beneath, which must not take them for its own keys.

#include "windowinput.h"

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <vector>

namespace krtest {

struct GreyedKeysResult
{
    QStringList pressed;   // the greyed keys pressed, "F1" .. "F5"
    QStringList clicked;   // the main window's function buttons that clicked
    QStringList opened;    // modal windows that opened meanwhile (closed again)
    QStringList shown;     // other windows over the main window left shown
};

// `functionKey(i)` is the main window's button F1 .. F5 for i = 0 .. 4.
template <typename FunctionKey>
GreyedKeysResult clickGreyedKeys(QWidget* panel, QWidget* mainWindow, FunctionKey functionKey)
{
    GreyedKeysResult r;
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (int i = 0; i < 5; ++i)
        spies.emplace_back(new QSignalSpy(functionKey(i), &QPushButton::clicked));
    // A menu opened by mistake runs modally: closed at once, so the case
    // fails instead of waiting.
    QTimer closer;
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, [&r] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            r.opened << QString::fromLatin1(modal->metaObject()->className());
            modal->close();
        }
    });
    closer.start();
    const auto settle = [] {
        for (int i = 0; i < 6; ++i)
            QCoreApplication::sendPostedEvents();
    };
    for (int i = 0; i < 5; ++i) {
        auto* button = panel->findChild<QPushButton*>(QStringLiteral("Button_F%1").arg(i + 1));
        if (!button || button->isEnabled())
            continue;
        r.pressed << QStringLiteral("F%1").arg(i + 1);
        sendKey(panel, QEvent::KeyPress, Qt::Key_F1 + i, Qt::NoModifier, QString());
        settle();
        sendKey(panel, QEvent::KeyRelease, Qt::Key_F1 + i, Qt::NoModifier, QString());
        settle();
    }
    for (int i = 0; i < 5; ++i)
        if (!spies.at(size_t(i))->isEmpty())
            r.clicked << QStringLiteral("F%1").arg(i + 1);
    for (QWidget* w : mainWindow->findChildren<QWidget*>())
        if (w != panel && w->isWindow() && w->isVisible())
            r.shown << QString::fromLatin1(w->metaObject()->className());
    return r;
}

} // namespace krtest
