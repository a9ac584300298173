#pragma once

// Operator steps against the simulated board, run from a ModalScript so that
// panels that block in loops of their own do not stop them. Each line is a
// simulator command, or "tx <n>" to wait for the board's transmit state, or
// "on top <class>" to wait for that window to take the input, or a line of
// the caller's `checks` to wait until its check holds (a menu key's event
// comes from the key's release, so a key after it can overtake it). Whatever
// is still open over the main window is closed afterwards.

#include "../sim/simharness.h"
#include "modalscript.h"
#include "panelround.h"

#include <QApplication>
#include <QDialog>
#include <QMap>
#include <QStringList>
#include <QTest>

#include <functional>

namespace krtest {

// True once every line ran and only `window` is left; otherwise `failure`
// says which line was refused or waited for in vain.
inline bool runSimLines(SimHarness& sim, QWidget* window, const QStringList& lines, QString* failure,
                        const QMap<QString, std::function<bool()>>& checks = {})
{
    QString at;
    QString refused;
    {
        ModalScript script;
        for (const QString& line : lines) {
            script.add([&sim, window, line, &at, &refused, &checks] {
                at = line;
                if (checks.contains(line))
                    return checks.value(line)();
                if (line.startsWith(QLatin1String("tx ")))
                    return sim.value(QStringLiteral("get tx")) == line.mid(3);
                if (line.startsWith(QLatin1String("on top "))) {
                    const QByteArray name = line.mid(7).toLatin1();
                    if (QWidget* top = windowOnTop(window))
                        return top->inherits(name.constData());
                    // A panel that lies on the window as a child of it.
                    for (QWidget* child : window->findChildren<QDialog*>())
                        if (child->isVisible() && child->inherits(name.constData()))
                            return true;
                    return false;
                }
                if (!sim.command(line).startsWith(QLatin1String("OK")) && refused.isEmpty())
                    refused = line;
                return true;
            });
        }
        script.add([window, &at] {
            at = QStringLiteral("(closing what is open)");
            if (QWidget* top = windowOnTop(window)) {
                auto* dialog = qobject_cast<QDialog*>(top);
                // A panel that does not block goes by deletion, as its opener
                // counts it until then.
                if (dialog && top == QApplication::activeModalWidget())
                    dialog->reject();
                else
                    top->deleteLater();
                return false;
            }
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w != window && w->isVisible() && qobject_cast<QDialog*>(w)) {
                    w->deleteLater();
                    return false;
                }
            for (QDialog* child : window->findChildren<QDialog*>())
                if (child->isVisible() && !child->isModal()) {
                    child->deleteLater();
                    return false;
                }
            return true;
        });
        const bool done =
            QTest::qWaitFor([&] { return script.done() || script.expired(); }, scaledMs(120000)) && script.done();
        if (!done) {
            *failure = QStringLiteral("waited for: ") + at;
            return false;
        }
    }
    if (!refused.isEmpty()) {
        *failure = QStringLiteral("refused: ") + refused;
        return false;
    }
    return true;
}

} // namespace krtest
