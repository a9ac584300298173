#include "vclockcheck.h"

#include <QDate>

#include <cstdlib>

QString vclock_time_refusal(int hour, int minute)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59)
        return QStringLiteral("invalid time, %1 %2").arg(hour).arg(minute);
    return QString();
}

namespace {

// The radio's board is 32-bit: with a 32-bit time_t the system clock ends
// at 2038-01-19 03:14:07 UTC, and "date -s" refuses anything later. Its
// real-time clocks count years from 2000 to 2099, and hwclock writes them in
// UTC. Every moment of these years, from UTC-12 to UTC+14, lies inside both.
constexpr int kFirstYear = 2001;
constexpr int kLastYear = 2037;

} // namespace

QString vclock_date_refusal(int year, int month, int day)
{
    if (year < kFirstYear || year > kLastYear || !QDate::isValid(year, month, day))
        return QStringLiteral("invalid date, %1 %2 %3").arg(year).arg(month).arg(day);
    return QString();
}

QDate vclock_first_date()
{
    return QDate(kFirstYear, 1, 1);
}

QDate vclock_last_date()
{
    return QDate(kLastYear, 12, 31);
}

QString vclock_utc_offset_refusal(int hours)
{
    if (hours < -12 || hours > 14)
        return QStringLiteral("invalid utc offset, %1").arg(hours);
    return QString();
}

QString vclock_utc_offset_hhmm_refusal(int hhmm, int* hours)
{
    // Also keeps std::abs below away from the most negative int.
    if (hhmm < -9999 || hhmm > 9999)
        return QStringLiteral("invalid utc offset, %1").arg(hhmm);
    const int magnitude = std::abs(hhmm);
    const int whole = magnitude / 100;
    const int minutes = magnitude % 100;
    const QString shown = QString::asprintf("%c%02d:%02d", hhmm < 0 ? '-' : '+', whole, minutes);
    if (minutes >= 60)
        return QStringLiteral("invalid utc offset, ") + shown;
    if (minutes != 0)
        return QStringLiteral("utc offset is not a whole number of hours, ") + shown;
    const int signedHours = hhmm < 0 ? -whole : whole;
    const QString refusal = vclock_utc_offset_refusal(signedHours);
    if (refusal.isEmpty() && hours)
        *hours = signedHours;
    return refusal;
}
