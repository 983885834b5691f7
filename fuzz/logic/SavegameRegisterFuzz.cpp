// Arbitrary bytes as "register.dat" in a savegame folder that holds the
// files of slots 0 to 3. Whatever the bytes, the register keeps only entries
// whose file exists, a damaged register is replaced by an empty one, a new
// save is never given the slot of an existing file, and the register's body
// reads back into the same entries and saves the same bytes again.
// fuzz max_len: 65536
#include "base/BaseMemoryStream.h"
#include "fuzz/logic/FuzzLogic.h"
#include "logic/world/Savegames.h"
#include "tools/ToolPakWriter.h"
#include "tools/ToolSavegameFiles.h"
#include "fuzz/logic/FuzzChunkHeaders.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

using namespace Logic::Kv;

namespace {

constexpr int32_t kSlotsOnDisk = 4;

// One folder per process, removed at exit.
class CFolder {
public:
    CFolder() : path(FuzzMakeTemporaryFolder("dunmarch-register-fuzz-"))
    {
        for (int32_t slot = 0; slot < kSlotsOnDisk; ++slot)
            ToolWriteFile(path + "savegame000" + std::to_string(slot) + ".dat", {1});
    }

    const std::string path;
};

const std::string& Folder()
{
    static const CFolder folder;
    return folder.path;
}

std::vector<uint8_t> Body(const CSavegames& savegames)
{
    CBaseMemoryStreamOut out;
    savegames.Save(out);
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.Tell());
}

SToolRegisterEntry Entry(int32_t slot, int32_t key, uint16_t year, uint8_t second)
{
    SToolRegisterEntry entry;
    entry.slot = slot;
    entry.key = key;
    entry.year = year;
    entry.month = 3;
    entry.day = 14;
    entry.hour = 9;
    entry.minute = 26;
    entry.second = second;
    entry.dayOfYear = 72;
    entry.summary[0] = 4;
    entry.summary[1] = 12500;
    entry.summary[5] = 33;
    return entry;
}

}  // namespace

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    seeds.Add("empty", ToolRegisterBytes(1, 0, {}));
    seeds.Add("four-slots", ToolRegisterBytes(1, 4,
                                              {Entry(3, 0, 2026, 5), Entry(1, 2, 2026, 4), Entry(2, 0, 2025, 59),
                                               Entry(0, 0, 2024, 0)}));
    seeds.Add("file-gone", ToolRegisterBytes(1, 12, {Entry(11, 0, 2026, 1), Entry(0, 7, 2026, 0)}));
    seeds.Add("version-0", ToolRegisterBytes(0, 1, {Entry(0, 0, 2026, 0)}));
}

void FuzzWriteDictionary(CFuzzDictionary& dictionary)
{
    FuzzChunkHeaderDictionary(dictionary);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > FUZZ_MAX_LEN)
        return 0;
    FuzzQuietLog();
    const std::string& folder = Folder();
    ToolWriteFile(folder + "register.dat", std::vector<uint8_t>(data, data + size));

    CSavegames savegames(folder);
    for (const SSavegameEntry& entry : savegames.GetEntries())
        FuzzCheck(entry.slot >= 0 && entry.slot < kSlotsOnDisk);
    const int32_t slot = savegames.GetSlotForSave(0);
    if (slot == -1)
        FuzzCheck(savegames.GetNextSlot() > uint32_t(INT32_MAX));
    else
        FuzzCheck(slot >= kSlotsOnDisk && uint32_t(slot) >= savegames.GetNextSlot() &&
                  !std::filesystem::exists(savegames.GetSavegamePath(slot)));

    // What the register holds now (as read, or freshly written) reads back.
    const std::vector<uint8_t> body = Body(savegames);
    CSavegames again(folder);
    FuzzCheck(Body(again) == body);
    CBaseMemoryStreamIn in(body.data(), uint32_t(body.size()), false, false);
    FuzzCheck(again.Load(in, CSavegames::kVersion) && in.IsEnd());
    FuzzCheck(Body(again) == body);
    return 0;
}
