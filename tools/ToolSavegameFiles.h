// The savegame register written byte by byte from the documented layout, so
// that tests and fuzz seeds can give the register's reader any dates, slots
// and headers (damaged ones included) without the register's own writer.
#pragma once

#include <cstdint>
#include <vector>

struct SToolRegisterEntry {
    uint16_t year = 2000;
    uint8_t month = 1;
    uint8_t day = 1;
    uint8_t hour = 0;
    uint8_t minute = 0;
    uint8_t second = 0;
    uint8_t weekday = 0;
    uint16_t dayOfYear = 0;
    int32_t key = 0;
    int32_t slot = 0;
    // Game day, money, daily income, troop count, dead mercenaries, owned
    // location percent.
    int32_t summary[6] = {};
};

// "register.dat": tag "svgm", the version, the entry count, the next slot,
// then 44 bytes per entry; everything little-endian.
std::vector<uint8_t> ToolRegisterBytes(uint16_t version, uint32_t nextSlot,
                                       const std::vector<SToolRegisterEntry>& entries);
