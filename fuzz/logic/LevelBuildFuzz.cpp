// Builds and runs the tactical level "yard" of the level fixture from a
// damaged logic section: the bytes are the section's objects and paths
// (names, kinds, extents, id lists, path labels and points), read over the
// fixture's own navigation mesh and world, whose player squad and garrison
// stand at the yard. The logic system builds the level as when it is
// entered from the map, ticks it paused and running, leaves and releases
// it. What the build made must agree with the objects it was made from:
// one door per door object, one ladder per ladder, one trigger area per
// trigger, no container for a name without a positive number, posts held
// only by characters of the level, and the time compression down to 1.
// fuzz slow: building the level is the reading of its section: every run
// starts a new game at the yard, builds the level over the fixture's mesh
// (route network, combat, spawns, the AI side), ticks it and releases it,
// some 75 ms of processor time under the sanitizers. Keeping the new game
// across inputs would need a copy of a running system, which it lacks.
// fuzz max_len: 65536
#include "base/BaseMemoryStream.h"
#include "base/BaseProgress.h"
#include "fuzz/logic/FuzzLogic.h"
#include "fuzz/logic/FuzzYardKit.h"
#include "fuzz/logic/FuzzYardGame.h"
#include "logic/LevelSide.h"
#include "logic/System.h"
#include "logic/SystemLevelInstance.h"
#include "logic/ai/TriggerAreas.h"
#include "logic/level/LogicLevel.h"
#include "logic/level/LogicObject.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/CombatItem.h"
#include "logic/tactical/LevelRouteNetwork.h"
#include "logic/tactical/Player.h"
#include "logic/world/CharacterDatabase.h"
#include "logic/world/ItemDefinitionTable.h"
#include "logic/world/World.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldMap.h"
#include "logic/world/WorldObjectLocation.h"
#include "logic/world/WorldObjectSquad.h"
#include "logic/world/WorldTroopManager.h"
#include "navigation/NavMesh.h"
#include "tools/ToolCharacterFiles.h"
#include "tools/ToolLogicSectionWriter.h"
#include "tools/ToolPakWriter.h"
#include "tools/navigation/ToolLevelFixture.h"
#include "tools/navigation/ToolYardKit.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace Logic::Kv;

namespace {

// The fixture's world and level files, written once per run.
SFuzzDataRoot& Folders()
{
    static SFuzzDataRoot folders("dunmarch-level-fuzz-", &ToolLevelFixture::WriteFiles);
    return folders;
}

// The fixture's section without its navigation data: what the fuzzer
// changes.
std::vector<uint8_t> ObjectsAndPaths(SToolLogicSection section)
{
    section.navigationData.clear();
    return ToolMakeLogicSection(section);
}

std::unique_ptr<CSystem> MakeSystem()
{
    return FuzzYardKitSystem(Folders());
}

// A new game whose player squad stands at the yard's south farm, which a
// militia squad garrisons.
void NewGameAtTheYard(CSystem& system)
{
    FuzzNewGameAtTheYard(system, true);
    system.GetWorld()->SetTimeCompression(8);
}

bool IsFinite(const CMatVector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

size_t CountObjects(const Logic::CLevel& level, uint32_t category, uint16_t kind)
{
    std::vector<Logic::CObject*> objects;
    level.CollectObjectsOfKind(category, kind, objects);
    return size_t(std::count_if(objects.begin(), objects.end(), [](const Logic::CObject* o) { return o->IsPlaced(); }));
}

void CheckBuild(const Logic::CLevel& level, CCombat& combat)
{
    std::vector<CCombatItem*> items;
    combat.CollectCombatItemsOfType(items, COMBAT_ITEM_DOOR);
    FuzzCheck(items.size() == CountObjects(level, 6, 0));
    combat.CollectCombatItemsOfType(items, COMBAT_ITEM_LADDER);
    FuzzCheck(items.size() == CountObjects(level, 4, 0));
    FuzzCheck(combat.GetTriggerAreas().areas.size() == CountObjects(level, 1, 0));
    // Containers come only from objects whose name starts with a positive
    // number or is the airmail container's, and never from a kind-2 object.
    std::vector<Logic::CObject*> containers;
    level.CollectObjects(8, containers);
    size_t possible = 0;
    for (const Logic::CObject* object : containers)
        possible += object->IsPlaced() && object->kind != 2 &&
                    (object->name == "container_airmail" || LeadingNumber(object->name) > 0);
    combat.CollectCombatItemsOfType(items, COMBAT_ITEM_CONTAINER);
    FuzzCheck(items.size() == possible);

    // A post is free or held by a character of the level; the taken counts
    // agree with the owners.
    for (const auto& node : combat.GetRouteNetwork().nodes) {
        for (const auto& area : node->areas) {
            for (int32_t role = 0; role < ROUTE_ROLE_COUNT; ++role) {
                int32_t taken = 0;
                for (const auto& post : area->posts[size_t(role)]) {
                    if (post->owner == ROUTE_NO_OWNER)
                        continue;
                    ++taken;
                    FuzzCheck(combat.FindPlayer(post->owner) != nullptr);
                }
                FuzzCheck(taken == area->taken[size_t(role)]);
            }
        }
    }
}

}  // namespace

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    const SToolLogicSection section = ToolLevelFixture::LogicSection();
    seeds.Add("yard", ObjectsAndPaths(section));
    SToolLogicSection noSeeds = section;
    std::erase_if(noSeeds.objects, [](const SToolLogicObject& o) { return o.category == 2 && o.kind == 1; });
    seeds.Add("no-spawn-region", ObjectsAndPaths(noSeeds));
    SToolLogicSection noPaths = section;
    noPaths.paths.clear();
    noPaths.version = 2;
    seeds.Add("no-paths", ObjectsAndPaths(noPaths));
}

// The names the build reads, and the section versions.
void FuzzWriteDictionary(CFuzzDictionary& dictionary)
{
    dictionary.Comment("Names the level build reads.");
    dictionary.Add(std::string("container_airmail"));
    dictionary.Add(std::string("patrol"));
    FuzzAddSectionVersions(dictionary);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > FUZZ_MAX_LEN)
        return 0;
    // A section with navigation data of its own is the navigation fuzzers'.
    if (size < 5 || data[4] != 0)
        return 0;
    FuzzQuietLog();
    static const std::unique_ptr<CSystem> system = MakeSystem();
    static const std::vector<uint8_t> navigation = ToolLevelFixture::LogicSection().navigationData;

    NewGameAtTheYard(*system);
    CBaseProgress progress;
    // The fixture's mesh afresh, without the flags of the last run, before
    // the level's crowd mover is made over it.
    system->UnloadLevel();
    {
        CBaseMemoryStreamIn in(navigation.data(), uint32_t(navigation.size()), false, false);
        FuzzCheck(system->GetNavMesh()->Init(in, progress));
    }
    system->LoadLevel(progress);
    Logic::CLevel& level = *system->GetLevel();
    CBaseMemoryStreamIn in(data, uint32_t(size), false, false);
    if (!level.Load(in, progress)) {
        system->UnloadLevel();
        return 0;
    }
    level.SetBounds(CMatBox(CMatVector3(0.0f, 0.0f, 0.0f),
                            CMatVector3(ToolLevelFixture::kSize, 30.0f, ToolLevelFixture::kSize)));
    FuzzCheck(system->CreateLevelInstance(ToolLevelFixture::kLevelName));
    FuzzCheck(system->StartLevel());
    FuzzCheck(system->GetWorld()->GetTimeCompression() == 1);
    CSystemLevelInstance& instance = *system->GetLevelInstance();
    CCombat& combat = instance.GetCombat();
    CheckBuild(level, combat);
    FuzzCheck(instance.GetLevelSide() != nullptr);

    for (int32_t tick = 0; tick < 4; ++tick)
        system->Update(0.25f, tick % 2 == 0, tick);
    for (const auto& [id, player] : combat.GetPlayers())
        FuzzCheck(IsFinite(player->GetPosition()));
    for (const auto& [id, item] : combat.GetItems())
        FuzzCheck(IsFinite(item->GetPosition()));

    system->LeaveLevel();
    system->ReleaseLevel();
    system->UnloadLevel();
    return 0;
}
