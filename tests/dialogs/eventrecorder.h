#pragma once

// Stands in for the main window behind a panel: records every key, wheel and
// front-panel event the panel hands on to its parent.

#include "vradioevent.h"

#include <QEvent>
#include <QKeyEvent>
#include <QList>
#include <QString>
#include <QWheelEvent>
#include <QWidget>

namespace dlgtest {

class EventRecorder : public QWidget
{
public:
    struct Seen
    {
        QEvent::Type type;
        int key;
        Qt::KeyboardModifiers mods;
        QString text;
        int delta;
        quint32 code;
    };
    QList<Seen> seen;

protected:
    bool event(QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            auto* k = static_cast<QKeyEvent*>(e);
            seen.append({e->type(), k->key(), k->modifiers(), k->text(), 0, 0});
            return true;
        }
        case QEvent::Wheel: {
            auto* w = static_cast<QWheelEvent*>(e);
            seen.append({e->type(), 0, w->modifiers(), QString(), w->angleDelta().y(), 0});
            return true;
        }
        default:
            if (auto* r = dynamic_cast<VRadioEvent*>(e)) {
                seen.append({e->type(), 0, Qt::NoModifier, QString(), 0, r->code()});
                return true;
            }
            return QWidget::event(e);
        }
    }
};

} // namespace dlgtest
