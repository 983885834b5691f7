// Loads a tactical player's chunk body from arbitrary bytes, as a damaged
// savegame would offer it; the first byte chooses the byte order and the
// chunk version. A player that loads must save a body that loads back the
// same.
#include "base/BaseMemoryStream.h"
#include "base/BaseRandom.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/Grid.h"
#include "logic/tactical/Player.h"
#include "logic/world/CharacterDatabase.h"
#include "logic/world/ItemDefinitionTable.h"
#include "logic/world/PerceptionNoise.h"
#include "logic/world/WorldCharacter.h"
#include "navigation/NavMeshRECAST.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

using namespace Logic::Kv;

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// An empty level without physics, made once.
struct SLevel {
    SLevel()
        : navMesh("fuzz"),
          grid(navMesh),
          combat(table, grid, navMesh, random, nullptr, nullptr, false, noise, &clock, nullptr),
          character(clock, random, characterTemplate, 1, table, nullptr)
    {
    }

    uint32_t clock = 54000;
    CBaseRandom random{0xDEADBEEF};
    CItemDefinitionTable table;
    SNoiseTable noise;
    SCharacterTemplate characterTemplate;
    CNavMeshRECAST navMesh;
    CGrid grid;
    CCombat combat;
    CWorldCharacter character;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static SLevel level;
    if (size < 1 || size > 1u << 16)
        return 0;
    const uint16_t version = uint16_t(1 + (data[0] >> 1) % 3);
    CPlayer player(level.combat, level.character, CMatVector3(), 0.0f);
    CBaseMemoryStreamIn in(data + 1, uint32_t(size - 1), false, (data[0] & 1) != 0);
    if (!player.Load(in, version))
        return 0;
    CBaseMemoryStreamOut out;
    Check(player.Save(out));
    CPlayer again(level.combat, level.character, CMatVector3(), 0.0f);
    CBaseMemoryStreamIn back(out.GetBuffer(), out.Tell(), false, false);
    Check(again.Load(back, CPlayer::VERSION));
    Check(again.GetStance() == player.GetStance() && again.GetDamageSources() == player.GetDamageSources() &&
          again.GetPlantedCharges() == player.GetPlantedCharges() &&
          again.GetMoveAssist().GetEntries().size() == player.GetMoveAssist().GetEntries().size() &&
          again.GetStateFlags() == player.GetStateFlags());
    return 0;
}
