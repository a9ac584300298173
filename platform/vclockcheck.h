#pragma once

#include <QDate>
#include <QString>

// The values the system clock takes, checked in one place: the clock's
// setters (vnmisc) refuse by these, and the CAT server answers by them, so
// it never says done for a value the clock then refuses.
//
// Each returns an empty text when the value is taken, else why not, for the
// log line after "ERROR:".

// hour 0..23, minute 0..59.
QString vclock_time_refusal(int hour, int minute);

// A real calendar day the system clock and both real-time clocks can all
// hold at any time of that day in any zone the profile names: the years
// 2001 to 2037 (see vclockcheck.cpp). The TIME SETTING panel's date cells
// stop where this does.
QString vclock_date_refusal(int year, int month, int day);

// The first and the last day vclock_date_refusal takes.
QDate vclock_first_date();
QDate vclock_last_date();

// Whole hours from UTC-12 to UTC+14: the zones the profile can name.
QString vclock_utc_offset_refusal(int hours);

// The same for the signed hhmm form of a CI-V request (+0800 is 800, -0530
// is -530): minutes must be 0, as an Etc/GMT zone is a whole number of
// hours. `hours` (optional) gets the offset in hours when it is taken.
QString vclock_utc_offset_hhmm_refusal(int hhmm, int* hours = nullptr);
