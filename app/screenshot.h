#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

// Saves a picture of the window as "sc_<yyyy-MM-dd-hh-mm-ss-zzz>.png" in the
// application directory. Created on the stack by the key dispatcher, used
// once and destroyed.
class Screenshot : public QObject
{
    Q_OBJECT
public:
    // Grabs the parent's window when the parent is a widget.
    explicit Screenshot(QObject* parent = nullptr);
    // Grabs `target` (its own size, whatever the screen's orientation).
    Screenshot(QWidget* target, QObject* parent);

    void setTarget(QWidget* target) { m_target = target; }
    // Tests fix the time the file is named after.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    // The file a shot taken at `time` is saved to.
    static QString filePathFor(const QDateTime& time);

public slots:
    void shootScreen();

private:
    QPointer<QWidget> m_target;
    std::function<QDateTime()> m_clock;
};
