/*
 * Keeps one label for all messages and reuses it, with a timer created on first use that calls
 * hide(). A new message replaces the text and restarts the time.
 */
#include "vinfopopup.h"

#include <QFontMetrics>
#include <QLabel>
#include <QTimer>
#include <QWidget>

namespace {

const char* const kInfoLabelStyle =
    "QLabel{border:0px;border-radius:8px;padding:2px;background-color:rgba(0,190,255,180);"
    "qproperty-alignment:AlignCenter;color:white;}font-family:Ubuntu Mono;font-size:20pt;font-weight:normal;";

} // namespace

VInfoPopup::VInfoPopup(QWidget* window)
    : QObject(window)
    , m_window(window)
    , m_label(new QLabel(window))
{
    m_label->hide();
    m_label->setStyleSheet(QString::fromLatin1(kInfoLabelStyle));
}

void VInfoPopup::show(const QString& text, int ms)
{
    if (!m_timer) {
        // The timer repeats by default; hide() stops it, so it fires once per message.
        m_timer = new QTimer(m_window);
        connect(m_timer, &QTimer::timeout, this, &VInfoPopup::hide);
    }
    m_timer->start(ms);

    const QRect r = QFontMetrics(m_label->font()).boundingRect(QRect(), Qt::AlignHCenter | Qt::AlignVCenter, text);
    m_label->resize(r.width() + 21, r.height() + 21);
    // A text of 200 x 24 gives a label of 221 x 45, which an 800 x 480 window places at (288,
    // 216).
    m_label->move((m_window->width() - m_label->width()) / 2 - 1, (m_window->height() - m_label->height()) / 2 - 1);
    m_label->setText(text);
    if (m_label->isHidden()) {
        m_label->show();
        m_label->raise();
    }
    emit shown(text);
}

void VInfoPopup::hide()
{
    if (m_timer)
        m_timer->stop();
    m_label->hide();
    // Emitted on every call, even when the label was already hidden.
    emit hidden();
}
