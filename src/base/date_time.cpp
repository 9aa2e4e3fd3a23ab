#include "base/date_time.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <stdexcept>

namespace base {
namespace {

constexpr std::int64_t kMsPerDay = 86'400'000;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's civil calendar algorithm).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(era * 400 + yoe + (month <= 2 ? 1 : 0));
}

// Day number (since 1899-12-30) of 1970-01-01 is 25569.
constexpr std::int64_t kEpochOffset = 25569;

// Splits into whole days since 1899-12-30 (towards zero) and milliseconds of the day, after
// rounding the whole value to the millisecond, as the Windows runtime's time stamp did.
void Split(DateTime value, std::int64_t& days, std::int64_t& msOfDay) {
  const std::int64_t total = std::llround(value * static_cast<double>(kMsPerDay));
  days = total / kMsPerDay;
  msOfDay = total % kMsPerDay;
  if (msOfDay < 0) msOfDay = -msOfDay;
}

std::string TwoDigits(int value) {
  std::string text(2, '0');
  text[0] = static_cast<char>('0' + (value / 10) % 10);
  text[1] = static_cast<char>('0' + value % 10);
  return text;
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

// Reads 1..maxDigits decimal digits at pos; false when there are none.
bool ReadNumber(std::string_view text, std::size_t& pos, std::size_t maxDigits, int& value,
                std::size_t* digitCount = nullptr) {
  std::size_t count = 0;
  value = 0;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && count < maxDigits) {
    value = value * 10 + (text[pos] - '0');
    ++pos;
    ++count;
  }
  if (digitCount != nullptr) *digitCount = count;
  return count > 0;
}

bool LocalTm(std::time_t seconds, std::tm& out) {
#ifdef _WIN32
  return localtime_s(&out, &seconds) == 0;
#else
  return localtime_r(&seconds, &out) != nullptr;
#endif
}

}  // namespace

bool IsLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool TryEncodeDate(int year, int month, int day, DateTime& result) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) {
    return false;
  }
  result = static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
                               kEpochOffset);
  return true;
}

bool TryEncodeTime(int hour, int minute, int second, int millisecond, DateTime& result) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 ||
      millisecond > 999) {
    return false;
  }
  const std::int64_t ms =
      ((static_cast<std::int64_t>(hour) * 60 + minute) * 60 + second) * 1000 + millisecond;
  result = static_cast<double>(ms) / static_cast<double>(kMsPerDay);
  return true;
}

DateTime EncodeDate(int year, int month, int day) {
  DateTime result = 0;
  if (!TryEncodeDate(year, month, day, result)) throw std::invalid_argument("Ung\xFCltiges Datum");
  return result;
}

DateTime EncodeTime(int hour, int minute, int second, int millisecond) {
  DateTime result = 0;
  if (!TryEncodeTime(hour, minute, second, millisecond, result)) {
    throw std::invalid_argument("Ung\xFCltige Uhrzeit");
  }
  return result;
}

DateTime EncodeDateTime(const DateTimeParts& parts) {
  const DateTime date = EncodeDate(parts.year, parts.month, parts.day);
  const DateTime time = EncodeTime(parts.hour, parts.minute, parts.second, parts.millisecond);
  // Before 1899-12-30 the time of day counts away from zero, as the date part is negative.
  return date < 0 ? date - time : date + time;
}

DateTimeParts DecodeDateTime(DateTime value) {
  DateTimeParts parts;
  std::int64_t days = 0;
  std::int64_t ms = 0;
  Split(value, days, ms);
  CivilFromDays(days - kEpochOffset, parts.year, parts.month, parts.day);
  parts.millisecond = static_cast<int>(ms % 1000);
  ms /= 1000;
  parts.second = static_cast<int>(ms % 60);
  ms /= 60;
  parts.minute = static_cast<int>(ms % 60);
  parts.hour = static_cast<int>(ms / 60);
  return parts;
}

void DecodeDate(DateTime value, int& year, int& month, int& day) {
  const DateTimeParts parts = DecodeDateTime(value);
  year = parts.year;
  month = parts.month;
  day = parts.day;
}

void DecodeTime(DateTime value, int& hour, int& minute, int& second, int& millisecond) {
  const DateTimeParts parts = DecodeDateTime(value);
  hour = parts.hour;
  minute = parts.minute;
  second = parts.second;
  millisecond = parts.millisecond;
}

int DayOfWeek(DateTime value) {
  std::int64_t days = 0;
  std::int64_t ms = 0;
  Split(value, days, ms);
  // 1899-12-30 was a Saturday (7).
  const std::int64_t index = ((days + 6) % 7 + 7) % 7;  // 0 = Sunday
  return static_cast<int>(index) + 1;
}

DateTime DateOf(DateTime value) {
  std::int64_t days = 0;
  std::int64_t ms = 0;
  Split(value, days, ms);
  return static_cast<double>(days);
}

DateTime TimeOf(DateTime value) {
  std::int64_t days = 0;
  std::int64_t ms = 0;
  Split(value, days, ms);
  return static_cast<double>(ms) / static_cast<double>(kMsPerDay);
}

DateTime RoundToSecond(DateTime value) {
  return std::round(value * kSecondsPerDay) / kSecondsPerDay;
}

DateTime LocalDateTimeFromUnixUtc(std::int64_t utcSeconds) {
  std::tm local{};
  if (!LocalTm(static_cast<std::time_t>(utcSeconds), local)) {
    return kUnixEpochDays + static_cast<double>(utcSeconds) / kSecondsPerDay;
  }
  DateTimeParts parts;
  parts.year = local.tm_year + 1900;
  parts.month = local.tm_mon + 1;
  parts.day = local.tm_mday;
  parts.hour = local.tm_hour;
  parts.minute = local.tm_min;
  parts.second = local.tm_sec > 59 ? 59 : local.tm_sec;  // a leap second stays in its minute
  return EncodeDateTime(parts);
}

DateTime Now() {
  using namespace std::chrono;
  const auto sinceEpoch = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  std::int64_t seconds = sinceEpoch / 1000;
  std::int64_t ms = sinceEpoch % 1000;
  if (ms < 0) {
    ms += 1000;
    seconds -= 1;
  }
  return LocalDateTimeFromUnixUtc(seconds) + static_cast<double>(ms) / static_cast<double>(kMsPerDay);
}

std::string FormatShortDate(DateTime value) {
  const DateTimeParts parts = DecodeDateTime(value);
  std::string year = std::to_string(parts.year);
  if (year.size() < 4) year.insert(0, 4 - year.size(), '0');
  return TwoDigits(parts.day) + "." + TwoDigits(parts.month) + "." + year;
}

std::string FormatLongTime(DateTime value) {
  const DateTimeParts parts = DecodeDateTime(value);
  return TwoDigits(parts.hour) + ":" + TwoDigits(parts.minute) + ":" + TwoDigits(parts.second);
}

std::string DateTimeToStr(DateTime value) {
  const DateTimeParts parts = DecodeDateTime(value);
  std::string text = FormatShortDate(value);
  if (parts.hour != 0 || parts.minute != 0 || parts.second != 0 || parts.millisecond != 0) {
    text += " " + FormatLongTime(value);
  }
  return text;
}

bool TryParseShortDate(std::string_view text, DateTime& result) {
  text = TrimBlanks(text);
  std::size_t pos = 0;
  int day = 0;
  int month = 0;
  if (!ReadNumber(text, pos, 2, day)) return false;
  if (pos >= text.size() || text[pos] != '.') return false;
  ++pos;
  if (!ReadNumber(text, pos, 2, month)) return false;
  const DateTimeParts today = DecodeDateTime(Now());
  int year = today.year;
  if (pos < text.size()) {
    if (text[pos] != '.') return false;
    ++pos;
    std::size_t digits = 0;
    if (pos < text.size()) {
      if (!ReadNumber(text, pos, 4, year, &digits)) return false;
      if (pos != text.size()) return false;
      if (digits <= 2) {
        // Two-digit years fall into the 100 years around today: up to 49 ahead, 50 back.
        const int base = today.year - 50;
        year += base / 100 * 100;
        if (year < base) year += 100;
      }
    } else {
      year = today.year;  // "dd.mm." without a year
    }
  }
  return TryEncodeDate(year, month, day, result);
}

bool TryParseTime(std::string_view text, DateTime& result) {
  text = TrimBlanks(text);
  std::size_t pos = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  if (!ReadNumber(text, pos, 2, hour)) return false;
  if (pos >= text.size() || text[pos] != ':') return false;
  ++pos;
  std::size_t digits = 0;
  if (!ReadNumber(text, pos, 2, minute, &digits) || digits != 2) return false;
  if (pos < text.size()) {
    if (text[pos] != ':') return false;
    ++pos;
    if (!ReadNumber(text, pos, 2, second, &digits) || digits != 2) return false;
  }
  if (pos != text.size()) return false;
  return TryEncodeTime(hour, minute, second, 0, result);
}

bool TryParseIsoDateTime(std::string_view text, DateTime& result) {
  if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' ||
      text[16] != ':') {
    return false;
  }
  int values[6] = {};
  const std::size_t starts[6] = {0, 5, 8, 11, 14, 17};
  const std::size_t widths[6] = {4, 2, 2, 2, 2, 2};
  for (int i = 0; i < 6; ++i) {
    std::size_t pos = starts[i];
    std::size_t digits = 0;
    if (!ReadNumber(text, pos, widths[i], values[i], &digits) || digits != widths[i]) return false;
  }
  DateTime date = 0;
  DateTime time = 0;
  if (!TryEncodeDate(values[0], values[1], values[2], date)) return false;
  if (!TryEncodeTime(values[3], values[4], values[5], 0, time)) return false;
  result = date + time;
  return true;
}

}  // namespace base
