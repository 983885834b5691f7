// Reads a brain's assignment or its target from arbitrary bytes, as a
// damaged savegame would offer them. The first byte chooses the record (bit
// 1) and the byte order (bit 0). A refused record must leave the one read
// into as it was; an accepted one must write bytes that read back the same.
// fuzz max_len: 16384
#include "FuzzLogic.h"

#include "base/BaseMemoryStream.h"
#include "logic/ai/BrainRecords.h"

#include <cstddef>
#include <cstdint>
#include <vector>

using namespace Logic::Kv;

namespace {

std::vector<uint8_t> Bytes(const SBrainBehaviour& behaviour)
{
    CBaseMemoryStreamOut out;
    WriteBrainBehaviour(out, behaviour);
    return FuzzStreamBytes(out);
}

std::vector<uint8_t> Bytes(const SBrainBehaviourTarget& target)
{
    CBaseMemoryStreamOut out;
    WriteBrainBehaviourTarget(out, target);
    return FuzzStreamBytes(out);
}

// A patrol assignment with uneven points, so that a dropped or swapped
// coordinate shows.
SBrainBehaviour Patrol()
{
    SBrainBehaviour behaviour;
    behaviour.role = 2;
    behaviour.secondValue = 7;
    behaviour.areaId = 3;
    behaviour.points = {CMatVector3(1.5f, 0.25f, -3.0f), CMatVector3(-12.0f, 4.0f, 9.75f)};
    return behaviour;
}

SBrainBehaviourTarget Post()
{
    SBrainBehaviourTarget target(1);
    target.position = CMatVector3(4.0f, -1.0f, 2.5f);
    target.facing = 0.75f;
    return target;
}

template <typename Record, typename Read>
void Check(const uint8_t* data, size_t size, bool swapped, Record record, Read read)
{
    const std::vector<uint8_t> before = Bytes(record);
    CBaseMemoryStreamIn in(data, uint32_t(size), false, swapped);
    if (!read(in, record)) {
        FuzzCheck(Bytes(record) == before);
        return;
    }
    const std::vector<uint8_t> saved = Bytes(record);
    Record again;
    CBaseMemoryStreamIn back(saved.data(), uint32_t(saved.size()), false, false);
    FuzzCheck(read(back, again));
    FuzzCheck(Bytes(again) == saved);
}

}  // namespace

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    seeds.Add("behaviour_empty", uint8_t(0), Bytes(SBrainBehaviour()));
    seeds.Add("behaviour_patrol", uint8_t(0), Bytes(Patrol()));
    seeds.Add("target_none", uint8_t(2), Bytes(SBrainBehaviourTarget()));
    seeds.Add("target_post", uint8_t(2), Bytes(Post()));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 1u << 14)
        return 0;
    FuzzQuietLog();
    const bool swapped = (data[0] & 1) != 0;
    if (data[0] & 2)
        Check(data + 1, size - 1, swapped, SBrainBehaviourTarget(), ReadBrainBehaviourTarget);
    else
        Check(data + 1, size - 1, swapped, SBrainBehaviour(), ReadBrainBehaviour);
    return 0;
}
