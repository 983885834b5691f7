// Month lengths, days between dates, the local date and the stored record.
#include "base/BaseDateTime.h"

#include "base/BaseMemoryStream.h"
#include "tests/support/ReportingStream.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Checks month lengths, day differences, the local clock and the ten-byte stored form of a date.
// Date fills in the year, month and day; the test of the stored form sets the time fields itself.
// The clock test measures its reading with BaseDaysInMonth and BaseDaysBetween, so a fault in
// either of those can show up there too.
SBaseDateTime Date(uint16_t year, uint8_t month, uint8_t day)
{
    SBaseDateTime date;
    date.year = year;
    date.month = month;
    date.day = day;
    return date;
}

TEST(BaseDateTime, DaysInMonthFollowsTheGregorianRule)
{
    struct Case {
        uint16_t year;
        uint8_t month;
        uint8_t days;
    };
    // 2000 is divisible by 400 and has a 29 February; 1900 is divisible by 100 but not by 400 and
    // has none. Months 0 and 13 give 0 days.
    const Case cases[] = {
        {2000, 2, 29}, {1900, 2, 28}, {2024, 2, 29}, {2023, 2, 28}, {2009, 4, 30},
        {2009, 1, 31}, {2009, 12, 31}, {2009, 0, 0}, {2009, 13, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.days, BaseDaysInMonth(c.year, c.month)) << c.year << "-" << int(c.month);
}

TEST(BaseDateTime, DaysBetweenCountsTrueCalendarDays)
{
    struct Case {
        SBaseDateTime a;
        SBaseDateTime b;
        int32_t days;
    };
    // The result is a minus b, negative when a is earlier. From 2001 to 2101 there are 100 x 365
    // days plus 24 leap days, 2004 to 2096, which makes 36524. In the last row month 13 counts as
    // 12, so both dates are 1 December.
    const Case cases[] = {
        {Date(2009, 1, 1), Date(2008, 12, 31), 1},  // across the year end of a leap year
        {Date(2009, 3, 1), Date(2009, 2, 28), 1},
        {Date(2008, 3, 1), Date(2008, 2, 28), 2},
        {Date(2009, 1, 1), Date(2008, 1, 1), 366},
        {Date(2010, 1, 1), Date(2009, 1, 1), 365},
        {Date(2008, 1, 1), Date(2009, 1, 1), -366},
        {Date(2101, 1, 1), Date(2001, 1, 1), 36524},  // 2100 is no leap year
        {Date(2009, 6, 15), Date(2009, 6, 15), 0},
        {Date(2009, 13, 1), Date(2009, 12, 1), 0},  // a month out of range is clamped
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.days, BaseDaysBetween(c.a, c.b))
            << c.a.year << "-" << int(c.a.month) << "-" << int(c.a.day) << " minus " << c.b.year << "-"
            << int(c.b.month) << "-" << int(c.b.day);
    }
}

TEST(BaseDateTime, LocalDateTimeIsInRangeAndConsistent)
{
    // Read once, so that all checks look at the same moment; a second reading could fall after
    // midnight.
    const SBaseDateTime now = BaseGetLocalDateTime();
    EXPECT_GE(now.year, 2000);
    EXPECT_GE(now.month, 1);
    EXPECT_LE(now.month, 12);
    EXPECT_GE(now.day, 1);
    EXPECT_LE(now.day, BaseDaysInMonth(now.year, now.month));
    EXPECT_LE(now.hour, 23);
    EXPECT_LE(now.minute, 59);
    EXPECT_LE(now.second, 59);
    EXPECT_LE(now.weekday, 6);
    // dayOfYear counts from 0, so 1 January has the value 0.
    EXPECT_EQ(BaseDaysBetween(now, Date(now.year, 1, 1)), now.dayOfYear);
    // 1 January 2006 was a Sunday.
    EXPECT_EQ((BaseDaysBetween(now, Date(2006, 1, 1)) % 7 + 7) % 7, now.weekday);
}

TEST(BaseDateTime, RecordIsStoredFieldByFieldInTenBytes)
{
    SBaseDateTime date = Date(2009, 11, 28);
    date.second = 5;
    date.minute = 6;
    date.hour = 7;
    date.weekday = 6;
    // 304 days come before November in 2009, and 27 more before the 28th.
    date.dayOfYear = 331;

    CBaseMemoryStreamOut out;
    BaseWriteDateTime(out, date);
    const std::vector<uint8_t> bytes(out.GetBuffer(), out.GetBuffer() + out.Tell());
    // Two-byte fields are stored low byte first: 331 is 0x014B and 2009 is 0x07D9. Changing the
    // order or width of a field makes existing records unreadable.
    EXPECT_EQ((std::vector<uint8_t>{5, 6, 7, 6, 0x4B, 0x01, 28, 11, 0xD9, 0x07}), bytes);

    CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
    SBaseDateTime read;
    ASSERT_TRUE(BaseReadDateTime(in, read));
    EXPECT_EQ(date.second, read.second);
    EXPECT_EQ(date.minute, read.minute);
    EXPECT_EQ(date.hour, read.hour);
    EXPECT_EQ(date.weekday, read.weekday);
    EXPECT_EQ(date.dayOfYear, read.dayOfYear);
    EXPECT_EQ(date.day, read.day);
    EXPECT_EQ(date.month, read.month);
    EXPECT_EQ(date.year, read.year);

    // A stamp cut short is a short read the stream hears of.
    CReportingStream shorter(bytes.data(), 9, false, false);
    SBaseDateTime untouched = Date(1999, 1, 2);
    EXPECT_FALSE(BaseReadDateTime(shorter, untouched));
    EXPECT_EQ(1999, untouched.year);
    // One failure of 10 bytes means the record is asked for in one piece and not field by field,
    // so a short stamp leaves the date as it was.
    EXPECT_EQ(std::vector<uint32_t>{10}, shorter.failures);
}

}  // namespace
