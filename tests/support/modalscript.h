#pragma once

#include "krtest.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace krtest {

// Steps polled every 20 ms, each until it returns true, for panels that block
// in modal pop-ups. A timer does not fire again while its own slot runs, so
// a step that opens a modal loop hands that to later() and the next steps
// run inside the loop. Past the deadline every modal window is closed, so a
// broken case fails instead of hanging (the deadline is a quiet machine's,
// scaled for the thread checker's build).
class ModalScript : public QObject
{
public:
    explicit ModalScript(int deadlineMs = 90000)
        : m_deadline(scaledMs(deadlineMs))
    {
        m_clock.start();
        connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
        m_timer.start(20);
    }
    void add(std::function<bool()> step) { m_steps << std::move(step); }
    static void later(QObject* context, std::function<void()> action)
    {
        QTimer::singleShot(0, context, std::move(action));
    }
    bool done() const { return m_steps.isEmpty() && !m_expired; }
    bool expired() const { return m_expired; }

private:
    void tick()
    {
        if (m_clock.elapsed() > m_deadline) {
            m_expired = true;
            if (QWidget* w = QApplication::activeModalWidget())
                w->close();
            return;
        }
        if (m_steps.isEmpty())
            return;
        auto step = m_steps.takeFirst();
        if (!step())
            m_steps.prepend(step);
    }
    QList<std::function<bool()>> m_steps;
    QTimer m_timer;
    QElapsedTimer m_clock;
    int m_deadline;
    bool m_expired = false;
};

} // namespace krtest
