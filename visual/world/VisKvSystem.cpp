/*
 * Finds a level's building and roof groups by name prefix, gives the buildings their floor and
 * collision group, and reads and writes a one-byte savegame part.
 */
#include "visual/world/VisKvSystem.h"

#include "base/BaseStream.h"
#include "terrain/TerrainPatch.h"
#include "visual/VisGroups.h"
#include "visual/world/VisLevel.h"

#include <vector>

namespace Visual::Kv {

void CSystem::PrepareBuildings()
{
    CLevel* level = GetLevel();
    CGroups* groups = level != nullptr ? level->GetGroups() : nullptr;
    if (groups == nullptr)
        return;
    std::vector<SGroup*> buildings;
    groups->FindByPrefix(kBuildingPrefix, buildings);
    for (SGroup* building : buildings) {
        for (PatchGround::CPatch* patch : building->patches)
            patch->SetFloor(kBuildingFloorDepth, true);
        // After the floor: SetFloor builds the patch's actor anew.
        building->SetCollisionGroup(kBuildingCollisionGroup);
    }
}

// The names are copied, so the list stays usable after the level and its groups are gone.
std::vector<std::string> CSystem::CollectRoofGroupNames() const
{
    std::vector<std::string> names;
    const CLevel* level = GetLevel();
    const CGroups* groups = level != nullptr ? level->GetGroups() : nullptr;
    if (groups == nullptr)
        return names;
    std::vector<SGroup*> roofs;
    groups->FindByPrefix(kRoofPrefix, roofs);
    for (const SGroup* roof : roofs)
        names.push_back(roof->name);
    return names;
}

void CSystem::Save(CBaseStreamOut& stream) const
{
    // Write takes an address, so the constant is put in a local first.
    const uint8_t version = kSaveVersion;
    stream.Write(&version, 1);
}

void CSystem::Load(CBaseStreamIn& stream)
{
    // The value is not checked, but the byte must be consumed so that whatever follows in the
    // stream is read from its own start.
    uint8_t ignored = 0;
    stream.Read(&ignored, 1);
}

}  // namespace Visual::Kv
