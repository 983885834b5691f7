// Savegame date stamps as the savegame register stores them: two 10-byte
// stamps from the bytes. A stamp that reads writes back to the same bytes,
// and the days between two stamps are antisymmetric whatever the fields hold.
// fuzz max_len: 64
#include "base/BaseDateTime.h"
#include "base/BaseMemoryStream.h"
#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    CBaseMemoryStreamOut out;
    SBaseDateTime first;
    first.second = 30;
    first.minute = 15;
    first.hour = 21;
    first.weekday = 6;
    first.dayOfYear = 345;
    first.day = 12;
    first.month = 12;
    first.year = 2026;
    SBaseDateTime second = first;
    second.day = 29;
    second.month = 2;
    second.year = 2000;
    BaseWriteDateTime(out, first);
    BaseWriteDateTime(out, second);
    seeds.Add("two-stamps", std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.Tell()));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > FUZZ_MAX_LEN)
        return 0;
    CBaseMemoryStreamIn in(data, uint32_t(size), false, false);
    SBaseDateTime first;
    SBaseDateTime second;
    const bool readFirst = BaseReadDateTime(in, first);
    const bool readSecond = BaseReadDateTime(in, second);
    FuzzCheck(readFirst == (size >= BASE_DATE_TIME_SIZE));
    FuzzCheck(readSecond == (size >= 2 * BASE_DATE_TIME_SIZE));
    if (readFirst) {
        CBaseMemoryStreamOut out;
        BaseWriteDateTime(out, first);
        FuzzCheck(out.Tell() == BASE_DATE_TIME_SIZE && std::memcmp(out.GetBuffer(), data, BASE_DATE_TIME_SIZE) == 0);
    }
    FuzzCheck(BaseDaysBetween(first, second) == -BaseDaysBetween(second, first));
    FuzzCheck(BaseDaysBetween(first, first) == 0);
    BaseDaysInMonth(first.year, first.month);
    return 0;
}
