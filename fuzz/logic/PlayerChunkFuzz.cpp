// Loads a tactical player's chunk body from arbitrary bytes, as a damaged
// savegame would offer it; the first byte chooses the byte order and the
// chunk version. A player that loads must save a body that loads back the
// same.
// fuzz max_len: 65536
#include "FuzzLogic.h"
#include "FuzzTacticalLevel.h"

#include "base/BaseMemoryStream.h"
#include "logic/tactical/Player.h"
#include "fuzz/logic/FuzzChunkHeaders.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

using namespace Logic::Kv;

namespace {

// An empty level, made once.
SFuzzTacticalLevel& Level()
{
    static SFuzzTacticalLevel level;
    return level;
}

}  // namespace

// Bodies the player writes of itself: fresh, and prone with charges
// planted, in the current version (selector byte 4: no swap, version 3).
void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    SFuzzTacticalLevel& level = Level();
    CPlayer player(level.combat, level.character, CMatVector3(1.0f, 2.0f, 3.0f), 0.5f);
    CBaseMemoryStreamOut fresh;
    if (player.Save(fresh))
        seeds.Add("fresh", uint8_t(4), FuzzStreamBytes(fresh));
    player.SetStance(CPlayer::STANCE_PRONE);
    player.GetPlantedCharges() = {3, 9};
    CBaseMemoryStreamOut planted;
    if (player.Save(planted))
        seeds.Add("prone_charges", uint8_t(4), FuzzStreamBytes(planted));
}

void FuzzWriteDictionary(CFuzzDictionary& dictionary)
{
    FuzzChunkHeaderDictionary(dictionary);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SFuzzTacticalLevel& level = Level();
    if (size < 1 || size > FUZZ_MAX_LEN)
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
          again.GetAvoidance().requests.size() == player.GetAvoidance().requests.size() &&
          again.GetStateFlags() == player.GetStateFlags());
    return 0;
}
