/*
 * Assembles the visual part of a level, and whole level streams, from sections that the other
 * writers serialise. LevelVisualSections fixes the order, and both other functions join its result
 * without padding or separators.
 */
#include "tools/visual/ToolLevelStream.h"

namespace Tools {

// The list order is the stream order, so moving an entry changes the format. The swap flag goes to
// every writer alike.
std::vector<std::vector<uint8_t>> LevelVisualSections(const SLevelVisualRecord& level, bool swap)
{
    return {HeightfieldBytes(level.heightfield, swap),   LightSceneBytes(level.lightScene, swap),
            WaterSceneBytes(level.waterScene, swap),     ToolWriteAmbientSection(level.ambientSounds, swap),
            TerrainSectionBytes(level.terrain, swap),    VolumeFXBytes(level.volumeFog, swap),
            GroupsBytes(level.groups, swap)};
}

std::vector<uint8_t> LevelVisualBytes(const SLevelVisualRecord& level, bool swap)
{
    std::vector<uint8_t> bytes;
    for (const std::vector<uint8_t>& section : LevelVisualSections(level, swap))
        bytes.insert(bytes.end(), section.begin(), section.end());
    return bytes;
}

std::vector<uint8_t> LevelStreamBytes(uint8_t version, const SLevelVisualRecord& level,
                                      const std::vector<uint8_t>& gamePart, bool swap,
                                      std::vector<uint32_t>* sectionStarts)
{
    std::vector<uint8_t> bytes{version};
    // Cleared first, so offsets from an earlier call do not remain.
    if (sectionStarts)
        sectionStarts->clear();
    for (const std::vector<uint8_t>& section : LevelVisualSections(level, swap)) {
        // Taken before the section is appended, so the first offset is 1, just past the version
        // byte.
        if (sectionStarts)
            sectionStarts->push_back(uint32_t(bytes.size()));
        bytes.insert(bytes.end(), section.begin(), section.end());
    }
    // The eighth entry is where the game part starts, which is also the end of the last section.
    if (sectionStarts)
        sectionStarts->push_back(uint32_t(bytes.size()));
    bytes.insert(bytes.end(), gamePart.begin(), gamePart.end());
    return bytes;
}

}  // namespace Tools
