// The "Water Scene" section over a memory stream on the headless display,
// with waters 1 and 2 in the list. The first byte chooses the byte order
// (bit 0) and the level variant (bits 1 to 6); the rest is the section.
// Every instance kept has its node, grid and material; the scene is then
// updated from a view, asked about a box and a sphere (a hit is submerged
// 0 to 1), its visible instances' levels averaged, and drawn through a
// scene list in the water passes.
// fuzz max_len: 4096
#include "base/BaseMemoryStream.h"
#include "display/DspContext.h"
#include "display/DspView.h"
#include "fuzz/FuzzSupport.h"
#include "materials/MtlWater.h"
#include "scene/DspMeshGrid.h"
#include "scene/ScnList.h"
#include "scene/ScnWaterMeshNode.h"
#include "tests/support/DiskFiles.h"
#include "tools/ToolWindowedDisplay.h"
#include "tools/visual/ToolWater.h"
#include "visual/VisViewContext.h"
#include "visual/VisWaterTemplates.h"
#include "visual/WaterScene.h"

#include <cmath>
#include <cstdint>
#include <memory>

namespace {

// The view is made on the first call and kept for later inputs. It is null when there is no
// display, so callers must test it before use.
CDspView* View()
{
    static CDspView* view = [] {
        ToolMakeWindowedDisplay();
        CDspView* made = DspEngine().display ? DspEngine().display->CreateView(0, 1) : nullptr;
        if (made) {
            // The camera stands at (0, 20, -80). UpdateFrustum follows the near, far and
            // perspective settings because scene.Update is later given this frustum.
            made->SetNearFar(0.5f, 5000.0f);
            made->SetPerspective(CMatMatrix43(CMatMatrix33::Identity, {0, 20, -80}), 1.5f);
            made->UpdateFrustum();
        }
        return made;
    }();
    return view;
}

// The template files are written to a temporary folder and read once; all inputs then share the
// same materials, so the pointer comparisons in the entry point stay meaningful between runs.
Visual::CWaterTemplates& Templates()
{
    static Visual::CWaterTemplates* templates = [] {
        const std::string folder = FuzzMakeTemporaryFolder("dunmarch-water-scene-fuzz-");
        const std::string demo = Tools::DemoWaterTemplateText();
        TestWriteDiskFile(folder + "lake.txt", std::vector<uint8_t>(demo.begin(), demo.end()));
        Tools::SWaterTemplateText flat;
        // The first two waves differ only in the sign of their first number, and the last two have
        // 0 there.
        flat.waves = {{1, 10, 0, 1}, {-1, 10, 0, 1}, {0, 10, 0, 1}, {0, 10, 0, 1}};
        const std::string text = Tools::WaterTemplateText(flat);
        TestWriteDiskFile(folder + "flat.txt", std::vector<uint8_t>(text.begin(), text.end()));
        auto* made = new Visual::CWaterTemplates(folder, 50.0f);
        made->ReadWaterListText(Tools::WaterListText({{1, "Lake", "lake.txt"}, {2, "Flat", "flat.txt"}}));
        return made;
    }();
    return *templates;
}

// Builds three instances that differ in water, rotation and record versions, so one seed reaches
// several branches of the loader. The version argument sets only the scene's own version.
Tools::SWaterSceneRecord Scene(uint8_t version)
{
    Tools::SWaterSceneRecord scene;
    scene.version = version;
    Tools::SWaterInstanceRecord a;
    a.instanceId = 1;
    a.waterId = 1;
    a.cellsX = 12;
    a.cellsZ = 6;
    a.cellSize = 8.0f;
    a.extra = 2;
    a.node.translation[0] = -40.0f;
    a.node.translation[2] = 60.0f;
    a.water.version = 4;
    scene.instances.push_back(a);
    Tools::SWaterInstanceRecord b = a;
    b.instanceId = 2;
    b.waterId = 7;  // not in the list
    b.node.version = 1;
    b.water.version = 1;
    scene.instances.push_back(b);
    // Copied from a, not b, so the node version lowered for b does not carry over.
    Tools::SWaterInstanceRecord c = a;
    c.instanceId = 3;
    c.waterId = 2;
    // Negates the second and third diagonal entries. On an identity rotation this is a half turn
    // about the x axis, not a mirroring.
    c.node.rotation[4] = -1.0f;
    c.node.rotation[8] = -1.0f;
    c.water.version = 5;
    scene.instances.push_back(c);
    // Only the DDS magic and four zero bytes, far short of a full header.
    scene.texture = {'D', 'D', 'S', ' ', 0, 0, 0, 0};
    return scene;
}

}  // namespace

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    for (uint8_t version = 1; version <= 3; ++version) {
        seeds.Add("version" + std::to_string(version), 0, Tools::WaterSceneBytes(Scene(version), false));
    }
    // First byte 5 is binary 101: bit 0 asks for swapped order, matching the true passed here, and
    // 5 >> 1 gives variant 2.
    seeds.Add("version3_variant2_swapped", 5, Tools::WaterSceneBytes(Scene(3), true));
    seeds.Add("demo", 0, Tools::WaterSceneBytes(Tools::DemoWaterScene(), false));
    seeds.Add("empty", 0, Tools::WaterSceneBytes(Tools::SWaterSceneRecord(), false));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CDspView* view = View();
    Visual::CWaterTemplates& templates = Templates();
    // Like the view and templates, the grids outlive the scene, which is built on a reference to
    // them.
    static CDspMeshGrids* grids = new CDspMeshGrids(65536, 8);
    if (size < 1 || size > FUZZ_MAX_LEN)
        return 0;
    const bool swap = (data[0] & 1) != 0;
    // Six bits give variants 0 to 63; the top bit of the byte is ignored.
    const uint32_t variant = (data[0] >> 1) & 63;
    CBaseMemoryStreamIn in(data + 1, uint32_t(size - 1), false, swap);
    Visual::CWaterScene scene(templates, *grids, in, variant);
    for (const auto& [id, instance] : scene.Instances()) {
        FuzzCheck(instance->instanceId == id);
        FuzzCheck(instance->node && instance->grid && instance->node->Material() != nullptr);
        // The material was just checked to be non-null, so equality also proves that a kept
        // instance's water id can be found in the list.
        FuzzCheck(templates.FindWater(instance->waterId) == instance->node->Material());
    }
    // Without a display the load checks above have still run; only the update, queries and drawing
    // are skipped.
    if (!view)
        return 0;
    scene.Update(0.02f, {view->frustum}, 1);
    const CMatBox box(CMatVector3(-3, -2, -3), CMatVector3(3, 2, 3));
    for (const auto& [id, instance] : scene.Instances()) {
        const CMatBox& bounds = instance->node->worldBounds;
        const CMatVector3 centre = bounds.GetCenter();
        Visual::SWaterHit hit;
        // The box is moved to the centre of the instance's own bounds, so the query is made where
        // a hit is plausible.
        if (scene.IntersectOrientedBox(box, CMatMatrix43(CMatMatrix33::Identity, centre), hit)) {
            // The negated comparisons reject only a value that compares outside 0 to 1; both ends
            // are allowed, and a NaN passes.
            FuzzCheck(!(hit.submerged < 0.0f) && !(hit.submerged > 1.0f));
        }
        // The result is not used; the call is there to run the search.
        scene.FindInSphere(CMatSphere(centre, 2.0f));
    }
    float mean, low, offset;
    // The returned count must match the visible list, also when that is empty. The three output
    // values are not checked.
    FuzzCheck(scene.GetAverageHeights(mean, low, offset) == scene.Visible().size());
    CScnList list(64, nullptr, nullptr, 0);
    // The list is begun, filled, prepared and only then drawn, and the same prepared list serves
    // both passes.
    list.Begin(*view, 1.0f, 0.02f);
    Visual::SViewContext contexts;
    scene.AddRenderItems(list, contexts);
    list.Prepare();
    for (int32_t pass : {3, 6}) {
        // The context and the view are given the same pass number before each draw.
        contexts.contexts[1].SetRenderPass(pass);
        view->renderMode = uint32_t(pass);
        list.RenderPass(*view);
    }
    return 0;
}
