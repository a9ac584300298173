#pragma once

#include "uifwupgrade.h"
#include "uifwupgradeform.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QRegularExpression>
#include <QString>
#include <QTimer>
#include <QVector>

#include <cmath>

// Reads the upgrade dialog's time-out countdown off its title, as the
// operator sees it, against the test's own monotonic clock; the test's
// event loop must run (krtest::waitFor does).
class CountdownWatch
{
public:
    struct seen_t
    {
        qint64 atMs;   // on the watch's clock
        int seconds;   // shown
    };

    explicit CountdownWatch(UiFwUpgrade* dialog)
        : m_dialog(dialog)
    {
        m_clock.start();
        QObject::connect(&m_poll, &QTimer::timeout, [this] { look(); });
        m_poll.start(20);
    }

    qint64 elapsedMs() const { return m_clock.elapsed(); }
    const QVector<seen_t>& seen() const { return m_seen; }

    // The highest value shown (the start of the longest wait), first seen.
    seen_t highest() const
    {
        seen_t top{0, -1};
        for (const seen_t& s : m_seen) {
            if (s.seconds > top.seconds)
                top = s;
        }
        return top;
    }

    // Empty when every value shown fell as fast as the clock ran, within
    // `marginS` seconds, from the highest one on (a short wait may come
    // before it); else what disagreed.
    QString disagreement(double marginS) const
    {
        if (m_seen.size() < 2)
            return QStringLiteral("the countdown showed %1 value(s)").arg(m_seen.size());
        const seen_t first = highest();
        for (const seen_t& s : m_seen) {
            if (s.atMs < first.atMs)
                continue;
            const double shownDrop = first.seconds - s.seconds;
            const double realDrop = double(s.atMs - first.atMs) / 1000.0;
            if (std::fabs(shownDrop - realDrop) > marginS)
                return QStringLiteral("%1 s shown after %2 s, first %3 s")
                    .arg(s.seconds)
                    .arg(realDrop, 0, 'f', 1)
                    .arg(first.seconds);
        }
        return QString();
    }

private:
    void look()
    {
        static const QRegularExpression re(QStringLiteral("time-out in (\\d+) s"));
        const QRegularExpressionMatch m = re.match(m_dialog->ui->label->text());
        if (!m.hasMatch())
            return;
        const int seconds = m.captured(1).toInt();
        if (m_seen.isEmpty() || m_seen.last().seconds != seconds)
            m_seen.append({m_clock.elapsed(), seconds});
    }

    UiFwUpgrade* m_dialog;
    QElapsedTimer m_clock;
    QTimer m_poll;
    QVector<seen_t> m_seen;
};
