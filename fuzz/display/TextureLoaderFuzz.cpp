// Image files through the texture manager's memory loader, as packed data
// hands them over. The first byte chooses the request: bit 0 a cube texture,
// bit 1 one skipped level, bit 2 the full mip chain, bit 3 the default pool
// with the dynamic bit, else bit 4 the presentation's write-only default
// pool; the rest is the file. A texture that loads and locks must have a
// level 0 with at least its rows of texels, and is released.
// fuzz max_len: 65536
#include "base/BaseMemoryStream.h"
#include "display/DspEngine.h"
#include "display/DspTypes.h"
#include "display/dx9/DspImageLoaderDX9.h"
#include "display/dx9/DspTexturesDX9.h"
#include "fuzz/FuzzSupport.h"
#include "tools/demodata/DemoDataContent.h"
#include "tools/demodata/DemoDataInterface.h"
#include "tools/demodata/DemoDataSeeds.h"
#include "tools/d3dx/ToolDevice.h"
#include "tools/d3dx/ToolImageFiles.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

CDspTexturesDX9& Manager()
{
    static CDspTexturesDX9* manager = [] {
        IDirect3DDevice9* device = tools::d3dx::HeadlessDevice(64ull << 20, 4);
        return new CDspTexturesDX9(device);
    }();
    return *manager;
}

}  // namespace

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    using tools::d3dx::DdsShape;
    const D3DFORMAT formats[] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R8G8B8, D3DFMT_R5G6B5, D3DFMT_L8,
                                D3DFMT_A8L8,     D3DFMT_DXT1,     D3DFMT_DXT3,   D3DFMT_DXT5};
    for (D3DFORMAT format : formats) {
        for (uint8_t request : {0, 2, 4, 8, 16, 20}) {
            DdsShape shape;
            shape.format = format;
            shape.width = 12;
            shape.height = 6;
            shape.levels = 4;
            seeds.Add("dds_" + std::to_string(uint32_t(format)) + "_" + std::to_string(request), request,
                      tools::d3dx::DdsFile(shape));
        }
    }
    DdsShape cube;
    cube.format = D3DFMT_DXT1;
    cube.width = cube.height = 8;
    cube.levels = 2;
    cube.cube = true;
    for (uint8_t request : {1, 3, 5, 17})
        seeds.Add("cube_" + std::to_string(request), request, tools::d3dx::DdsFile(cube));
    DdsShape pitched;
    pitched.format = D3DFMT_L8;
    pitched.width = 5;
    pitched.height = 3;
    pitched.pitch = 8;
    seeds.Add("pitched", 0, tools::d3dx::DdsFile(pitched));
    DdsShape odd;
    odd.format = D3DFMT_L8;
    odd.width = 6;
    odd.height = 6;
    odd.levels = 3;
    seeds.Add("odd_rows", 0, tools::d3dx::DdsFile(odd));
    tools::d3dx::TgaShape tga;
    tga.width = 3;
    tga.height = 2;
    tga.values = tools::d3dx::Pattern(24);
    seeds.Add("tga", 0, tools::d3dx::TgaFile(tga));
    // Seeds from the demo data set: its textures.
    Tools::Demo::AddDemoSeeds(seeds, 0, &Tools::Demo::AddStartupFiles, ".dds", FUZZ_MAX_LEN - 1);
    Tools::Demo::AddDemoSeeds(seeds, 0, &Tools::Demo::AddInterfaceFiles, ".dds", FUZZ_MAX_LEN - 1);
    Tools::Demo::AddDemoSeeds(seeds, 0, &Tools::Demo::AddMediaFiles, ".dds", FUZZ_MAX_LEN - 1);
    // The world map's tiles and the map's pictures exceed the length: parts of them.
    Tools::Demo::AddDemoSeeds(seeds, 0, &Tools::Demo::AddStrategicMapSeedFiles, ".dds", FUZZ_MAX_LEN - 1);
}

void FuzzWriteDictionary(CFuzzDictionary& dictionary)
{
    dictionary.Comment("The signature and the header fields our DDS reader reads.");
    dictionary.Add(std::string("DDS "));
    dictionary.AddUInt32(124);
    dictionary.AddUInt32(kDdsdPitch);
    dictionary.AddUInt32(kDdsdMipMapCount);
    for (uint32_t code = 0; code < kDspFormatNone; ++code)
        dictionary.AddUInt32(uint32_t(DspPixelFormatTable[code].d3dFormat));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > 65536)
        return 0;
    CDspTexturesDX9& manager = Manager();
    const uint8_t request = data[0];
    const uint32_t kind = (request & 1) ? kDspTextureCube : kDspTexture2D;
    const int32_t skip = (request & 2) ? 1 : 0;
    // 0x09: dynamic in the default pool; 26: write-only in the default
    // pool, as the presentation loads its textures, filled through a copy
    // in system memory.
    const uint32_t pool = (request & 8) ? 0x09u : (request & 16) ? 26u : 0u;
    const uint32_t flags = ((request & 4) ? kDspTexFullMipChain : 0) | pool;
    CBaseMemoryStreamIn stream(data + 1, uint32_t(size - 1), false, false);
    int32_t id = -1;
    if (!manager.LoadTextureFromMemory(stream, uint32_t(size - 1), flags, id, skip, kind, kDspFormatNone)) {
        FuzzCheck(id == -1 && manager.GetCount() == 0);
        return 0;
    }
    const SDspTextureSlot* slot = manager.Slot(id);
    FuzzCheck(slot != nullptr && slot->Resource() != nullptr);
    SDspTextureLock lock;
    if (manager.Lock(id, lock, true)) {
        // Touch the last byte of the last row: the lock must cover it.
        const uint32_t bits = DspGetFormatBits(lock.format);
        const bool block = lock.format >= 4 && lock.format <= 8;
        const uint32_t rows = block ? (uint32_t(lock.height) + 3) / 4 : uint32_t(lock.height);
        const uint32_t rowBytes = block ? (lock.width + 3) / 4 * bits * 2 : lock.width * bits / 8;
        if (rows > 0 && rowBytes > 0) {
            volatile uint8_t last = static_cast<const uint8_t*>(lock.bits)[size_t(rows - 1) * uint32_t(lock.pitch) +
                                                                          rowBytes - 1];
            (void)last;
        }
        manager.Unlock(id);
    }
    manager.Release(id);
    FuzzCheck(manager.GetCount() == 0);
    return 0;
}
