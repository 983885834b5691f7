// Loads a tactical player's chunk body from arbitrary bytes, as a damaged
// savegame would offer it; the first byte chooses the byte order and the
// chunk version. A player that loads must save a body that loads back the
// same.
#include "FuzzTacticalLevel.h"

#include "base/BaseMemoryStream.h"
#include "fuzz/FuzzSupport.h"
#include "logic/tactical/Player.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

using namespace Logic::Kv;

// Bodies the player writes of itself: fresh, and after taking a stance and
// damage, in the current version (selector byte 4: no swap, version 3).
void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    // An empty level, made once.
    static SFuzzTacticalLevel level;
    CPlayer player(level.combat, level.character, CMatVector3(1.0f, 2.0f, 3.0f), 0.5f);
    CBaseMemoryStreamOut fresh;
    if (player.Save(fresh))
        seeds.Add("fresh", uint8_t(4), std::vector<uint8_t>(fresh.GetBuffer(), fresh.GetBuffer() + fresh.Tell()));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static SFuzzTacticalLevel level;
    if (size < 1 || size > 1u << 16)
        return 0;
    const uint16_t version = uint16_t(1 + (data[0] >> 1) % 3);
    CPlayer player(level.combat, level.character, CMatVector3(), 0.0f);
    CBaseMemoryStreamIn in(data + 1, uint32_t(size - 1), false, (data[0] & 1) != 0);
    if (!player.Load(in, version))
        return 0;
    CBaseMemoryStreamOut out;
    FuzzCheck(player.Save(out));
    CPlayer again(level.combat, level.character, CMatVector3(), 0.0f);
    CBaseMemoryStreamIn back(out.GetBuffer(), out.Tell(), false, false);
    FuzzCheck(again.Load(back, CPlayer::VERSION));
    FuzzCheck(again.GetStance() == player.GetStance() && again.GetDamageSources() == player.GetDamageSources() &&
          again.GetPlantedCharges() == player.GetPlantedCharges() &&
          again.GetMoveAssist().GetEntries().size() == player.GetMoveAssist().GetEntries().size() &&
          again.GetStateFlags() == player.GetStateFlags());
    return 0;
}
