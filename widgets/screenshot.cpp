/*
 * Grabs a picture and writes it to a file named after the time. The source is the target widget,
 * failing that the window of a parent widget, and failing that the primary screen. The format
 * supplies the image type, the suffix and the log texts, and each shot ends in one log line
 * telling success or failure.
 */
#include "screenshot.h"

#include "vpaths.h"

#include <QDebug>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

ScreenshotFormat ScreenshotFormat::older()
{
    ScreenshotFormat f;
    f.imageFormat = "BMP";
    f.suffix = QStringLiteral(".bmp");
    f.savedLine = QStringLiteral("screen shot sucessfull!, %1");
    f.failedLine = QStringLiteral("screen shot failed!, %1");
    return f;
}

Screenshot::Screenshot(QObject* parent)
    : QObject(parent)
{
}

Screenshot::Screenshot(QWidget* target, QObject* parent)
    : QObject(parent)
    , m_target(target)
{
}

QString Screenshot::filePathFor(const QDateTime& time, const Format& format)
{
    // The milliseconds keep shots within the same second apart; two in the same millisecond would
    // share a name.
    return VPaths::appDir() + QStringLiteral("/sc_") + time.toString(QStringLiteral("yyyy-MM-dd-hh-mm-ss-zzz"))
           + format.suffix;
}

void Screenshot::shootScreen()
{
    const QString path = filePathFor(m_clock ? m_clock() : QDateTime::currentDateTime(), m_format);

    // The QPointer is null once the target has been deleted, so the shot then falls back to the
    // parent's window.
    QWidget* widget = m_target.data();
    if (!widget) {
        if (auto* parentWidget = qobject_cast<QWidget*>(parent()))
            widget = parentWidget->window();
    }
    // The widget renders itself at its own size: a rotated screen's geometry
    // never crops or pads the picture.
    QPixmap picture;
    if (widget) {
        picture = widget->grab();
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        picture = screen->grabWindow(0);
    }
    // Stays false when nothing was grabbed or the file could not be opened, so those cases log the
    // failure text too.
    bool saved = false;
    if (!picture.isNull()) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            saved = picture.save(&file, m_format.imageFormat.constData());
            file.close();
            // A picture that could not be written whole is no picture.
            if (!saved)
                file.remove();
        }
    }
    qDebug().noquote() << (saved ? m_format.savedLine : m_format.failedLine).arg(path);
}
