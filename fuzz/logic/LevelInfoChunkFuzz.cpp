// The level-information chunk of a savegame from arbitrary bytes; the first
// byte chooses the byte order. A chunk that loads saves to one that loads
// back the same and gives the same bytes again.
// fuzz max_len: 4096
#include "base/BaseMemoryStream.h"
#include "fuzz/logic/FuzzLogic.h"
#include "logic/world/LevelInfo.h"
#include "fuzz/logic/FuzzChunkHeaders.h"

#include <cstddef>
#include <cstdint>
#include <vector>

using namespace Logic::Kv;

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    const CLevelInfo info("data\\", "levels\\harbour\\harbour.lvl", nullptr);
    seeds.Add("level", 0, FuzzChunk(info, false));
    seeds.Add("level-swapped", 1, FuzzChunk(info, true));
    seeds.Add("empty-names", 0, FuzzChunk(CLevelInfo("", "", nullptr), false));
}

void FuzzWriteDictionary(CFuzzDictionary& dictionary)
{
    FuzzChunkHeaderDictionary(dictionary);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > FUZZ_MAX_LEN)
        return 0;
    const bool swap = (data[0] & 1) != 0;
    CBaseMemoryStreamIn in(data + 1, uint32_t(size - 1), false, swap);
    CLevelInfo info(in);
    info.GetLevelName();
    if (!info.IsLoaded())
        return 0;
    const std::vector<uint8_t> saved = FuzzChunk(info, swap);
    CBaseMemoryStreamIn again(saved.data(), uint32_t(saved.size()), false, swap);
    CLevelInfo reloaded(again);
    FuzzCheck(reloaded.IsLoaded() && again.IsEnd());
    FuzzCheck(reloaded.GetDataPath() == info.GetDataPath() && reloaded.GetLevelNamePath() == info.GetLevelNamePath());
    FuzzCheck(FuzzChunk(reloaded, swap) == saved);
    return 0;
}
