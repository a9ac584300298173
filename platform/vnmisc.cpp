#include "vnmisc.h"

#include "vcommandrunner.h"
#include "vpaths.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDate>
#include <QDebug>
#include <QFile>
#include <QList>
#include <QPointer>
#include <QSaveFile>
#include <QString>
#include <QStringList>
#include <QThread>

#include <cstdlib>

namespace {

const char kProfile[] = "/etc/profile";
const QByteArray kTzPrefix = QByteArrayLiteral("export TZ=");

// The system-clock commands (the profile's sync, the date, the real-time
// clocks' writes) run one after another off the calling thread, in the
// order they were asked: "hwclock -w" waits for the clock's next second
// and the flash may be slow to sync, so together they hold a caller for
// seconds. One queue for all of them keeps every clock write after the time
// it writes, and two writes never hold the same clock device at once. The
// runner logs each failure; nobody waits for the results.
struct ClockCommand
{
    bool argumentList;   // false: `program` holds a fixed command line
    QString program;
    QStringList arguments;
};

struct ClockQueue
{
    QList<ClockCommand> pending;
    QPointer<VCommandJob> running;
};

ClockQueue& clockQueue()
{
    static ClockQueue queue;
    return queue;
}

ClockCommand clockLine(const char* line)
{
    return {false, QString::fromLatin1(line), {}};
}

void startNextClockCommand()
{
    ClockQueue& queue = clockQueue();
    QCoreApplication* app = QCoreApplication::instance();
    while (!queue.pending.isEmpty()) {
        // The application is going: what has not started never will.
        if (!app || QCoreApplication::closingDown()) {
            queue.pending.clear();
            return;
        }
        const ClockCommand command = queue.pending.takeFirst();
        // A child of the application: a command still running when the
        // program ends is ended with it, never left behind.
        VCommandJob* job = command.argumentList
            ? VCommandRunner::startArgs(command.program, command.arguments, VCommandRunner::kDefaultTimeoutMs, app)
            : VCommandRunner::startLine(command.program, VCommandRunner::kDefaultTimeoutMs, app);
        if (!job)
            continue;
        if (job->isFinished()) {   // refused at once (logged): the next one
            delete job;
            continue;
        }
        queue.running = job;
        QObject::connect(job, &VCommandJob::finished, job, [job] {
            clockQueue().running.clear();
            job->deleteLater();
            startNextClockCommand();
        });
        return;
    }
}

void queueClockCommands(const QList<ClockCommand>& commands)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        // No event loop to follow the commands with (a tool without an
        // application object): in order, here.
        for (const ClockCommand& c : commands) {
            if (c.argumentList)
                VCommandRunner::runArgs(c.program, c.arguments);
            else
                VCommandRunner::runLine(c.program);
        }
        return;
    }
    if (QThread::currentThread() != app->thread()) {
        // The queue lives in the application's thread.
        QMetaObject::invokeMethod(app, [commands] { queueClockCommands(commands); }, Qt::QueuedConnection);
        return;
    }
    clockQueue().pending += commands;
    if (!clockQueue().running)
        startNextClockCommand();
}

// The date, then both real-time clocks, which follow the system clock after
// every change.
void setDate(const QString& value)
{
    qDebug().noquote() << QStringLiteral("date -s %1").arg(value);
    QList<ClockCommand> commands;
    // The value is built from numbers a CAT client sent: never through a shell.
    commands << ClockCommand{true, QStringLiteral("date"), {QStringLiteral("-s"), value}};
    for (const char* line : {"hwclock -w -f /dev/rtc0", "hwclock -w -f /dev/rtc1"}) {
        qDebug().noquote() << line;
        commands << clockLine(line);
    }
    queueClockCommands(commands);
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

bool vnmisc_clock_commands_pending()
{
    return clockQueue().running || !clockQueue().pending.isEmpty();
}

bool vnmisc_set_time_min_sec(int hour, int minute)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59) {
        qDebug() << "ERROR:" << "invalid time," << hour << minute;
        return false;
    }
    setDate(QString::asprintf("%02d:%02d", hour, minute));
    return true;
}

bool vnmisc_set_date(int year, int month, int day)
{
    if (year < 1970 || year > 9999 || !QDate::isValid(year, month, day)) {
        qDebug() << "ERROR:" << "invalid date," << year << month << day;
        return false;
    }
    setDate(QString::asprintf("%04d-%02d-%02d", year, month, day));
    return true;
}

bool vnmisc_set_date_time(const QDate& date, const QTime& time)
{
    if (!date.isValid() || !time.isValid() || date.year() < 1970 || date.year() > 9999) {
        qDebug() << "ERROR:" << "invalid date," << date << time;
        return false;
    }
    // Seconds are kept: the caller chose them (0 after a change by the knob).
    setDate(date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ')
            + time.toString(QStringLiteral("hh:mm:ss")));
    return true;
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

    queueClockCommands({clockLine("sync"), clockLine("source /etc/profile")});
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
