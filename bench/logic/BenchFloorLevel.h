// A level for the tactical benchmarks: the physics test world's floor, a
// nav-mesh floor of the same height reaching `half` metres each way from the
// origin (or the nav mesh of a given tile), and a combat over them with
// characters made in code, and the rifle of calibre 77 and its rounds the
// shooting benchmarks arm them with.
#pragma once

#include "../../tests/logic/world/CharacterTestSupport.h"
#include "../../tests/support/PskTestWorld.h"

#include "base/BaseMemoryStream.h"
#include "base/BaseProgress.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/Grid.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/Raycast.h"
#include "logic/world/ItemDefinition.h"
#include "logic/world/PerceptionNoise.h"
#include "navigation/NavMeshRECAST.h"
#include "physics/PskActor.h"
#include "tools/navigation/ToolNavMeshBuilder.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Logic::Kv {

class CBenchFloorLevel {
public:
    static constexpr int32_t kCalibre = 77;

    explicit CBenchFloorLevel(float half) : CBenchFloorLevel(FloorTile(half)) {}

    // A level over the nav mesh of the tile.
    explicit CBenchFloorLevel(const std::vector<uint8_t>& tile)
    {
        const std::vector<uint8_t> data = ToolNavMakeData(tile);
        navMesh = std::make_unique<CNavMeshRECAST>("bench");
        CBaseMemoryStreamIn in(data.data(), uint32_t(data.size()), false, false);
        CBaseProgress progress;
        navMesh->Init(in, progress);
        for (float& noise : noiseTable.noise)
            noise = 1.0f;
        grid = std::make_unique<CGrid>(*navMesh);
        combat = std::make_unique<CCombat>(characters.table, *grid, *navMesh, characters.random, nullptr, nullptr,
                                           false, noiseTable, &characters.clock, nullptr);
    }
    // The combat goes first: its players still point into the rest.
    ~CBenchFloorLevel() { combat.reset(); }

    // A character of the faction entered into the combat, with its physics
    // body: four zone capsules in the group of living bodies.
    CPlayer& AddWithBody(const char* name, int32_t faction, const CMatVector3& at)
    {
        CWorldCharacter& character = characters.Make(LogicTest::MakeTemplate(name, faction));
        auto* player = new CPlayer(*combat, character, at, 0.0f);
        combat->AddPlayer(player);
        physics.AddCharacter(uint32_t(player->GetId()), at);
        for (uint32_t zone = 0; zone < 4; ++zone)
            physics.GetZoneActor(uint32_t(player->GetId()), zone)->SetGroup(TACTICAL_GROUP_BODY);
        return *player;
    }

    // A rifle like new: 90 damage, 30 rounds a magazine, best at 10.
    static SItemWeaponData Rifle()
    {
        SItemWeaponData rifle = SItemWeaponData::Defaults(1);
        rifle.calibre = kCalibre;
        rifle.quality = 100;
        rifle.damage = 90;
        rifle.clipSize = 30;
        rifle.bestRange = 10.0f;
        return rifle;
    }

    static SItemAmmunitionData Rounds()
    {
        SItemAmmunitionData rounds = SItemAmmunitionData::Defaults();
        rounds.calibre = kCalibre;
        return rounds;
    }

    static std::vector<uint8_t> FloorTile(float half)
    {
        const float y = CPskTestWorld::kFloorHeight;
        CToolNavMeshBuilder builder;
        builder.AddFloor(-half, -half, half, half, y);
        std::vector<uint8_t> tile;
        builder.Build(tile);
        return tile;
    }

    CPskTestWorld physics;
    LogicTest::CCharacterWorld characters;
    SNoiseTable noiseTable;
    std::unique_ptr<CNavMeshRECAST> navMesh;
    std::unique_ptr<CGrid> grid;
    std::unique_ptr<CCombat> combat;
};

}  // namespace Logic::Kv
