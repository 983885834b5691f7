// The real-time date record and its calendar arithmetic: savegame slots are
// stamped with it and sorted by the days between two stamps.
#pragma once

#include <cstdint>

class CBaseStreamIn;
class CBaseStreamOut;

struct SBaseDateTime {
    uint8_t second = 0;     // 0..59
    uint8_t minute = 0;     // 0..59
    uint8_t hour = 0;       // 0..23
    uint8_t weekday = 0;    // 0 = Sunday
    uint16_t dayOfYear = 0; // 0 = 1 January
    uint8_t day = 1;        // 1..31
    uint8_t month = 1;      // 1..12
    uint16_t year = 0;      // four digits
};

// The stored form: 10 bytes in the field order above.
constexpr uint32_t BASE_DATE_TIME_SIZE = 10;

// The machine's local time now; month and day are clamped into range.
SBaseDateTime BaseGetLocalDateTime();

// Gregorian month length; 0 for a month outside 1..12.
uint8_t BaseDaysInMonth(uint16_t year, uint8_t month);

// True calendar days from b to a (positive when a is later). Months outside
// 1..12 are clamped; the day of the month is taken as it stands.
int32_t BaseDaysBetween(const SBaseDateTime& a, const SBaseDateTime& b);

// Field by field; false when the stream cannot deliver all 10 bytes, and the
// record is then left unchanged (the stream hears of it as a short read).
bool BaseReadDateTime(CBaseStreamIn& stream, SBaseDateTime& value);
void BaseWriteDateTime(CBaseStreamOut& stream, const SBaseDateTime& value);
