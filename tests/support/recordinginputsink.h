#pragma once

#include "vradioevent.h"
#include "vradioinputsink.h"

#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>

namespace krtest {

// Stands in for the window side of the input worker: writes each call down as
// one short line, in the order the calls came, from whichever thread made
// them.
//   "key+ 4 '4'"          a press: the key (its character below 0x100, else
//   "key- 1000030 ''"     hex) and the text; a release as "key-", a press
//   "key* 1000030 ''"     auto-repeated as "key*"
//   "key+ T^ 'HMIC-TUNE'" "^" after the key: with Ctrl
//   "wheel -1 mod 8000000" a knob step: the raw delta and the modifiers (hex)
//   "click 213", "long 209" a key-table click or long press
// Modifiers other than Ctrl on a key follow as " mod <hex>"; a type the
// worker should never hand on is written with its number, so it shows.
class RecordingInputSink : public VRadioInputSink
{
public:
    void key(QEvent::Type type, int key, Qt::KeyboardModifiers modifiers, const QString& text,
             bool autoRepeat) override
    {
        QString line = type == QEvent::KeyPress ? (autoRepeat ? QStringLiteral("key* ") : QStringLiteral("key+ "))
                       : type == QEvent::KeyRelease ? QStringLiteral("key- ")
                                                    : QStringLiteral("key(%1) ").arg(int(type));
        line += key >= 0 && key < 0x100 ? QString(QChar(key)) : QString::number(key, 16);
        if (modifiers & Qt::ControlModifier)
            line += QLatin1Char('^');
        line += QStringLiteral(" '%1'").arg(text);
        const int others = int(modifiers & ~Qt::KeyboardModifiers(Qt::ControlModifier));
        if (others != 0)
            line += QStringLiteral(" mod %1").arg(others, 0, 16);
        if (autoRepeat && type != QEvent::KeyPress)
            line += QStringLiteral(" repeated");
        append(line);
    }

    void wheel(int delta, Qt::KeyboardModifiers modifiers) override
    {
        append(QStringLiteral("wheel %1 mod %2").arg(delta).arg(int(modifiers), 0, 16));
    }

    void radioEvent(QEvent::Type type, quint32 code) override
    {
        const QString kind = int(type) == VRadioEvent::Clicked       ? QStringLiteral("click")
                             : int(type) == VRadioEvent::LongPressed ? QStringLiteral("long")
                                                                     : QStringLiteral("radio(%1)").arg(int(type));
        append(QStringLiteral("%1 %2").arg(kind).arg(code));
    }

    // The lines so far; the record starts empty again.
    QStringList take()
    {
        QMutexLocker lock(&m_mutex);
        QStringList out;
        out.swap(m_lines);
        return out;
    }

    int size() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lines.size();
    }

private:
    void append(const QString& line)
    {
        QMutexLocker lock(&m_mutex);
        m_lines << line;
    }

    mutable QMutex m_mutex;
    QStringList m_lines;
};

} // namespace krtest
