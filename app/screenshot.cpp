/*
 * Saves one picture as a PNG in the application directory. shootScreen() fixes the file name
 * first, then grabs the target widget, failing that the parent's window, failing that the primary
 * screen.
 */
#include "screenshot.h"

#include "vpaths.h"

#include <QDebug>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

Screenshot::Screenshot(QObject* parent)
    : QObject(parent)
{
}

Screenshot::Screenshot(QWidget* target, QObject* parent)
    : QObject(parent)
    , m_target(target)
{
}

QString Screenshot::filePathFor(const QDateTime& time)
{
    return VPaths::appDir() + QStringLiteral("/sc_")
           + time.toString(QStringLiteral("yyyy-MM-dd-hh-mm-ss-zzz")) + QStringLiteral(".png");
}

void Screenshot::shootScreen()
{
    const QString path = filePathFor(m_clock ? m_clock() : QDateTime::currentDateTime());

    // The QPointer reads null once the target is destroyed, so the parent is then tried.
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
    // With neither widget nor screen the picture is null and nothing is written.
    const bool saved = !picture.isNull() && picture.save(path, "png");
    qDebug() << path << saved;
}
