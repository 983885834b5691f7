// Reads arbitrary bytes as the whole file "interface.dat", then writes what
// was kept and reads that back: a refused file leaves the registry empty and
// the hint at 0, a kept one gives a hint inside the hints and comes back
// unchanged.
// fuzz max_len: 65536
#include "base/BaseLog.h"
#include "base/BaseMemoryStream.h"
#include "fuzz/FuzzSupport.h"
#include "interface/InterfaceData.h"
#include "tools/ui/ToolInterfaceDataWriter.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace Client::Interface;

namespace {

void Quiet(const std::string&) {}

SToolInterfaceDataEntry Entry(const std::string& name, float seconds)
{
    SToolInterfaceDataEntry entry;
    entry.name = name;
    entry.seconds = seconds;
    return entry;
}

}  // namespace

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    SToolInterfaceData empty;
    empty.hintIndex = 12;
    seeds.Add("empty", ToolWriteInterfaceData(empty));

    SToolInterfaceData names;
    names.hintIndex = 28;
    for (size_t length : {0u, 1u, 7u, 31u, 200u, 1000u})
        names.entries.push_back(Entry(std::string(length, char('A' + length % 26)), 0.5f * float(length)));
    names.entries.push_back(Entry("\xC3\xA9t\xC3\xA9", 7.0f));
    names.entries.push_back(Entry("Button_Close", 7.01f));
    names.entries.push_back(Entry("Button_Close", 3.0f));
    seeds.Add("names-of-many-lengths", ToolWriteInterfaceData(names));

    SToolInterfaceData far = names;
    far.hintIndex = 40;
    far.format = 7;
    seeds.Add("far-hint", ToolWriteInterfaceData(far));

    SToolInterfaceData damaged = names;
    damaged.entries[2].storedNameLength = 4000;
    seeds.Add("name-past-the-end", ToolWriteInterfaceData(damaged));
    SToolInterfaceData counted = names;
    counted.storedCount = 0x80000000u;
    seeds.Add("count-past-the-end", ToolWriteInterfaceData(counted));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > FUZZ_MAX_LEN)
        return 0;
    static const bool quiet = (BaseSetLogSink(&Quiet), true);
    (void)quiet;
    CInterfaceData registry;
    uint32_t hint = 77;
    CBaseMemoryStreamIn stream(data, uint32_t(size), false, false);
    if (!ReadInterfaceData(stream, registry, hint)) {
        FuzzCheck(registry.Records().empty() && hint == 0);
        return 0;
    }
    FuzzCheck(hint < kHintCount);
    FuzzCheck(size >= 9 && registry.Records().size() <= (size - 9) / 8);

    CBaseMemoryStreamOut out;
    WriteInterfaceData(out, registry, hint);
    size_t expected = 9;
    for (const auto& [name, record] : registry.Records()) {
        FuzzCheck(record->loaded && record->windows.empty());
        expected += 8 + name.size();
    }
    FuzzCheck(out.Tell() == expected && expected <= size);

    CInterfaceData again;
    uint32_t hintAgain = 0;
    CBaseMemoryStreamIn back(out.GetBuffer(), out.Tell(), false, false);
    FuzzCheck(ReadInterfaceData(back, again, hintAgain) && back.IsEnd());
    FuzzCheck(hintAgain == hint && again.Records().size() == registry.Records().size());
    auto it = again.Records().begin();
    for (const auto& [name, record] : registry.Records()) {
        FuzzCheck(it->first == name);
        FuzzCheck(std::memcmp(&it->second->seconds, &record->seconds, sizeof(float)) == 0);
        ++it;
    }
    return 0;
}
