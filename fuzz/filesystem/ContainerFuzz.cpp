// Drives the container reader over arbitrary bytes and mounts what it
// deciphers as a memory archive. With the first byte odd the rest is taken
// as the plain content and enciphered first, so the archive reader behind
// the container sees bytes the fuzzer chose, and what is deciphered must be
// exactly those bytes.
// fuzz max_len: 1048576
#include "base/BaseExit.h"
#include "base/BaseMemoryStream.h"
#include "filesystem/FsDecipher.h"
#include "filesystem/FsFileSystem.h"
#include "filesystem/FsPak.h"
#include "fuzz/FuzzSupport.h"
#include "tools/ToolContainerWriter.h"
#include "tools/ToolPakWriter.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

const uint8_t fuzzKey[16] = {'f', 'u', 'z', 'z', '-', 'k', 'e', 'y', '-', '0', '1', '2', '3', '4', '5', '6'};

void IgnoreExit(int32_t)
{
}

}  // namespace

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    CToolPakWriter writer;
    writer.AddFile("a", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17});
    writer.AddFile("configs\\x.txt", {'x'});
    const std::vector<uint8_t> archive = writer.Build();
    seeds.Add("container", 0, ToolEncipherContainer(fuzzKey, archive, 0x12345678u));
    seeds.Add("plain-archive", 1, archive);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool hooked = (BaseSetExitHook(&IgnoreExit), true);
    (void)hooked;
    if (size < 1 || size > FUZZ_MAX_LEN)
        return 0;

    std::vector<uint8_t> container;
    if ((data[0] & 1) != 0)
        container = ToolEncipherContainer(fuzzKey, std::vector<uint8_t>(data + 1, data + size), data[0]);
    else
        container.assign(data + 1, data + size);

    CBaseMemoryStreamIn in(container.data(), uint32_t(container.size()), false, false);
    CBaseMemoryStreamOut out;
    if (!FsDecipherContainer(fuzzKey, in, out))
        return 0;
    if ((data[0] & 1) != 0)
        FuzzCheck(out.Tell() == size - 1 && (size == 1 || std::memcmp(out.GetBuffer(), data + 1, size - 1) == 0));
    CFsPak pak(out.GetBuffer(), out.Tell());
    if (pak.IsOpen() && pak.FindDirectory("\\") != nullptr)
        pak.FindDirectory("\\")->FindFile("a");
    return 0;
}
