#include "vnmisc.h"

#include "vclockcheck.h"
#include "vcommandqueue.h"
#include "vcommandrunner.h"
#include "vpaths.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QDebug>
#include <QFile>
#include <QList>
#include <QSaveFile>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

namespace {

const char kProfile[] = "/etc/profile";
const QByteArray kTzPrefix = QByteArrayLiteral("export TZ=");

// The system-clock work (the zone change, the profile's sync, the date, the
// real-time clocks' writes) runs one entry after another on the clock's
// queue, in the order asked, off the calling thread's time: "hwclock -w"
// waits for the clock's next second and the flash may be slow to sync, so
// together they hold a caller for seconds. One queue for all of them keeps
// every clock write after the time it writes, every "date -s" under the
// zone in force when it was asked for, and two writes never hold the same
// clock device at once. The runner logs each failure.
// Both real-time clocks, which follow the system clock after every change.
QList<VCommandQueue::Entry> rtcWrites(const VCommandQueue::Guard& guard = {})
{
    QList<VCommandQueue::Entry> entries;
    for (const char* line : {"hwclock -w -f /dev/rtc0", "hwclock -w -f /dev/rtc1"}) {
        qDebug().noquote() << line;
        entries << VCommandQueue::line(QString::fromLatin1(line), guard);
    }
    return entries;
}

// The date, then both real-time clocks.
void setDate(const QString& value)
{
    qDebug().noquote() << QStringLiteral("date -s %1").arg(value);
    QList<VCommandQueue::Entry> entries;
    // The value is built from numbers a CAT client sent: never through a shell.
    entries << VCommandQueue::args(QStringLiteral("date"), {QStringLiteral("-s"), value});
    VCommandQueue::clock()->append(entries + rtcWrites());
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

// Reads the profile whole; false (logged) when it is missing or empty.
bool readProfile(QString* path, QByteArray* text)
{
    *path = VPaths::map(QString::fromLatin1(kProfile));
    QFile in(*path);
    if (path->isEmpty() || !in.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << "ERROR:" << "can't open" << *path;
        return false;
    }
    *text = in.readAll();
    if (text->isEmpty()) {
        qDebug().noquote() << "ERROR:" << *path << "is empty";
        return false;
    }
    return true;
}

// The zone change itself, as the clock's queue reaches it: the profile as it
// stands then is rewritten, and TZ of this process follows only once the
// profile holds the zone. False (logged) when the profile has changed so
// that it cannot take the zone, or cannot be written.
bool writeZone(const QByteArray& zone)
{
    QString path;
    QByteArray text;
    if (!readProfile(&path, &text))
        return false;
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
    qputenv("TZ", zone);
    qDebug().noquote() << QStringLiteral("set timezone ok\nold:%1\nnew:%2")
                              .arg(QString::fromUtf8(oldZone), QString::fromLatin1(zone));
    return true;
}

// The system clock's seconds from the host's under a sysroot are taken up
// to this (some 3000 years).
constexpr qint64 kFarSeconds = 100000000000LL;

QString refusedDate(const QDate& date)
{
    return vclock_date_refusal(date.year(), date.month(), date.day());
}

// "yyyy-MM-dd hh:mm:ss", one argument of "date -s".
QString moment(const QDate& date, const QTime& time)
{
    return date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + time.toString(QStringLiteral("hh:mm:ss"));
}

// The zone for UTC + hours when the offset is taken and the profile can take
// it now (checked now, so the caller learns of a profile that cannot; written
// when the queue gets there); empty, logged, otherwise.
QByteArray takenZone(int hours)
{
    const QString refusal = vclock_utc_offset_refusal(hours);
    if (!refusal.isEmpty()) {
        qDebug().noquote() << "ERROR:" << refusal;
        return QByteArray();
    }
    QString path;
    QByteArray text;
    if (!readProfile(&path, &text))
        return QByteArray();
    // Etc/GMT zones carry the sign opposite to the offset: UTC+8 is Etc/GMT-8.
    const QByteArray zone = QString::asprintf("Etc/GMT%+2d", -hours).toLatin1();
    if (!vnmisc_replace_profile_tz(text, zone)) {
        qDebug() << "ERROR:can't found environment variable \"TZ\"";
        return QByteArray();
    }
    return zone;
}

// The local clock as it read just before a zone change, and the time since.
struct LocalClockRead
{
    QDateTime at;          // local date and time under the old zone
    QElapsedTimer since;   // started as `at` was read

    // The local clock now as the old zone would show it: what was read plus
    // the time that passed (the profile's sync may take seconds).
    QDateTime now() const
    {
        return QDateTime(at.date(), at.time(), Qt::UTC).addMSecs(since.elapsed());
    }
};

// The zone change as clock work: written when the queue gets there, so every
// date set before runs under the zone in force when it was asked for; then
// the profile's sync, only once written (`written` tells). `before`
// (optional) gets the local clock as it reads just before the change.
QList<VCommandQueue::Entry> zoneEntries(const QByteArray& zone, const std::shared_ptr<std::atomic<bool>>& written,
                                        const std::shared_ptr<LocalClockRead>& before = {})
{
    const auto wasWritten = [written] { return written->load(); };
    return {VCommandQueue::call([zone, written, before] {
                if (before) {
                    before->at = vnmisc_clock_now();
                    before->since.start();
                }
                *written = writeZone(zone);
            }),
            VCommandQueue::line(QStringLiteral("sync"), wasWritten),
            VCommandQueue::line(QStringLiteral("source /etc/profile"), wasWritten)};
}

} // namespace

bool vnmisc_clock_commands_pending()
{
    return QCoreApplication::instance() && !VCommandQueue::clock()->isIdle();
}

bool vnmisc_finish_clock_commands(int timeoutMs)
{
    if (!QCoreApplication::instance())
        return true;
    return VCommandQueue::clock()->waitForIdle(timeoutMs);
}

bool vnmisc_set_time_min_sec(int hour, int minute)
{
    const QString refusal = vclock_time_refusal(hour, minute);
    if (!refusal.isEmpty()) {
        qDebug().noquote() << "ERROR:" << refusal;
        return false;
    }
    setDate(QString::asprintf("%02d:%02d", hour, minute));
    return true;
}

bool vnmisc_set_date(int year, int month, int day)
{
    const QString refusal = vclock_date_refusal(year, month, day);
    if (!refusal.isEmpty()) {
        qDebug().noquote() << "ERROR:" << refusal;
        return false;
    }
    setDate(QString::asprintf("%04d-%02d-%02d", year, month, day));
    return true;
}

bool vnmisc_set_date_time(const QDate& date, const QTime& time)
{
    if (!date.isValid() || !time.isValid() || !refusedDate(date).isEmpty()) {
        qDebug() << "ERROR:" << "invalid date," << date << time;
        return false;
    }
    // Seconds are kept: the caller chose them (0 after a change by the knob).
    setDate(moment(date, time));
    return true;
}

bool vnmisc_set_utc_offset(int hours)
{
    const QByteArray zone = takenZone(hours);
    if (zone.isEmpty())
        return false;
    VCommandQueue::clock()->append(zoneEntries(zone, std::make_shared<std::atomic<bool>>(false)));
    return true;
}

QDateTime vnmisc_clock_now()
{
    QDateTime now = QDateTime::currentDateTimeUtc();
    if (VPaths::isRooted()) {
        QFile offset(VPaths::map(QStringLiteral("/var/lib/sim/clock-offset")));
        bool ok = false;
        const qint64 seconds = offset.open(QIODevice::ReadOnly) ? offset.read(32).trimmed().toLongLong(&ok) : 0;
        // Beyond a few thousand years it is no clock: the host's then.
        if (ok && qAbs(seconds) < kFarSeconds)
            now = now.addSecs(seconds);
    }
    return now.toLocalTime();
}

bool vnmisc_correct_clock(const QDate& date, const QTime& time, std::optional<int> utcOffsetHours)
{
    const QString dateRefusal = date.isValid() ? refusedDate(date) : QString();
    if (!dateRefusal.isEmpty())
        qDebug().noquote() << "ERROR:" << dateRefusal;
    const bool newDate = date.isValid() && dateRefusal.isEmpty();
    const bool newTime = time.isValid();
    const QByteArray zone = utcOffsetHours ? takenZone(*utcOffsetHours) : QByteArray();
    if (zone.isEmpty()) {
        // Under the zone in force: a time alone keeps the date itself.
        if (newDate && newTime)
            return vnmisc_set_date_time(date, time);
        if (newTime)
            return vnmisc_set_time_min_sec(time.hour(), time.minute());
        if (!newDate)
            return false;
        qDebug().noquote() << QStringLiteral("date -s %1 with the time of day it finds")
                                  .arg(date.toString(QStringLiteral("yyyy-MM-dd")));
        const VCommandQueue::Arguments keepTime = [date] {
            return QStringList{QStringLiteral("-s"), moment(date, vnmisc_clock_now().time())};
        };
        VCommandQueue::clock()->append(QList<VCommandQueue::Entry>{VCommandQueue::argsAtTurn(QStringLiteral("date"),
                                                                                             keepTime)}
                                       + rtcWrites());
        return true;
    }

    // The local clock as it reads under the zone before the new one: what
    // the operator left is kept across the change.
    auto written = std::make_shared<std::atomic<bool>>(false);
    auto before = std::make_shared<LocalClockRead>();
    QList<VCommandQueue::Entry> entries = zoneEntries(zone, written, before);
    // A correction of the zone alone moves nothing when the zone could not
    // be written; a date or time of the operator's is set anyway.
    const VCommandQueue::Guard set = [written, given = newDate || newTime] { return given || written->load(); };
    // Read at the date's own turn, after the sync and the profile: the
    // clock goes on from where it was, not back by the time they took.
    const VCommandQueue::Arguments kept = [before, date = newDate ? date : QDate(),
                                           time = newTime ? time : QTime()] {
        const QDateTime now = before->now();
        const QTime at = time.isValid() ? time : now.time();
        // The date the panel showed goes with the time even when the check
        // would refuse it as an operator's (a flat real-time clock): a time
        // alone would land on whatever date the new zone reads, a day off.
        return QStringList{QStringLiteral("-s"), moment(date.isValid() ? date : now.date(), at)};
    };
    qDebug().noquote() << "date -s after the zone, keeping the local clock where unchanged";
    entries << VCommandQueue::argsAtTurn(QStringLiteral("date"), kept, set);
    VCommandQueue::clock()->append(entries + rtcWrites(set));
    return true;
}

void vnmisc_ntp_update(const QStringList& servers, QObject* owner)
{
    // Set as an update's turn comes (its guard is read then): the clocks
    // are written only after one has run, not for updates called off.
    auto updated = std::make_shared<std::atomic<bool>>(false);
    QList<VCommandQueue::Entry> entries;
    for (const QString& server : servers) {
        // An empty name still asks, as the plain command line did; a name is
        // the operator's text: one argument, never a shell line.
        QStringList arguments{QStringLiteral("-u")};
        if (!server.isEmpty())
            arguments << server;
        qDebug().noquote() << "utpdate" << arguments.join(QLatin1Char(' '));
        VCommandQueue::Entry update = VCommandQueue::args(QStringLiteral("utpdate"), arguments, [updated] {
            *updated = true;
            return true;
        });
        update.owner = owner;
        update.owned = owner != nullptr;
        entries << update;
    }
    if (entries.isEmpty())
        return;
    VCommandQueue::clock()->append(entries + rtcWrites([updated] { return updated->load(); }));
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
    int hours = 0;
    const QString refusal = vclock_utc_offset_hhmm_refusal(hhmm, &hours);
    if (!refusal.isEmpty()) {
        qDebug().noquote() << "ERROR:" << refusal;
        return false;
    }
    return vnmisc_set_utc_offset(hours);
}
