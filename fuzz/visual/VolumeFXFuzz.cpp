// The "VolumeFX" section over a memory stream on the headless display. The
// first byte chooses the byte order (bit 0) and the level variant (bits 1
// to 6); the rest is the section. Every instance kept has its template and
// is in the id map; the scene is then drawn through a scene list in every
// render mode, which builds the camera-facing slices of shape 3.
// fuzz max_len: 4096
// fuzz slow: a template record of some 30 bytes builds buffers for up to 16,384 slices (about 1.2 MB, zeroed by the device), and every drawn material creates its own shader variants
#include "base/BaseMemoryStream.h"
#include "display/DspView.h"
#include "fuzz/FuzzSupport.h"
#include "scene/ScnList.h"
#include "tools/ToolWindowedDisplay.h"
#include "tools/visual/ToolVolumeFX.h"
#include "visual/VolumeFX.h"

#include <cmath>
#include <cstdint>
#include <memory>

namespace {

CDspView* View()
{
    static CDspView* view = [] {
        ToolMakeWindowedDisplay();
        CDspView* made = DspEngine().display ? DspEngine().display->CreateView(0, 1) : nullptr;
        if (made) {
            made->SetNearFar(0.5f, 5000.0f);
            made->SetPerspective(CMatMatrix43(), 1.5f);
        }
        return made;
    }();
    return view;
}

Tools::SVolumeFXSceneRecord Scene()
{
    using namespace Visual::VolumeFX;
    Tools::SVolumeFXSceneRecord scene;
    Tools::SVolumeFXTemplateRecord colour;
    colour.name = "colour";
    colour.shape = 0;
    colour.sliceCount = 6;
    colour.vectors = {{0.5f, 0.6f, 0.7f}};
    colour.floats = {0.2f};
    scene.templates.push_back(colour);
    Tools::SVolumeFXTemplateRecord textured;
    textured.name = "mist";
    textured.materialType = kTexture2DMaterial;
    textured.shape = 3;
    textured.sliceCount = 16;
    textured.variantMask = 0x2;
    textured.vectors = {{1, 1, 1}, {20, 0, 20}, {0, 20, 0}, {20, 0, 20}, {0, 20, 0}, {0.05f, 0.05f, 0}};
    textured.floats = {0.1f, 0.75f, 1.0f, 0.5f, 1.0f, 0.01f, 0.01f};
    textured.integers = {1, 2};
    textured.strings = {"", ""};
    scene.templates.push_back(textured);
    Tools::SVolumeFXTemplateRecord fog;
    fog.name = "fog";
    fog.materialType = kFogMaterial;
    fog.shape = 1;
    fog.sliceCount = 1;
    fog.vectors = {{0.4f, 0.4f, 0.5f}};
    fog.floats = {5.0f, 2.0f};
    scene.templates.push_back(fog);
    Tools::SVolumeFXInstanceRecord instance;
    instance.templateName = "colour";
    instance.id = 1;
    instance.translation[2] = 20.0f;
    instance.size[0] = 4.0f;
    scene.instances.push_back(instance);
    instance.templateName = "mist";
    instance.id = 2;
    instance.rotation[0] = 0.0f;
    instance.rotation[2] = 1.0f;
    instance.rotation[6] = -1.0f;
    instance.rotation[8] = 0.0f;
    scene.instances.push_back(instance);
    instance.templateName = "fog";
    instance.id = 2;
    scene.instances.push_back(instance);
    instance.templateName = "none";
    instance.id = 3;
    scene.instances.push_back(instance);
    return scene;
}

}  // namespace

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    seeds.Add("scene", 0, Tools::VolumeFXBytes(Scene(), false));
    seeds.Add("scene_variant1_swapped", 3, Tools::VolumeFXBytes(Scene(), true));
    seeds.Add("demo", 0, Tools::VolumeFXBytes(Tools::DemoVolumeFX(), false));
    Tools::SVolumeFXSceneRecord wide = Scene();
    wide.templates[1].vectors.resize(15, {0.5f, 0.5f, 0.5f});
    wide.templates[1].floats.resize(12, 0.25f);
    wide.templates[1].strings.resize(6, "extra");
    seeds.Add("counts_beyond_tables", 0, Tools::VolumeFXBytes(wide, false));
    seeds.Add("empty", 0, Tools::VolumeFXBytes(Tools::SVolumeFXSceneRecord(), false));
}

void FuzzWriteDictionary(CFuzzDictionary& dictionary)
{
    dictionary.Comment("material type codes");
    Visual::VolumeFX::CDefaultMaterialFactory factory;
    for (uint16_t code : factory.GetTypeCodes())
        dictionary.AddUInt16(code);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Visual::VolumeFX;
    CDspView* view = View();
    if (size < 1 || size > FUZZ_MAX_LEN)
        return 0;
    const bool swap = (data[0] & 1) != 0;
    const uint32_t variant = (data[0] >> 1) & 63;
    CBaseMemoryStreamIn in(data + 1, uint32_t(size - 1), false, swap);
    CDefaultMaterialFactory factory;
    CScene scene(factory);
    scene.Load(in, variant);
    for (const TRef<CInstance>& instance : scene.Instances()) {
        FuzzCheck(instance->GetTemplate().Get() != nullptr);
        FuzzCheck(scene.InstancesById().count(instance->id) == 1);
        float distance = -1.0f;
        FuzzCheck(instance->GetViewDistance(CMatVector3(1, 2, 3), 1.0f, distance));
        FuzzCheck(!(distance < 0.0f));
    }
    for (const auto& [name, volume] : scene.Templates()) {
        FuzzCheck(volume->Name() == name);
        FuzzCheck(volume->SliceCount() <= (volume->Shape() == 3 ? CTemplate::kMaxCameraSlices : CTemplate::kMaxSlices));
        FuzzCheck((volume->Vertices() != nullptr) == (volume->SliceCount() != 0));
    }
    if (!view)
        return 0;
    CScnList list(64, nullptr, nullptr, 0);
    list.Begin(*view, 1.0f, 0.02f);
    scene.AddRenderItems(0, list);
    list.Prepare();
    for (uint32_t mode = 1; mode <= 8; ++mode) {
        view->renderMode = mode;
        list.RenderPass(*view);
    }
    return 0;
}
