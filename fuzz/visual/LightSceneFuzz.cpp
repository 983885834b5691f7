// The "Light Scene" section over a memory stream, read on the headless
// display with two light-map workers for each input. The first byte chooses
// the byte order (bit 0) and the current set (bits 1 to 3); the rest is the
// section. Every light map of the current set is requested and collected,
// and the set must be loaded within a bounded wait; every kept instance
// builds its spot light.
// fuzz max_len: 16384
// fuzz slow: every input that reads a light-map block starts two worker threads and stops them again (up to 100 ms)
#include "base/BaseMemoryStream.h"
#include "display/DspLight.h"
#include "display/DspTexture.h"
#include "fuzz/FuzzSupport.h"
#include "platform/win32/Win32Time.h"
#include "scene/ScnRenderEnvironment.h"
#include "tools/ToolWindowedDisplay.h"
#include "tools/visual/ToolLightScene.h"
#include "visual/LightMaps.h"
#include "visual/LightScene.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>

// libpgf 7.21 keeps blocks that CPGFImage::Open and SetHeader take with
// new[] past the image's destruction; they are not the wrapper's.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:CPGFImage::Open\nleak:CPGFImage::SetHeader\n";
}

namespace {

void MakeDisplay()
{
    static const bool made = [] {
        ToolMakeWindowedDisplay();
        if (DspTextures())
            DspTextures()->quietOutOfVideoMemory = true;
        Visual::CLightMaps::SetProcessorCountSource([] { return 2; });
        return true;
    }();
    (void)made;
}

Tools::SLightSceneRecord Scene()
{
    Tools::SLightSceneRecord scene;
    Tools::SLightEnvironmentRecord environment;
    environment.textureNames[0] = "sky";
    environment.slot = 0;
    scene.environments.push_back(environment);
    environment.slot = 1;
    environment.flags = 3;
    scene.environments.push_back(environment);
    Tools::SLightParameterRecord parameter;
    parameter.name = "flicker";
    parameter.kind = 4;
    parameter.setMask = 3;
    scene.parameters.push_back(parameter);
    parameter.name = "spot";
    parameter.kind = 1;
    parameter.coneFlag = 0;
    parameter.setMask = 2;
    scene.parameters.push_back(parameter);
    Tools::SLightInstanceRecord instance;
    instance.name = "a";
    instance.falloff = -0.5f;
    scene.instances.push_back(instance);
    instance.name = "b";
    instance.parameter = 1;
    scene.instances.push_back(instance);
    for (uint8_t version : {4, 3}) {
        Tools::SLightMapBlockRecord block;
        block.version = version;
        Tools::SLightMapRecord entry;
        entry.id = version;
        entry.flag = 1;
        entry.image = Tools::LightMapRecordImage(8, 4, version);
        block.entries.push_back(entry);
        entry.id = 0xFFFFFFF0u;
        entry.image = Tools::LightMapRecordImage(4, 4, 9);
        block.entries.push_back(entry);
        scene.blocks.push_back(block);
    }
    return scene;
}

}  // namespace

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    const Tools::SLightSceneRecord scene = Scene();
    seeds.Add("set0", 0, Tools::LightSceneBytes(scene, false));
    seeds.Add("set1_swapped", 3, Tools::LightSceneBytes(scene, true));
    Tools::SLightSceneRecord old = scene;
    old.blocks[0].version = 2;
    old.blocks[0].entries[0].extra = {1, 2, 3};
    seeds.Add("version2", 0, Tools::LightSceneBytes(old, false));
    seeds.Add("empty", 0, Tools::LightSceneBytes(Tools::SLightSceneRecord(), false));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MakeDisplay();
    if (size < 1 || size > FUZZ_MAX_LEN)
        return 0;
    const bool swap = (data[0] & 1) != 0;
    const int32_t set = (data[0] >> 1) & 7;
    CBaseMemoryStreamIn in(data + 1, uint32_t(size - 1), false, swap);
    Visual::CLightScene scene(in, set);
    for (const auto& [name, instance] : scene.Instances()) {
        SDspSpotLight light;
        instance->BuildSpotLight(light, 1.5f);
        FuzzCheck(light.flags == uint32_t(instance->id));
    }
    Visual::CLightMaps& maps = scene.LightMaps(uint32_t(set));
    CScnRenderEnvironment environment;
    const CMatVector3 centre(0.0f, 0.0f, 0.0f);
    const float everywhere = INFINITY;
    maps.RequestVisible(centre, everywhere);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool loaded = maps.AreRequestedLoaded();
    while (!loaded && std::chrono::steady_clock::now() < until) {
        Sleep(1);
        maps.CollectResults(centre, everywhere, environment);
        loaded = maps.AreRequestedLoaded();
    }
    FuzzCheck(loaded);
    for (const auto& [id, entry] : maps.Entries()) {
        FuzzCheck(entry.requested);
        FuzzCheck(entry.texture != nullptr || entry.failed);
        if (entry.texture)
            FuzzCheck(environment.GetTexture(uint32_t(id)) == entry.texture.get());
    }
    return 0;
}
