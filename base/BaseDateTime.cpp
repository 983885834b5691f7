#include "base/BaseDateTime.h"

#include "base/BaseStream.h"
#include "platform/win32/Win32System.h"

namespace {

bool IsLeapYear(int32_t year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// Days from 1 March of year 0 (proleptic Gregorian); any year, any day.
int64_t DayNumber(int32_t year, int32_t month, int32_t day)
{
    if (month <= 2)
        --year;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t monthFromMarch = month > 2 ? month - 3 : month + 9;
    const int64_t dayOfYear = (153 * monthFromMarch + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra;
}

uint8_t ClampMonth(uint8_t month)
{
    if (month < 1)
        return 1;
    if (month > 12)
        return 12;
    return month;
}

}  // namespace

uint8_t BaseDaysInMonth(uint16_t year, uint8_t month)
{
    static const uint8_t lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    if (month == 2 && IsLeapYear(year))
        return 29;
    return lengths[month - 1];
}

SBaseDateTime BaseGetLocalDateTime()
{
    SYSTEMTIME now;
    GetLocalTime(&now);

    SBaseDateTime result;
    result.second = uint8_t(now.wSecond);
    result.minute = uint8_t(now.wMinute);
    result.hour = uint8_t(now.wHour);
    result.weekday = uint8_t(now.wDayOfWeek);
    result.year = now.wYear;
    result.month = now.wMonth > 12 ? 12 : ClampMonth(uint8_t(now.wMonth));
    const uint8_t length = BaseDaysInMonth(result.year, result.month);
    uint16_t day = now.wDay;
    if (day == 0)
        day = 1;
    if (day > length)
        day = length;
    result.day = uint8_t(day);

    uint16_t dayOfYear = 0;
    for (uint8_t m = 1; m < result.month; ++m)
        dayOfYear = uint16_t(dayOfYear + BaseDaysInMonth(result.year, m));
    result.dayOfYear = uint16_t(dayOfYear + result.day - 1);
    return result;
}

int32_t BaseDaysBetween(const SBaseDateTime& a, const SBaseDateTime& b)
{
    const int64_t days = DayNumber(a.year, ClampMonth(a.month), a.day) - DayNumber(b.year, ClampMonth(b.month), b.day);
    return int32_t(days);
}

bool BaseReadDateTime(CBaseStreamIn& stream, SBaseDateTime& value)
{
    if (!BaseReadCheckedSpace(stream, BASE_DATE_TIME_SIZE))
        return false;
    SBaseDateTime read;
    stream.ReadUInt8(read.second).ReadUInt8(read.minute).ReadUInt8(read.hour).ReadUInt8(read.weekday);
    stream.ReadUInt16(read.dayOfYear).ReadUInt8(read.day).ReadUInt8(read.month).ReadUInt16(read.year);
    value = read;
    return true;
}

void BaseWriteDateTime(CBaseStreamOut& stream, const SBaseDateTime& value)
{
    stream.WriteUInt8(value.second).WriteUInt8(value.minute).WriteUInt8(value.hour).WriteUInt8(value.weekday);
    stream.WriteUInt16(value.dayOfYear).WriteUInt8(value.day).WriteUInt8(value.month).WriteUInt16(value.year);
}
