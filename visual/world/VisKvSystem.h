// The game's visual system: the visual world as the tactical game uses it.
// It adds the preparation of a level's buildings and its own savegame part
// (a single byte) and otherwise behaves as the engine's.
#pragma once

#include "visual/world/VisSystem.h"

#include <cstdint>
#include <string>
#include <vector>

class CBaseStreamIn;
class CBaseStreamOut;

namespace Visual::Kv {

class CSystem : public Visual::CSystem {
public:
    // Groups whose name starts with this, in any case, are buildings.
    static constexpr const char* kBuildingPrefix = "building";
    // Under a building's patches lies a solid floor this deep, and its
    // physics actors collide as group 8.
    static constexpr float kBuildingFloorDepth = 6.15f;
    static constexpr uint32_t kBuildingCollisionGroup = 8;
    // Groups whose name starts with this, in any case, are roofs, which the
    // player may hide to see and click inside a building.
    static constexpr const char* kRoofPrefix = "roof";
    static constexpr uint8_t kSaveVersion = 1;

    CSystem(const std::string& root, bool keepTemplates) : Visual::CSystem(root, keepTemplates) {}

    // Once the level's groups are resolved: every building group's patches
    // get the floor, and the physics actors of its entities and patches
    // move to the building collision group. Without a level or groups,
    // nothing.
    void PrepareBuildings();
    // The names of the level's roof groups, in group order; empty without
    // a level or groups.
    std::vector<std::string> CollectRoofGroupNames() const;

    // The visual part of a savegame holds no state: one byte, written as 1
    // and skipped on reading.
    void Save(CBaseStreamOut& stream) const;
    void Load(CBaseStreamIn& stream);
};

}  // namespace Visual::Kv
