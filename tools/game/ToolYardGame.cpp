/*
 * Builds a small level's game section in memory: five placed entities, one state for each and, for
 * versions other than 0, a logic part. Section does the assembly, LevelBytes joins its result with
 * the visual part into one stream, and Descriptions supplies the records the entities refer to by
 * id.
 */
#include "tools/game/ToolYardGame.h"

#include "tools/ToolLogicSectionWriter.h"
#include "tools/navigation/ToolLevelFixture.h"
#include "tools/visual/ToolYardVisual.h"

#include <cmath>
#include <string>

namespace ToolYardGame {

namespace {

// The index picks key and display byte from the header's parallel tables and must be below
// kEntityCount; 4 gives key 600 and byte 0x05.
Tools::SGameEntityRecord Entity(uint32_t description, float x, float y, float z, float angle, uint32_t index,
                                uint32_t value)
{
    Tools::SGameEntityRecord record = Tools::PlacedEntity(description, x, y, z, angle, kKeys[index], value);
    record.entityByte = kEntityBytes[index];
    return record;
}

}  // namespace

Tools::SEntityDescriptionFile Descriptions()
{
    Tools::SEntityDescriptionFile file;
    const struct {
        uint32_t id;
        const char* name;
        uint32_t resource;
    } rows[] = {{kWallsDescription, "house_walls", kWallsTemplate},
                {kRoofDescription, "house_roof", kRoofTemplate},
                {kCrateDescription, "crate", kCrateTemplate},
                {kDoorLeafDescription, "door_leaf", kDoorLeafTemplate}};
    for (const auto& row : rows) {
        Tools::SEntityDescriptionRecord record;
        record.id = row.id;
        record.name = row.name;
        record.templateIds[0] = row.resource;
        file.descriptions.push_back(record);
        // The name entry repeats the record's id, so both lists must be filled from the same row.
        file.names.push_back({row.id, 0, row.name, {}});
    }
    return file;
}

std::vector<uint8_t> LogicPart(bool withNavigation)
{
    SToolLogicSection logic = ToolLevelFixture::LogicSection();
    if (!withNavigation)
        logic.navigationData.clear();
    return ToolMakeLogicSection(logic);
}

Tools::SGameSection Section(uint8_t version, bool withNavigation)
{
    Tools::SGameSection section;
    section.version = version;
    constexpr float kQuarter = 1.5707964f;
    // The order must follow kKeys, since the fifth argument from each position indexes it.
    section.entities = {Entity(kWallsDescription, 50.0f, 0.0f, 50.0f, 0.0f, 0, 1),
                        Entity(kRoofDescription, 50.0f, 30.0f, 50.0f, 0.0f, 1, 2),
                        Entity(kCrateDescription, 120.0f, 0.0f, 40.0f, 0.3f, 2, 3),
                        Entity(kCrateDescription, 104.0f, 0.0f, 136.0f, -0.8f, 3, 4),
                        Entity(kDoorLeafDescription, 79.5f, 0.0f, 45.0f, kQuarter, 4, 5)};
    // States pair with entities by position, so one is added even for entities without a block.
    // Crates sit at 2 and 3, giving seeds 7 and 23.
    for (uint32_t i = 0; i < kEntityCount; ++i) {
        std::optional<Tools::SMaterialParameterBlock> block;
        if (i == 2 || i == 3) {
            block.emplace();
            block->nodes.resize(1);
            block->nodes[0].bindings = {Tools::MaterialParameterRecord(kCrateStateSeeds[i - 2])};
        }
        section.states.push_back(Tools::MaterialState(block));
    }
    // Version 0 carries no logic part, so withNavigation has no effect there.
    if (version != 0)
        section.logicPart = LogicPart(withNavigation);
    return section;
}

std::vector<uint8_t> LevelBytes(uint8_t version, bool withNavigation)
{
    return Tools::GameLevelBytes(Section(version, withNavigation), ToolYardVisual::Level());
}

}  // namespace ToolYardGame
