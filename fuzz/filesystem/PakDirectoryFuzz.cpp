// Drives the archive directory reader over arbitrary bytes as a memory
// archive, then reads whatever entries the names below find through file
// streams and checks their bytes against the archive's. Refused archives
// report and "exit" through a hook that returns.
// fuzz max_len: 1048576
#include "base/BaseExit.h"
#include "filesystem/FsFileSystem.h"
#include "filesystem/FsPak.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/filesystem/FuzzPakEntries.h"
#include "tools/ToolPakWriter.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

void IgnoreExit(int32_t)
{
}

std::vector<uint8_t> Pattern(uint32_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (uint32_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(i * 7 + seed);
    return bytes;
}

}  // namespace

// The first byte is the read size's selector; the rest is the archive.
void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    CToolPakWriter writer;
    writer.AddFile("a", Pattern(40, 1));
    writer.AddFile("b", {});
    writer.AddFile("a.b", Pattern(300, 2));
    writer.AddFile("a\\b", Pattern(5, 3));
    writer.AddFile("a/b/c", Pattern(17, 4));
    const std::vector<uint8_t> archive = writer.Build();
    seeds.Add("names", 7, archive);
    // The last entry's contents cut short: it reaches past the archive's end.
    seeds.Add("overrun", 3, std::vector<uint8_t>(archive.begin(), archive.end() - 9));
    CToolPakWriter odd;
    odd.SetUnusedFieldValue(0xFFFFFFFFu);
    odd.AddFile("\\a", Pattern(2, 5));
    seeds.Add("unused-fields", 0, odd.Build());
}

// The names the target looks up, and their lengths as the table stores them.
void FuzzWriteDictionary(CFuzzDictionary& dictionary)
{
    dictionary.Comment("Names looked up, and their lengths.");
    for (const char* name : kFuzzPakNames) {
        dictionary.Add(std::string(name));
        dictionary.AddUInt32(uint32_t(std::string(name).size()));
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool hooked = (BaseSetExitHook(&IgnoreExit), true);
    (void)hooked;
    if (size < 1 || size > FUZZ_MAX_LEN)
        return 0;

    CFsPak pak(data + 1, size - 1);
    CFsFileSystem* fileSystem = CFsFileSystem::GetInstance();
    FuzzCheck(fileSystem->MountPak(&pak) == pak.IsOpen());
    if (!pak.IsOpen())
        return 0;
    FuzzCheckPakEntries(data + 1, size - 1, 1u + data[0] * 13u);
    FuzzCheck(fileSystem->UnmountPak(&pak));
    return 0;
}
