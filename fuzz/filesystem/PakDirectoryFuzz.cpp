// Drives the archive directory reader over arbitrary bytes as a memory
// archive, then reads whatever entries the lookups below find through file
// streams. Refused archives report and "exit" through a hook that returns.
#include "base/BaseExit.h"
#include "filesystem/FsFileInput.h"
#include "filesystem/FsFileSystem.h"
#include "filesystem/FsPak.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

void IgnoreExit(int32_t)
{
}

void ReadWhole(const char* name)
{
    CFsFileInput input(name, true);
    std::vector<uint8_t> bytes(std::min<uint32_t>(input.GetSize(), 1u << 16));
    while (input.IsOpen() && !input.IsEnd() && !bytes.empty())
        input.Read(bytes.data(), uint32_t(std::min<uint64_t>(bytes.size(), input.Available())));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool hooked = (BaseSetExitHook(&IgnoreExit), true);
    (void)hooked;

    CFsPak pak(data, size);
    if (!pak.IsOpen())
        return 0;
    CFsFileSystem* fileSystem = CFsFileSystem::GetInstance();
    fileSystem->MountPak(&pak);
    // Short names the fuzzer can write into a table.
    for (const char* name : {"a", "b", "a.b", "\\a", "a\\b", "A/B/C", "\\\\a"}) {
        // Only names the archive holds: the disk is not what is fuzzed here.
        if (fileSystem->FindPakEntry(name).first != nullptr)
            ReadWhole(name);
    }
    fileSystem->UnmountPak(&pak);
    return 0;
}
