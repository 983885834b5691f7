// Loads a vehicle chunk body from arbitrary bytes, as a damaged savegame
// would offer it; the first byte chooses the byte order and the vehicle
// kind. A vehicle that loads must save a body that loads back the same.
// fuzz max_len: 65536
#include "FuzzLogic.h"

#include "base/BaseMemoryStream.h"
#include "logic/tactical/Vehicle.h"
#include "fuzz/logic/FuzzChunkHeaders.h"

#include <cstddef>
#include <cstdint>
#include <memory>

using namespace Logic::Kv;

namespace {

std::unique_ptr<CVehicle> Make(uint8_t selector)
{
    switch (selector % 3) {
    case 0:
        return std::make_unique<CVehicleTank>(1, CMatVector3(), 0.0f);
    case 1:
        return std::make_unique<CVehicleTargetDummy>(1, CMatVector3(), 0.0f);
    default:
        return std::make_unique<CVehicle>(1, CMatVector3(), 0.0f, 100, 0, 50, CVehicle::KIND_PLAIN);
    }
}

}  // namespace

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    static const char* const names[] = {"tank", "target_dummy", "plain"};
    for (uint8_t kind = 0; kind < 3; ++kind) {
        std::unique_ptr<CVehicle> vehicle = Make(kind);
        vehicle->ApplyDamage(30, 1, true);
        CBaseMemoryStreamOut out;
        if (vehicle->Save(out))
            seeds.Add(names[kind], uint8_t(kind << 1), FuzzStreamBytes(out));
    }
}

void FuzzWriteDictionary(CFuzzDictionary& dictionary)
{
    FuzzChunkHeaderDictionary(dictionary);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > FUZZ_MAX_LEN)
        return 0;
    std::unique_ptr<CVehicle> vehicle = Make(uint8_t(data[0] >> 1));
    CBaseMemoryStreamIn in(data + 1, uint32_t(size - 1), false, (data[0] & 1) != 0);
    if (!vehicle->Load(in, CVehicle::VERSION))
        return 0;
    for (int32_t i = 0; i < 4; ++i)
        vehicle->ApplyDamage(int32_t(data[0]) * 1000 - 100000, i - 1, i & 1);
    CBaseMemoryStreamOut out;
    FuzzCheck(vehicle->Save(out));
    std::unique_ptr<CVehicle> again = Make(uint8_t(data[0] >> 1));
    CBaseMemoryStreamIn back(out.GetBuffer(), out.Tell(), false, false);
    FuzzCheck(again->Load(back, CVehicle::VERSION));
    FuzzCheck(again->GetHealth() == vehicle->GetHealth() && again->GetAttackers() == vehicle->GetAttackers());
    return 0;
}
