#pragma once
// Date-time as the Windows program kept it: a double of days since 1899-12-30 00:00, local time;
// the fraction is the time of day. Texts use the German short date "dd.mm.yyyy" and long time
// "hh:nn:ss" whatever the machine's locale says.

#include <cstdint>
#include <string>
#include <string_view>

namespace base {

using DateTime = double;

// Day number of 1970-01-01.
inline constexpr double kUnixEpochDays = 25569.0;
inline constexpr double kSecondsPerDay = 86400.0;

struct DateTimeParts {
  int year = 1899;
  int month = 12;
  int day = 30;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

// False for an impossible date (year 1..9999, month 1..12, day within the month).
bool TryEncodeDate(int year, int month, int day, DateTime& result);
// False unless hour 0..23, minute 0..59, second 0..59, millisecond 0..999.
bool TryEncodeTime(int hour, int minute, int second, int millisecond, DateTime& result);
// As the Try forms; an impossible value throws std::invalid_argument.
DateTime EncodeDate(int year, int month, int day);
DateTime EncodeTime(int hour, int minute, int second, int millisecond = 0);
DateTime EncodeDateTime(const DateTimeParts& parts);

// Splits a date-time, rounded to the millisecond (so 23:59:59.9996 is the next day's midnight).
// Before 1899-12-30 the date part counts towards zero and the time of day is the fraction's
// absolute value, as the Windows runtime did.
DateTimeParts DecodeDateTime(DateTime value);
void DecodeDate(DateTime value, int& year, int& month, int& day);
void DecodeTime(DateTime value, int& hour, int& minute, int& second, int& millisecond);
// 1 = Sunday ... 7 = Saturday.
int DayOfWeek(DateTime value);
// Date part only (time of day dropped).
DateTime DateOf(DateTime value);
// Time-of-day part only.
DateTime TimeOf(DateTime value);
// Rounded to the nearest whole second.
DateTime RoundToSecond(DateTime value);
bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

// The current local date and time, millisecond resolution.
DateTime Now();
// Local date-time of a moment given as seconds since 1970-01-01 00:00 UTC.
DateTime LocalDateTimeFromUnixUtc(std::int64_t utcSeconds);

// "dd.mm.yyyy".
std::string FormatShortDate(DateTime value);
// "hh:nn:ss".
std::string FormatLongTime(DateTime value);
// The runtime's default date-time text: short date, then " " and the long time unless the time
// of day (to the millisecond) is zero.
std::string DateTimeToStr(DateTime value);

// Reads a short date "d.m.yyyy" (blanks around allowed; one or two digit day and month; a two
// digit year lies within 50 years before the current year and 49 after; a missing year is the
// current one). False for anything else or an impossible date.
bool TryParseShortDate(std::string_view text, DateTime& result);
// Reads a time of day "h:nn" or "h:nn:ss" (blanks around allowed) as a fraction of a day.
bool TryParseTime(std::string_view text, DateTime& result);
// Reads "YYYY-MM-DD HH:MM:SS" (exactly that layout, as the web service sends it).
bool TryParseIsoDateTime(std::string_view text, DateTime& result);

}  // namespace base
