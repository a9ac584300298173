#pragma once

#include <QElapsedTimer>
#include <QString>

class VInfoPopup;

// The main window's notice that the baseband board sends no reports (left
// in its boot loader by a failed upgrade, hung): without it the frozen
// scope and meters would look like a quiet band. The window says on every
// tick whether the board is silent; the notice comes once the silence has
// lasted the grace, is shown again every kRepeatMs so that it stays up, and
// goes as soon as the board reports again. Times are taken from the
// monotonic clock, so the tick's length does not matter. GUI thread only.
class VSilenceNotice
{
public:
    static constexpr int kRepeatMs = 1000;

    // `graceMs`: how long the board must stay silent before the notice.
    VSilenceNotice(VInfoPopup* popup, int graceMs);

    // The notice in English.
    static QString text();

    void step(bool silent);
    // Whether the notice is up (shown and not yet taken down).
    bool shown() const;

private:
    VInfoPopup* m_popup;
    int m_graceMs;
    bool m_silent = false;
    bool m_shown = false;
    QElapsedTimer m_silentFor;
    QElapsedTimer m_sinceShown;
};
