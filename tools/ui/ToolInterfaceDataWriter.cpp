/*
 * Flattens the interface data into a byte vector: format, hint index and entry count, then each
 * entry as name length, name and seconds.
 */
#include "tools/ui/ToolInterfaceDataWriter.h"

#include <cstring>

namespace {

// Low byte first on any host: 0x12345678 gives 78 56 34 12.
void Put32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(uint8_t(value >> shift));
}

}  // namespace

std::vector<uint8_t> ToolWriteInterfaceData(const SToolInterfaceData& data)
{
    std::vector<uint8_t> out;
    out.push_back(data.format);
    Put32(out, data.hintIndex);
    Put32(out, data.storedCount.value_or(uint32_t(data.entries.size())));
    for (const SToolInterfaceDataEntry& entry : data.entries) {
        Put32(out, entry.storedNameLength.value_or(uint32_t(entry.name.size())));
        out.insert(out.end(), entry.name.begin(), entry.name.end());
        // Copies the float's bit pattern, so NaN and infinity pass through unchanged.
        uint32_t bits;
        std::memcpy(&bits, &entry.seconds, 4);
        Put32(out, bits);
    }
    return out;
}
