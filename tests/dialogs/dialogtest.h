#pragma once

// Helpers shared by the dialogs' tests: running a modal dialog with steps
// that act from inside its own event loop.

#include "krtest.h"
#include "vparamadmin.h"
#include "vpaths.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTimer>

#include <functional>

namespace dlgtest {

// Runs the dialog modally, calls `steps` from inside its loop once it is
// shown, and leaves it (unless the steps did); returns exec()'s result.
template <typename D>
int run(D* dialog, const std::function<void(D*)>& steps)
{
    QPointer<D> guard(dialog);
    QTimer::singleShot(0, dialog, [guard, steps] {
        // Steps on a window that never showed would test nothing.
        if (guard && !QTest::qWaitForWindowExposed(guard.data()))
            QTest::qFail("the dialog's window was never exposed", __FILE__, __LINE__);
        else if (guard)
            steps(guard.data());
        if (guard)
            guard->deleteLater();
    });
    const int result = dialog->exec();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return result;
}

// Presses and releases a key on the widget, as the input worker sends them.
inline void tapKey(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, mods, QString(), false, 1);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, QString(), false, 1);
    QApplication::sendEvent(w, &release);
}

inline QString menuContextFile()
{
    return VPaths::map(QStringLiteral("/etc/vavided/mcontext.conf"));
}

// Makes the next opening of the menu `menu` start on `page`.
inline void rememberPage(const QString& menu, int page)
{
    QSettings s(menuContextFile(), QSettings::IniFormat);
    s.setValue(menu + QStringLiteral("/pageIndex"), page);
}

// Every item of the store back at its default.
inline void resetStore(VParamAdmin* store)
{
    for (const char* table : {"vfoa", "vfob", "wparam"})
        for (const auto& item : store->items(QString::fromLatin1(table)))
            store->resetParamItem(QString::fromLatin1(table), item.name);
}

} // namespace dlgtest
