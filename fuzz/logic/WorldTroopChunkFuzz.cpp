// Loads the troop manager's and the strategic enemy's chunks from arbitrary
// bytes, the way a damaged savegame would offer them, over a small map and
// a few of the world's characters: the first byte chooses the byte order
// and the object. A chunk that loads must save one that loads again.
// fuzz max_len: 262144
#include "base/BaseMemoryStream.h"
#include "base/BaseRandom.h"
#include "fuzz/logic/FuzzLogic.h"
#include "logic/ai/WorldAI.h"
#include "logic/world/CharacterDatabase.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldMap.h"
#include "logic/world/WorldTroopManager.h"
#include "tools/ToolWorldTroopFiles.h"
#include "fuzz/logic/FuzzChunkHeaders.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace Logic::Kv;

namespace {

class CCharacters : public CWorldCharacterDirectory {
public:
    CWorldCharacter* FindCharacterByName(const std::string& name) override
    {
        const auto found = characters.find(name);
        return found == characters.end() ? nullptr : found->second.get();
    }

    std::map<std::string, std::unique_ptr<CWorldCharacter>> characters;
};

struct SWorld {
    uint32_t clock = 54000;
    CBaseRandom random{5};
    CCharacterDatabase database;
    CCharacters characters;
    std::unique_ptr<CWorldMap> map;

    SWorld()
    {
        database.ReadCharacterText(ToolTroopCharacterText(), "characters.txt");
        map = std::make_unique<CWorldMap>("configs\\", SWorldMapTexts{ToolTroopSectorText(), ToolTroopLocationText()},
                                          nullptr, nullptr);
        int32_t id = 1;
        for (const char* name : {"Scout", "Guide", "Doc", "Army2"}) {
            characters.characters[name] = std::make_unique<CWorldCharacter>(
                clock, random, *database.FindTemplate(name), id++, database.GetItemTable(), nullptr);
        }
    }

    CWorldTroopManager::SContext Context()
    {
        CWorldTroopManager::SContext context;
        context.random = &random;
        context.worldMap = map.get();
        context.database = &database;
        context.characters = &characters;
        return context;
    }
};

}  // namespace

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    for (bool swap : {false, true}) {
        SWorld world;
        CWorldTroopManager troops(world.Context());
        troops.UpdateSquads(1.0f);
        troops.UpdateMinute(43200);
        CWorldAI ai(*world.map, world.random, troops);
        ai.UpdateMinute();
        ai.UpdateDay();
        const std::string suffix = swap ? "_swapped" : "";
        seeds.Add("troops" + suffix, uint8_t(0 << 1 | int32_t(swap)), FuzzChunkBody(troops, swap));
        seeds.Add("world_ai" + suffix, uint8_t(2 << 1 | int32_t(swap)), FuzzChunkBody(ai, swap));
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
    const int32_t which = int32_t(data[0] >> 1) % 3;
    SWorld world;

    if (which == 0) {
        CBaseMemoryStreamOut framed;
        framed.SetSwapBytes(swap);
        framed.WriteUInt32(CWorldTroopManager::TAG).WriteUInt16(CWorldTroopManager::VERSION);
        framed.Write(data + 1, uint32_t(size - 1));
        CBaseMemoryStreamIn in(framed.GetBuffer(), framed.Tell(), false, swap);
        CWorldTroopManager troops(world.Context(), in);
        if (!troops.IsLoaded())
            return 0;
        troops.UpdateSquads(1.0f);
        troops.UpdateMinute(43200);
        const std::vector<uint8_t> bytes = FuzzChunk(troops, swap);
        CBaseMemoryStreamIn reread(bytes.data(), uint32_t(bytes.size()), false, swap);
        CWorldTroopManager again(world.Context(), reread);
        FuzzCheck(again.IsLoaded() && reread.IsEnd());
        return 0;
    }

    CWorldTroopManager troops(world.Context());
    CWorldAI ai(*world.map, world.random, troops);
    // The version comes from the data too: every stored version is read.
    const uint16_t version = uint16_t(which == 1 ? 1 + (size % 3) : CWorldAI::VERSION);
    CBaseMemoryStreamOut framed;
    framed.SetSwapBytes(swap);
    framed.WriteUInt32(CWorldAI::TAG).WriteUInt16(version);
    framed.Write(data + 1, uint32_t(size - 1));
    CBaseMemoryStreamIn in(framed.GetBuffer(), framed.Tell(), false, swap);
    if (!CFileObject::ReadChunk(in, ai))
        return 0;
    const std::vector<uint8_t> bytes = FuzzChunk(ai, swap);
    CWorldAI again(*world.map, world.random, troops);
    FuzzCheckChunkReloads(bytes, again, swap);
    for (int minute = 0; minute < 3; ++minute)
        ai.UpdateMinute();
    ai.UpdateDay();
    return 0;
}
