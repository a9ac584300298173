#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QStringList>
#include <QTime>

#include <optional>

class QObject;

// System clock helpers used by the main window (CI-V requests) and the
// settings dialogs. Every command goes through VCommandRunner and every path
// through VPaths, so under a sysroot nothing of the host changes.
//
// The work (the zone change, the profile's sync, "date -s", "hwclock -w" for
// both real-time clocks) is not waited for: it runs one entry after another
// on the clock's queue (VCommandQueue::clock()) in the application's
// thread's event loop, in the order it was asked, and a failure is logged.
// Without an application object it runs at once, in the caller.

// Whether clock work asked for is still queued or running.
bool vnmisc_clock_commands_pending();

// For the program's end (quit, the power key): lets the clock's queue
// finish, waiting at most timeoutMs (a warning in the log when that runs
// out). True once it is empty.
constexpr int kClockFinishMs = 5000;
bool vnmisc_finish_clock_commands(int timeoutMs = kClockFinishMs);

// The setters below refuse what the checks of vclockcheck.h refuse; the CAT
// server answers by the same checks.

// Sets the system time to hour:minute:00 ("date -s hh:mm") and writes it to
// both real-time clocks. Returns false when the time is out of range
// (nothing runs then).
bool vnmisc_set_time_min_sec(int hour, int minute);

// Sets the system date ("date -s yyyy-MM-dd", which also sets the time of
// day to 00:00:00) and writes it to both real-time clocks. Returns false
// when vclock_date_refusal refuses the date (nothing runs then).
bool vnmisc_set_date(int year, int month, int day);

// Sets date and time at once ("date -s" with "yyyy-MM-dd hh:mm:ss" as one
// argument) and writes them to both real-time clocks. Returns false when the
// moment is invalid or its date refused (nothing runs then).
bool vnmisc_set_date_time(const QDate& date, const QTime& time);

// The system clock's local time now, in the zone in force (TZ of this
// process). Under a sysroot the host's clock is never set: the date
// stand-in keeps the simulated radio's clock as its distance in seconds
// from the host's (/var/lib/sim/clock-offset), and this reads that clock.
QDateTime vnmisc_clock_now();

// An operator's correction of the local clock (TIME SETTING's OK): `date`
// when valid, `time` when valid (its seconds as given: 0 after a change by
// the knob) and
// `utcOffsetHours` when given are what was changed; the rest of the local
// clock is kept as it reads when the clock's queue reaches the write, so
// clock work asked for before (a CAT client's date, time or zone) is kept
// where the operator did not change it. A new date keeps the time of day
// ("date -s" with "yyyy-MM-dd hh:mm:ss"); a new zone keeps the local date
// and time read just before the zone changes, so the clock then reads the
// wall time the panel showed, in the new zone. A time alone is
// vnmisc_set_time_min_sec, date and time together vnmisc_set_date_time
// (after the zone when one is given). Both real-time clocks follow any
// change. A date, time or offset refused is logged and left out (as is a
// zone the profile cannot take); the rest is written. Returns false when
// nothing was queued.
bool vnmisc_correct_clock(const QDate& date, const QTime& time, std::optional<int> utcOffsetHours);

// Sets the time zone to UTC + hours (-12 to +14) by rewriting the line
// "export TZ=Etc/GMT<n>" of /etc/profile, with n the negated offset as the
// Etc/GMT zones are named (UTC+8 is "Etc/GMT-8"), and sets TZ of this
// process. Every line of the profile that sets TZ is rewritten, the others
// are kept byte for byte; the file is replaced only once the new text is
// wholly written. The change is an entry of the clock's queue: a date or
// time asked for before it is set under the zone in force then. Returns
// false, queueing nothing, when the offset is out of range or the profile is
// missing, empty or has no TZ line; true once the change is queued. A write
// that fails when the queue reaches it is logged and changes nothing (the
// profile, TZ and the lines after it stay as they were).
bool vnmisc_set_utc_offset(int hours);

// The text part of the above: sets every "export TZ=" line of a profile's
// text to `zone`, keeping all other bytes. Returns false, leaving the text
// alone, when no line sets TZ; `oldZone` (optional) gets the first line's
// value as it stood.
bool vnmisc_replace_profile_tz(QByteArray& text, const QByteArray& zone, QByteArray* oldZone = nullptr);

// The same for an offset in the signed hhmm form (+0800 is 800, -0530 is
// -530) as the CI-V server decodes it. An offset that is not a whole number
// of hours ("+5:30") cannot be written as an Etc/GMT zone and is refused, as
// is one whose minutes are 60 or more.
bool vnmisc_set_utc_offset_hhmm(int hhmm);

// Asks the NTP servers for the time ("utpdate -u <server>" for each, the
// name one argument, an empty one left out), then writes both real-time
// clocks once an update has run: clock work like the above, after what is
// queued, so a date asked for earlier cannot set the clock back after it.
// The updates are `owner`'s: VCommandQueue::clock()->cancel(owner) drops
// those not started, as does the owner's end.
void vnmisc_ntp_update(const QStringList& servers, QObject* owner);
