#include "vsilencenotice.h"

#include "vinfopopup.h"

#include <QLabel>

VSilenceNotice::VSilenceNotice(VInfoPopup* popup, int graceMs)
    : m_popup(popup)
    , m_graceMs(graceMs)
{
}

QString VSilenceNotice::text()
{
    return QStringLiteral("THE BASEBAND SENDS NO REPORTS");
}

bool VSilenceNotice::shown() const
{
    return m_shown && m_popup && !m_popup->label()->isHidden() && m_popup->label()->text() == text();
}

void VSilenceNotice::step(bool silent)
{
    if (!m_popup)
        return;
    if (!silent) {
        // Another message may have taken the pop-up meanwhile: leave it.
        if (shown())
            m_popup->hide();
        m_silent = false;
        m_shown = false;
        return;
    }
    if (!m_silent) {
        m_silent = true;
        m_silentFor.start();
    }
    if (m_silentFor.elapsed() < m_graceMs)
        return;
    if (!m_shown || m_sinceShown.elapsed() >= kRepeatMs) {
        // Outlasts the repeat, so the notice does not flicker between shows.
        m_popup->show(text(), kRepeatMs + 500);
        m_shown = true;
        m_sinceShown.start();
    }
}
