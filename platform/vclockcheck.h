#pragma once

#include <QString>

// The values the system clock takes, checked in one place: the clock's
// setters (vnmisc) refuse by these, and the CAT server answers by them, so
// it never says done for a value the clock then refuses.
//
// Each returns an empty text when the value is taken, else why not, for the
// log line after "ERROR:".

// hour 0..23, minute 0..59.
QString vclock_time_refusal(int hour, int minute);

// A real calendar day of the years 1970 to 9999 (the system clock counts
// from 1970).
QString vclock_date_refusal(int year, int month, int day);

// Whole hours from UTC-12 to UTC+14: the zones the profile can name.
QString vclock_utc_offset_refusal(int hours);

// The same for the signed hhmm form of a CI-V request (+0800 is 800, -0530
// is -530): minutes must be 0, as an Etc/GMT zone is a whole number of
// hours. `hours` (optional) gets the offset in hours when it is taken.
QString vclock_utc_offset_hhmm_refusal(int hhmm, int* hours = nullptr);
