// Reads vertex and index lists from arbitrary bytes, as mesh files hand them
// over: the first byte chooses the list kind and the byte order, the next
// four give the count, the rest is the stream. A list read whole must write
// back the header and exactly count x stride bytes; a refused one holds no
// buffer.
// A building's mesh holds some 10,000 vertices of 32 bytes: max_len 1 MiB.
// fuzz max_len: 1048576
#include "base/BaseMemoryStream.h"
#include "display/DspEngine.h"
#include "display/DspIndices.h"
#include "display/DspVertices.h"
#include "display/dx9/DspMainDX9.h"
#include "fuzz/FuzzSupport.h"
#include "platform/d3d9/core/D3D9Config.h"
#include "tools/ToolWindowedDisplay.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// One display for the run, whose device keeps few validation records: a
// ring of the usual 65,536 grew with each refused list, so that nearly every
// input left memory behind and libFuzzer scanned the whole heap for leaks
// after it. What else the display keeps (a vertex declaration per distinct
// element list) is the game's cache and stays small. A display per input
// would keep nothing but costs 20 ms to make.
CDspMainDX9& Display()
{
    static CDspMainDX9* display = [] {
        platform::d3d9::Config config;
        config.logCapacity = 16;
        return ToolMakeWindowedDisplay(config);
    }();
    return *display;
}

std::vector<uint8_t> Seed(uint8_t selector, uint32_t count, const std::vector<uint8_t>& body)
{
    std::vector<uint8_t> bytes = {selector, uint8_t(count), uint8_t(count >> 8), uint8_t(count >> 16),
                                  uint8_t(count >> 24)};
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

}  // namespace

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    Display();
    CDspStdVertices vertices(3);
    if (auto* data = static_cast<uint8_t*>(vertices.Lock())) {
        for (int i = 0; i < 96; ++i) {
            data[i] = uint8_t(i);
        }
        vertices.Unlock();
    }
    CBaseMemoryStreamOut out;
    vertices.Write(out);
    seeds.Add("std_vertices", Seed(0, 3, std::vector<uint8_t>(out.GetBuffer() + 4, out.GetBuffer() + out.Tell())));

    SDspCustomVertexElement* staging = DspCustomElementStaging();
    staging[0] = {0, 0, 12, 2, 0, 0};
    staging[1] = {0, 12, 4, 4, 4, 0};
    CDspCustomVertices custom(0, 16, 2, 2);
    CBaseMemoryStreamOut customOut;
    custom.Write(customOut);
    seeds.Add("custom_vertices",
              Seed(1, 2, std::vector<uint8_t>(customOut.GetBuffer() + 4, customOut.GetBuffer() + customOut.Tell())));
    seeds.Add("std_indices", Seed(2, 3, {1, 0, 2, 0, 3, 0}));
    seeds.Add("big_indices", Seed(3, 2, {1, 0, 0, 0, 2, 0, 0, 0}));

    // A character's lists: 4000 vertices and 6000 triangles.
    constexpr uint32_t kVertices = 4000;
    CDspStdVertices large(kVertices);
    if (auto* bytes = static_cast<uint8_t*>(large.Lock())) {
        for (uint32_t i = 0; i < kVertices * large.Stride(); ++i)
            bytes[i] = uint8_t(i * 7 + i / 251);
        large.Unlock();
    }
    CBaseMemoryStreamOut largeOut;
    large.Write(largeOut);
    seeds.Add("character_vertices",
              Seed(0, kVertices, std::vector<uint8_t>(largeOut.GetBuffer() + 4, largeOut.GetBuffer() + largeOut.Tell())));
    std::vector<uint8_t> indices;
    for (uint32_t i = 0; i < 3 * 6000; ++i) {
        const uint32_t index = (i / 3 + i % 3) % kVertices;
        indices.push_back(uint8_t(index));
        indices.push_back(uint8_t(index >> 8));
    }
    seeds.Add("character_indices", Seed(2, 3 * 6000, indices));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5) {
        return 0;
    }
    Display();
    const uint8_t selector = data[0];
    uint32_t count;
    std::memcpy(&count, data + 1, 4);
    CBaseMemoryStreamIn in(data + 5, uint32_t(size - 5), false, (selector & 0x80) != 0);
    switch (selector & 3) {
    case 0: {
        CDspStdVertices list(in, count);
        FuzzCheck(!list.LoadFailed() || list.BufferId() == -1 || list.Count() == 0);
        if (!list.LoadFailed() && list.BufferId() >= 0) {
            CBaseMemoryStreamOut out;
            list.Write(out);
            FuzzCheck(out.Tell() == 8 + uint64_t(list.Count()) * list.Stride());
        }
        break;
    }
    case 1: {
        CDspCustomVertices list(in, count);
        if (!list.LoadFailed() && list.BufferId() >= 0) {
            FuzzCheck(list.Elements().size() <= kDspMaxCustomElements);
            CBaseMemoryStreamOut out;
            list.Write(out);
            FuzzCheck(out.Tell() == 12 + uint64_t(list.Count()) * list.Stride() + 24 * list.Elements().size());
            uint32_t id = 0;
            list.GetVertexDeclaration(nullptr, nullptr, 0, id);
        }
        break;
    }
    default: {
        CDspIndices list(in, count, selector & 1);
        FuzzCheck(!list.LoadFailed() || list.BufferId() == -1);
        if (!list.LoadFailed() && list.BufferId() >= 0) {
            FuzzCheck(list.Lock() != nullptr);
            list.Unlock();
        }
        break;
    }
    }
    return 0;
}
