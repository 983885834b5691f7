// Loads a brain information chunk from arbitrary bytes, as a damaged
// savegame would offer it; the first byte chooses the byte order (bit 0).
// A chunk that loads holds an order of known values, and saves a chunk that
// loads back and saves the same bytes.
// fuzz max_len: 65536
#include "FuzzLogic.h"
#include "FuzzTacticalLevel.h"

#include "base/BaseMemoryStream.h"
#include "fuzz/logic/FuzzChunkHeaders.h"
#include "logic/ai/control/AIArmyController.h"
#include "logic/ai/control/Brain.h"
#include "logic/ai/control/PlayerControlAI.h"

#include <cstddef>
#include <cstdint>
#include <memory>

using namespace Logic::Kv;

namespace {

// One level with one AI control for every input: loading touches only the
// brain information.
struct SAILevel : SFuzzTacticalLevel {
    SAILevel() : army(random, ""), control(AddPlayer(character), combat, army) {}

    CAIArmyController army;
    CPlayerControlAI control;
};

SAILevel& Level()
{
    FuzzQuietLog();
    static SAILevel level;
    return level;
}

}  // namespace

// Chunks the brain information writes of itself: an order with commands of
// several kinds, and an idle one.
void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    SAILevel& level = Level();
    CBrainInfo info(SBrainBehaviour(), level.control, SBrainBehaviourTarget());
    info.patrolIndex = 3;
    info.order.alertStamp = 8;
    info.order.behaviour = 24;
    info.order.priority = 4;
    info.order.commands.push_back(CPlayerCommand::ConstructGoto(CMatVector3(1.0f, 2.0f, 3.0f), 1));
    info.order.commands.push_back(CPlayerCommand::ConstructAttackPlayer(7, 2));
    info.order.commands.push_back(CPlayerCommand::ConstructWait(0.5f));
    seeds.Add("order", uint8_t(0), FuzzChunk(info, false));
    seeds.Add("order_swapped", uint8_t(1), FuzzChunk(info, true));
    const CBrainInfo idle(SBrainBehaviour(), level.control, SBrainBehaviourTarget());
    seeds.Add("idle", uint8_t(0), FuzzChunk(idle, false));
}

void FuzzWriteDictionary(CFuzzDictionary& dictionary)
{
    FuzzChunkHeaderDictionary(dictionary);
    dictionary.Comment("The brain information's own header.");
    dictionary.AddChunkHeader(BRAIN_INFO_TAG, BRAIN_INFO_VERSION);
    dictionary.AddChunkHeader(BRAIN_INFO_TAG, 1);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > FUZZ_MAX_LEN)
        return 0;
    SAILevel& level = Level();
    const bool swap = (data[0] & 1) != 0;
    CBaseMemoryStreamIn in(data + 1, uint32_t(size - 1), false, swap);
    CBrainInfo info(SBrainBehaviour(), level.control, SBrainBehaviourTarget());
    if (!CFileObject::ReadChunk(in, info))
        return 0;
    const SBrainOrder& order = info.order;
    FuzzCheck(order.behaviour >= 0 && order.behaviour <= BEHAVIOUR_IDLE && order.priority >= 0 &&
              order.priority <= 5 && order.alertStamp >= 0 && order.alertStamp < CAlertManager::STATE_COUNT);
    for (const CPlayerCommand& command : order.commands)
        FuzzCheck(command.kind >= 0 && command.kind < CPlayerCommand::KIND_COUNT);
    CBrainInfo again(SBrainBehaviour(), level.control, SBrainBehaviourTarget());
    FuzzCheckChunkReloads(FuzzChunk(info, swap), again, swap);
    FuzzCheck(again.order.commands.size() == order.commands.size());
    return 0;
}
