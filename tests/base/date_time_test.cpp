#include "base/date_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <stdexcept>

namespace base {
namespace {

TEST(DateTimeTest, EncodeAndDecodeKnownDays) {
  EXPECT_DOUBLE_EQ(EncodeDate(1899, 12, 30), 0.0);
  EXPECT_DOUBLE_EQ(EncodeDate(1900, 1, 1), 2.0);
  EXPECT_DOUBLE_EQ(EncodeDate(1970, 1, 1), 25569.0);
  EXPECT_DOUBLE_EQ(EncodeDate(2000, 2, 29), 36585.0);
  EXPECT_DOUBLE_EQ(EncodeTime(12, 0, 0), 0.5);
  EXPECT_DOUBLE_EQ(EncodeTime(6, 0, 0), 0.25);

  DateTimeParts parts = DecodeDateTime(EncodeDate(2024, 12, 31) + EncodeTime(23, 59, 58, 7));
  EXPECT_EQ(parts.year, 2024);
  EXPECT_EQ(parts.month, 12);
  EXPECT_EQ(parts.day, 31);
  EXPECT_EQ(parts.hour, 23);
  EXPECT_EQ(parts.minute, 59);
  EXPECT_EQ(parts.second, 58);
  EXPECT_EQ(parts.millisecond, 7);

  // Rounded to the millisecond: a hair before midnight is midnight.
  parts = DecodeDateTime(EncodeDate(2024, 12, 31) + 0.99999999999);
  EXPECT_EQ(parts.year, 2025);
  EXPECT_EQ(parts.hour, 0);

  // Before 1899-12-30 the fraction still counts forward within the day.
  parts = DecodeDateTime(-1.25);
  EXPECT_EQ(parts.day, 29);
  EXPECT_EQ(parts.hour, 6);
  EXPECT_DOUBLE_EQ(EncodeDateTime(parts), -1.25);
}

TEST(DateTimeTest, InvalidDatesAndTimesAreRejected) {
  DateTime value = 0;
  EXPECT_FALSE(TryEncodeDate(2023, 2, 29, value));
  EXPECT_TRUE(TryEncodeDate(2024, 2, 29, value));
  EXPECT_FALSE(TryEncodeDate(1900, 2, 29, value));
  EXPECT_TRUE(TryEncodeDate(2000, 2, 29, value));
  EXPECT_FALSE(TryEncodeDate(2024, 13, 1, value));
  EXPECT_FALSE(TryEncodeDate(2024, 4, 31, value));
  EXPECT_FALSE(TryEncodeDate(0, 1, 1, value));
  EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, value));
  EXPECT_FALSE(TryEncodeTime(0, 60, 0, 0, value));
  EXPECT_THROW(EncodeDate(2024, 2, 30), std::invalid_argument);
  EXPECT_THROW(EncodeTime(0, 0, 60), std::invalid_argument);
}

TEST(DateTimeTest, Texts) {
  const DateTime d = EncodeDate(2024, 3, 5);
  EXPECT_EQ(FormatShortDate(d), "05.03.2024");
  EXPECT_EQ(FormatLongTime(d + EncodeTime(8, 5, 3)), "08:05:03");
  EXPECT_EQ(DateTimeToStr(d), "05.03.2024");
  EXPECT_EQ(DateTimeToStr(d + EncodeTime(8, 5, 3)), "05.03.2024 08:05:03");
  EXPECT_EQ(DateTimeToStr(d + EncodeTime(0, 0, 0, 500)), "05.03.2024 00:00:00");
  EXPECT_EQ(FormatShortDate(EncodeDate(999, 1, 2)), "02.01.0999");
}

TEST(DateTimeTest, DayOfWeekAndParts) {
  EXPECT_EQ(DayOfWeek(EncodeDate(2024, 3, 31)), 1);  // Sunday
  EXPECT_EQ(DayOfWeek(EncodeDate(2024, 4, 6) + 0.9), 7);
  EXPECT_EQ(DayOfWeek(0), 7);  // 1899-12-30, a Saturday
  EXPECT_DOUBLE_EQ(DateOf(45000.75), 45000.0);
  EXPECT_DOUBLE_EQ(TimeOf(45000.75), 0.75);
  EXPECT_EQ(FormatLongTime(RoundToSecond(EncodeTime(10, 0, 1, 600))), "10:00:02");
  EXPECT_EQ(DaysInMonth(2024, 2), 29);
  EXPECT_EQ(DaysInMonth(2100, 2), 28);
}

TEST(DateTimeTest, ParseShortDate) {
  DateTime value = 0;
  ASSERT_TRUE(TryParseShortDate("17.05.2024", value));
  EXPECT_DOUBLE_EQ(value, EncodeDate(2024, 5, 17));
  ASSERT_TRUE(TryParseShortDate(" 1.2.2024 ", value));
  EXPECT_DOUBLE_EQ(value, EncodeDate(2024, 2, 1));
  ASSERT_TRUE(TryParseShortDate("29.02.2024", value));

  // Two-digit years fall near today.
  const int thisYear = DecodeDateTime(Now()).year;
  ASSERT_TRUE(TryParseShortDate("01.01." + std::to_string(thisYear % 100), value));
  EXPECT_EQ(DecodeDateTime(value).year, thisYear);
  ASSERT_TRUE(TryParseShortDate("01.01." + std::to_string((thisYear - 50) % 100), value));
  EXPECT_EQ(DecodeDateTime(value).year, thisYear - 50);
  ASSERT_TRUE(TryParseShortDate("01.01." + std::to_string((thisYear + 49) % 100), value));
  EXPECT_EQ(DecodeDateTime(value).year, thisYear + 49);
  ASSERT_TRUE(TryParseShortDate("03.04", value));
  EXPECT_EQ(DecodeDateTime(value).year, thisYear);

  for (const char* bad : {"", "  .  .    ", "30.02.2024", "2024-05-17", "17/05/2024", "17.05.2024x", "1.",
                          "a.b.c", "17.05.20245", "17.13.2024", "00.01.2024"}) {
    EXPECT_FALSE(TryParseShortDate(bad, value)) << bad;
  }
}

TEST(DateTimeTest, ParseTimeAndIsoDateTime) {
  DateTime value = 0;
  ASSERT_TRUE(TryParseTime("08:30", value));
  EXPECT_DOUBLE_EQ(value, EncodeTime(8, 30, 0));
  ASSERT_TRUE(TryParseTime(" 8:30:15 ", value));
  EXPECT_DOUBLE_EQ(value, EncodeTime(8, 30, 15));
  for (const char* bad : {"", "8", "8:3", "24:00", "12:60", "12:00:61", "12.30", "12:30x", "12:30:"}) {
    EXPECT_FALSE(TryParseTime(bad, value)) << bad;
  }
  ASSERT_TRUE(TryParseIsoDateTime("2024-05-17 09:45:00", value));
  EXPECT_EQ(DateTimeToStr(value), "17.05.2024 09:45:00");
  EXPECT_FALSE(TryParseIsoDateTime("2024-05-17 09:45", value));
  EXPECT_FALSE(TryParseIsoDateTime("2024-02-30 09:45:00", value));
  EXPECT_FALSE(TryParseIsoDateTime("0000-00-00 00:00:00", value));
}

TEST(DateTimeTest, LocalConversionMatchesTheSystem) {
  const std::int64_t moment = 1715956215;  // 2024-05-17 14:30:15 UTC
  std::time_t t = static_cast<std::time_t>(moment);
  std::tm local{};
#ifdef _WIN32
  ASSERT_EQ(localtime_s(&local, &t), 0);
#else
  ASSERT_NE(localtime_r(&t, &local), nullptr);
#endif
  const DateTime expected = EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
                            EncodeTime(local.tm_hour, local.tm_min, local.tm_sec);
  EXPECT_DOUBLE_EQ(LocalDateTimeFromUnixUtc(moment), expected);
  const DateTime now = Now();
  EXPECT_GT(now, EncodeDate(2020, 1, 1));
  EXPECT_LT(now, EncodeDate(2200, 1, 1));
}

}  // namespace
}  // namespace base
