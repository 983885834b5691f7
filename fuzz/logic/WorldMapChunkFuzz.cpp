// Loads the strategic map's chunks from arbitrary bytes, the way a damaged
// savegame would offer them: the first byte chooses the byte order and the
// object (the world map with its locations and sector settings, a level
// setting, a world object, a perception). An object that loads must save a
// chunk that loads back into a fresh object and saves the same bytes.
// fuzz max_len: 262144
#include "base/BaseMemoryStream.h"
#include "fuzz/logic/FuzzLogic.h"
#include "logic/world/WorldMap.h"
#include "fuzz/logic/FuzzChunkHeaders.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Logic::Kv;

namespace {

const char* const kSectors = "Sector(1, City, \"A\") { Area 0 0 100 100 Door 1 { 0 3 } Container 2 { 7 4 } }\n"
                             "Sector(2, Country, \"B\") { Area 100 0 100 100 }\n"
                             "Sector(3, City, \"C\")\n";
const char* const kLocations = "Location(\"Town\", 1, 1) { Area 0 0 50 50 City Income 30 }\n"
                               "Location(\"Farm\", 2, 1) { Area 60 0 70 10 Function Farm Faction 0 }\n"
                               "Location(\"Post\", 7, 2) { Area 150 50 160 60 Function SAM }\n";

std::unique_ptr<CFileObject> Make(int32_t which)
{
    switch (which) {
    case 0: return std::make_unique<CWorldMap>("configs\\", SWorldMapTexts{kSectors, kLocations}, nullptr, nullptr);
    case 1: return std::make_unique<CWorldMapSetting>();
    case 2: return std::make_unique<CWorldObject>(CWorldObject::KIND_NPC_SQUAD, 0, nullptr);
    case 3: {
        SWorldLocationDefinition definition;
        definition.areas.emplace_back(0.0f, 0.0f, 10.0f, 10.0f);
        return std::make_unique<CWorldObjectLocation>(1, definition, nullptr, nullptr);
    }
    default: return std::make_unique<CWorldPerception>();
    }
}

}  // namespace

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    static const char* const names[] = {"map", "setting", "squad", "location", "perception"};
    for (int32_t which = 0; which < 5; ++which) {
        for (bool swap : {false, true}) {
            std::unique_ptr<CFileObject> object = Make(which);
            seeds.Add(std::string(names[which]) + (swap ? "_swapped" : ""), uint8_t(which << 1 | int32_t(swap)),
                      FuzzChunkBody(*object, swap));
        }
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
    FuzzQuietLog();
    const bool swap = (data[0] & 1) != 0;
    const int32_t which = int32_t(data[0] >> 1) % 5;
    std::unique_ptr<CFileObject> object = Make(which);

    // The header is the object's own; the fuzzer gives the body.
    CBaseMemoryStreamOut framed;
    framed.SetSwapBytes(swap);
    framed.WriteUInt32(object->GetTag()).WriteUInt16(object->GetVersion());
    framed.Write(data + 1, uint32_t(size - 1));
    CBaseMemoryStreamIn in(framed.GetBuffer(), framed.Tell(), false, swap);
    if (!CFileObject::ReadChunk(in, *object))
        return 0;

    const std::vector<uint8_t> bytes = FuzzChunk(*object, swap);
    std::unique_ptr<CFileObject> again = Make(which);
    // A perception appends what it loads; the fresh one started empty.
    FuzzCheckChunkReloads(bytes, *again, swap);

    if (which == 0) {
        auto& map = static_cast<CWorldMap&>(*object);
        CWorldLocations& locations = map.GetLocations();
        for (const auto& [id, location] : locations.GetLocations()) {
            FuzzCheck(location->GetControl() >= 0 && location->GetControl() <= 100);
            location->GetIncome(locations);
            location->ChangeOwner(0, 1, locations);
        }
    }
    return 0;
}
