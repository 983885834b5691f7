// "Groups" sections of a level: named groups of static-entity and patch ids
// (with the stored value and the unused lists) of any version, in either
// byte order, and a count the records need not follow.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CBaseStreamOut;

namespace Tools {

struct SGroupWriteRecord {
    uint32_t value = 0;
    std::string name;
    std::vector<uint32_t> entityIds;  // list 0
    std::vector<uint32_t> patchIds;   // list 1
    // Lists 2 to 4; list 3 is written from version 2, list 4 from version 3.
    std::vector<uint32_t> spare[3];
};

struct SGroupsSection {
    uint32_t version = 3;
    std::vector<SGroupWriteRecord> groups;
    std::optional<uint32_t> count;  // a count other than the records'
};

void WriteGroups(CBaseStreamOut& stream, const SGroupsSection& section);
std::vector<uint8_t> GroupsBytes(const SGroupsSection& section, bool swap = false);

}  // namespace Tools
