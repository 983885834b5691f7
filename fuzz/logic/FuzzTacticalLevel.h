// The empty level without physics that the tactical fuzz targets load
// their objects into: a combat over an empty grid and nav mesh, and one
// character.
#pragma once

#include "base/BaseRandom.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/Grid.h"
#include "logic/tactical/Player.h"
#include "logic/world/CharacterDatabase.h"
#include "logic/world/ItemDefinitionTable.h"
#include "logic/world/PerceptionNoise.h"
#include "logic/world/WorldCharacter.h"
#include "navigation/NavMeshRECAST.h"

#include <cstdint>

struct SFuzzTacticalLevel {
    SFuzzTacticalLevel()
        : navMesh("fuzz"),
          grid(navMesh),
          combat(table, grid, navMesh, random, nullptr, nullptr, false, noise, &clock, nullptr),
          character(clock, random, characterTemplate, 1, table, nullptr)
    {
    }

    // A player of the character, entered in the combat; the one it has
    // when the character is in it already.
    Logic::Kv::CPlayer& AddPlayer(Logic::Kv::CWorldCharacter& of)
    {
        auto* player = new Logic::Kv::CPlayer(combat, of, CMatVector3(1.0f, 2.0f, 3.0f), 0.5f);
        if (!combat.AddPlayer(player)) {
            delete player;
            return *combat.FindPlayer(of.GetId());
        }
        return *player;
    }

    uint32_t clock = 54000;
    CBaseRandom random{0xDEADBEEF};
    Logic::Kv::CItemDefinitionTable table;
    Logic::Kv::SNoiseTable noise;
    Logic::Kv::SCharacterTemplate characterTemplate;
    CNavMeshRECAST navMesh;
    Logic::Kv::CGrid grid;
    Logic::Kv::CCombat combat;
    Logic::Kv::CWorldCharacter character;
};
