/*
 * Lays out a savegame register byte by byte, a header followed by one fixed-size block per entry,
 * without checking any value, so impossible dates pass through unchanged.
 */
#include "tools/ToolSavegameFiles.h"

namespace {

// Appends the low `size` bytes, lowest first, whatever the host's order: 0x0102 with size 2 gives
// 02 01.
void Put(std::vector<uint8_t>& bytes, uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes.push_back(uint8_t(value >> (8 * i)));
}

}  // namespace

std::vector<uint8_t> ToolRegisterBytes(uint16_t version, uint32_t nextSlot,
                                       const std::vector<SToolRegisterEntry>& entries)
{
    std::vector<uint8_t> bytes = {'m', 'g', 'v', 's'};
    Put(bytes, version, 2);
    Put(bytes, uint32_t(entries.size()), 4);
    Put(bytes, nextSlot, 4);
    for (const SToolRegisterEntry& entry : entries) {
        bytes.insert(bytes.end(), {entry.second, entry.minute, entry.hour, entry.weekday});
        Put(bytes, entry.dayOfYear, 2);
        bytes.insert(bytes.end(), {entry.day, entry.month});
        Put(bytes, entry.year, 2);
        // Brings the date to 12 bytes; with key, slot and six summary values that makes 12 + 8 +
        // 24 = 44.
        Put(bytes, 0, 2);  // padding
        Put(bytes, uint32_t(entry.key), 4);
        Put(bytes, uint32_t(entry.slot), 4);
        for (int32_t value : entry.summary)
            Put(bytes, uint32_t(value), 4);
    }
    return bytes;
}
