// The dynamic-decal template file (".deg") over a memory stream, read twice
// into one library on the headless display. The first byte chooses the byte
// order (bit 0); the rest is the file. A read either adds every template of
// the file with its index and textures, or nothing.
// fuzz max_len: 4096
#include "base/BaseMemoryStream.h"
#include "display/DspEngine.h"
#include "display/dx9/DspMainDX9.h"
#include "fuzz/FuzzSupport.h"
#include "tools/demodata/DemoDataContent.h"
#include "tools/demodata/DemoDataSeeds.h"
#include "terrain/TerrainDynamicDecal.h"
#include "tools/terrain/ToolDynamicDecalTemplates.h"

#include <cstdint>

namespace {

void MakeDisplay()
{
    static const bool made = [] {
        auto* display = new CDspMainDX9(nullptr, nullptr, false);
        DspEngine().display = display;
        SDspDeviceSettings settings;
        settings.fullScreen = false;
        display->CreateDevice(settings);
        return true;
    }();
    (void)made;
}

}  // namespace

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    Tools::SDynamicDecalTemplateRecord scorch;
    scorch.name = "scorch";
    scorch.colourTexture = "scorch_c";
    scorch.normalTexture = "scorch_n";
    scorch.sprite[2] = 64;
    scorch.sprite[3] = 32;
    scorch.normalFlag = 1;
    Tools::SDynamicDecalTemplateRecord light = scorch;
    light.pass = 1;
    light.name = "shade";
    light.normalFlag = 0;
    seeds.Add("two", 0, Tools::DynamicDecalTemplateBytes({scorch, light}, false));
    seeds.Add("two_swapped", 1, Tools::DynamicDecalTemplateBytes({light, scorch}, true));
    seeds.Add("empty", 0, Tools::DynamicDecalTemplateBytes({}, false));
    // Seeds from the demo data set: its dynamic-decal templates.
    for (const Tools::Demo::SDemoFile& file :
         Tools::Demo::DemoSeedFiles(&Tools::Demo::AddStartupFiles, ".deg", FUZZ_MAX_LEN - 1))
        seeds.Add(Tools::Demo::DemoSeedName(file.path), 0, file.bytes);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MakeDisplay();
    if (size < 1 || size > FUZZ_MAX_LEN)
        return 0;
    const bool swap = (data[0] & 1) != 0;
    PatchGround::CDynamicDecalTemplates library;
    for (int round = 0; round < 2; ++round) {
        const uint32_t before = library.GetCount();
        CBaseMemoryStreamIn in(data + 1, uint32_t(size - 1), false, swap);
        const bool ok = library.Read(in);
        FuzzCheck(ok || library.GetCount() == before);
        for (uint32_t i = 0; i < library.GetCount(); ++i) {
            const PatchGround::SDynamicDecalTemplate* t = library.GetTemplate(i);
            FuzzCheck(t->index == i && t->colourTexture != nullptr && t->normalTexture != nullptr);
            FuzzCheck(library.FindByName(t->name) != nullptr && library.FindByName(t->name)->index <= i);
        }
    }
    return 0;
}
