/*
 * Lends a label to a refusal text: the label's own title is kept aside while a timer polls the
 * condition, and is put back once that fails.
 */
#include "vrefusaltitle.h"

#include <QLabel>

VRefusalTitle::VRefusalTitle(QLabel* label, QObject* parent)
    : QObject(parent)
    , m_label(label)
{
    m_timer.setInterval(kCheckMs);
    connect(&m_timer, &QTimer::timeout, this, &VRefusalTitle::check);
}

void VRefusalTitle::show(const QString& text, std::function<bool()> holds)
{
    // A second refusal during the first must not save the first one's text as the title.
    if (!m_shown)
        m_title = m_label->text();
    m_shown = true;
    m_holds = std::move(holds);
    m_label->setText(text);
    m_timer.start();
}

void VRefusalTitle::setTitle(const QString& title)
{
    if (m_shown)
        m_title = title;
    else
        m_label->setText(title);
}

void VRefusalTitle::check()
{
    if (m_holds && m_holds())
        return;
    m_timer.stop();
    m_shown = false;
    m_holds = nullptr;
    m_label->setText(m_title);
}
