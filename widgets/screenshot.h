#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

// How a shot is saved and logged; the newer program's by default.
struct ScreenshotFormat
{
    QByteArray imageFormat = "png";
    QString suffix = QStringLiteral(".png");
    // Log lines; %1 is the file's path.
    QString savedLine = QStringLiteral("\"%1\" true");
    QString failedLine = QStringLiteral("\"%1\" false");

    static ScreenshotFormat newer() { return ScreenshotFormat(); }
    static ScreenshotFormat older();
};

// Saves a picture of the window as "sc_<yyyy-MM-dd-hh-mm-ss-zzz>" with the
// format's suffix in the application directory. Created on the stack by the
// key handling, used once and destroyed.
class Screenshot : public QObject
{
    Q_OBJECT
public:
    using Format = ScreenshotFormat;

    // Grabs the parent's window when the parent is a widget.
    explicit Screenshot(QObject* parent = nullptr);
    // Grabs `target` (its own size, whatever the screen's orientation).
    Screenshot(QWidget* target, QObject* parent);

    void setTarget(QWidget* target) { m_target = target; }
    void setFormat(const Format& format) { m_format = format; }
    // Tests fix the time the file is named after.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    // The file a shot taken at `time` is saved to.
    static QString filePathFor(const QDateTime& time, const Format& format = Format());

public slots:
    void shootScreen();

private:
    QPointer<QWidget> m_target;
    Format m_format;
    std::function<QDateTime()> m_clock;
};
