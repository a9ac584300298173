#include "vnmisc.h"

#include "vcommandrunner.h"
#include "vpaths.h"

#include <QByteArray>
#include <QDate>
#include <QDebug>
#include <QFile>
#include <QList>
#include <QSaveFile>
#include <QString>
#include <QStringList>

#include <cstdlib>

namespace {

const char kProfile[] = "/etc/profile";
const QByteArray kTzPrefix = QByteArrayLiteral("export TZ=");

// The real-time clocks follow the system clock after every change.
void writeHardwareClocks()
{
    for (const char* line : {"hwclock -w -f /dev/rtc0", "hwclock -w -f /dev/rtc1"}) {
        qDebug().noquote() << line;
        VCommandRunner::runLine(QString::fromLatin1(line));
    }
}

bool runDate(const QString& value)
{
    qDebug().noquote() << QStringLiteral("date -s %1").arg(value);
    // The value is built from numbers a CAT client sent: never through a shell.
    const bool ok = VCommandRunner::runArgs(QStringLiteral("date"),
                                            {QStringLiteral("-s"), value}).ok();
    writeHardwareClocks();
    return ok;
}

// A line that sets TZ: "export TZ=" after optional blanks.
struct TzLine
{
    int valueStart;   // first byte after "export TZ="
    int valueEnd;     // line feed, carriage return before it, or end of text
};

QList<TzLine> findTzLines(const QByteArray& text)
{
    QList<TzLine> lines;
    int pos = 0;
    while (pos < text.size()) {
        int end = text.indexOf('\n', pos);
        if (end < 0)
            end = text.size();
        int p = pos;
        while (p < end && (text[p] == ' ' || text[p] == '\t'))
            ++p;
        if (text.mid(p, kTzPrefix.size()) == kTzPrefix) {
            int valueEnd = end;
            if (valueEnd > p && text[valueEnd - 1] == '\r')
                --valueEnd;
            lines.append({p + int(kTzPrefix.size()), valueEnd});
        }
        pos = end + 1;
    }
    return lines;
}

} // namespace

bool vnmisc_set_time_min_sec(int hour, int minute)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59) {
        qDebug() << "ERROR:" << "invalid time," << hour << minute;
        return false;
    }
    return runDate(QString::asprintf("%02d:%02d", hour, minute));
}

bool vnmisc_set_date(int year, int month, int day)
{
    if (year < 1970 || year > 9999 || !QDate::isValid(year, month, day)) {
        qDebug() << "ERROR:" << "invalid date," << year << month << day;
        return false;
    }
    return runDate(QString::asprintf("%04d-%02d-%02d", year, month, day));
}

bool vnmisc_set_date_time(const QDate& date, const QTime& time)
{
    if (!date.isValid() || !time.isValid() || date.year() < 1970 || date.year() > 9999) {
        qDebug() << "ERROR:" << "invalid date," << date << time;
        return false;
    }
    // Seconds are kept: the caller chose them (0 after a change by the knob).
    return runDate(date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ')
                   + time.toString(QStringLiteral("hh:mm:ss")));
}

bool vnmisc_set_utc_offset(int hours)
{
    if (hours < -12 || hours > 14) {
        qDebug() << "ERROR:" << "invalid utc offset," << hours;
        return false;
    }

    const QString path = VPaths::map(QString::fromLatin1(kProfile));
    QFile in(path);
    if (path.isEmpty() || !in.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << "ERROR:" << "can't open" << path;
        return false;
    }
    QByteArray text = in.readAll();
    in.close();
    if (text.isEmpty()) {
        qDebug().noquote() << "ERROR:" << path << "is empty";
        return false;
    }
    // Etc/GMT zones carry the sign opposite to the offset: UTC+8 is Etc/GMT-8.
    const QByteArray zone = QString::asprintf("Etc/GMT%+2d", -hours).toLatin1();
    QByteArray oldZone;
    if (!vnmisc_replace_profile_tz(text, zone, &oldZone)) {
        qDebug() << "ERROR:can't found environment variable \"TZ\"";
        return false;
    }

    // The profile is replaced only once the new text is wholly written, so a
    // failed write never leaves it cut short.
    QSaveFile out(path);
    out.setDirectWriteFallback(true);
    if (!out.open(QIODevice::WriteOnly)) {
        qDebug().noquote() << "ERROR:" << "can't open" << path;
        return false;
    }
    if (out.write(text) != text.size() || !out.commit()) {
        qDebug().noquote() << "ERROR:" << "can't write" << path;
        return false;
    }

    VCommandRunner::runLine(QStringLiteral("sync"));
    VCommandRunner::runLine(QStringLiteral("source /etc/profile"));
    qputenv("TZ", zone);
    qDebug().noquote() << QStringLiteral("set timezone ok\nold:%1\nnew:%2")
                              .arg(QString::fromUtf8(oldZone), QString::fromLatin1(zone));
    return true;
}

bool vnmisc_replace_profile_tz(QByteArray& text, const QByteArray& zone, QByteArray* oldZone)
{
    const QList<TzLine> lines = findTzLines(text);
    if (lines.isEmpty())
        return false;
    if (oldZone)
        *oldZone = text.mid(lines.first().valueStart, lines.first().valueEnd - lines.first().valueStart);
    // Every line that sets TZ gets the new zone: the shell keeps the last one.
    for (int i = lines.size() - 1; i >= 0; --i)
        text.replace(lines[i].valueStart, lines[i].valueEnd - lines[i].valueStart, zone);
    return true;
}

bool vnmisc_set_utc_offset_hhmm(int hhmm)
{
    if (hhmm < -9999 || hhmm > 9999) {
        qDebug() << "ERROR:" << "invalid utc offset," << hhmm;
        return false;
    }
    const int magnitude = std::abs(hhmm);
    const int hours = magnitude / 100;
    const int minutes = magnitude % 100;
    const QString shown = QString::asprintf("%c%02d:%02d", hhmm < 0 ? '-' : '+', hours, minutes);
    if (minutes >= 60) {
        qDebug().noquote() << "ERROR:" << "invalid utc offset," << shown;
        return false;
    }
    if (minutes != 0) {
        qDebug().noquote() << "ERROR:" << "utc offset is not a whole number of hours," << shown;
        return false;
    }
    return vnmisc_set_utc_offset(hhmm < 0 ? -hours : hours);
}
