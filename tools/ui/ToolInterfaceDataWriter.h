// Writes the interface's persistent store "interface.dat": format byte,
// hint index and the entries, with any count, name length or value given
// freely so that damaged files can be made. For tests and fuzz seeds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct SToolInterfaceDataEntry {
    std::string name;
    float seconds = 0.0f;
    // The name length as stored, when set.
    std::optional<uint32_t> storedNameLength;
};

struct SToolInterfaceData {
    uint8_t format = 1;
    uint32_t hintIndex = 0;
    std::vector<SToolInterfaceDataEntry> entries;
    // The entry count as stored, when set.
    std::optional<uint32_t> storedCount;
};

// The file's bytes, little-endian.
std::vector<uint8_t> ToolWriteInterfaceData(const SToolInterfaceData& data);
