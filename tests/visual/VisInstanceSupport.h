// Template instances over real templates: a display with a device and the
// effect manager, a headless physics service, a template manager that
// counts what the instances tell it and an asset folder holding a crate of
// two sub-meshes with its shadow data, a plain model without any, the
// skinned arm and an emitter effect.
#pragma once

#include "tests/effects/EftTestSupport.h"
#include "tests/scene/ScnBoxModel.h"
#include "tests/visual/VisTestSupport.h"

#include "materials/DspStdMaterials.h"
#include "tools/ToolAnimationFiles.h"
#include "tools/ToolMeshDescriptorWriter.h"
#include "tools/ToolSkinnedArm.h"
#include "tools/visual/ToolTemplateFiles.h"
#include "visual/VisInstances.h"
#include "visual/VisTemplateInstance.h"

namespace vistest {

class CCountingTemplateManager : public Visual::CTemplateManager {
public:
    CCountingTemplateManager() : Visual::CTemplateManager(false) {}
    void OnTemplateUsed(Visual::CTemplate* used) override
    {
        ++usedCalls;
        Visual::CTemplateManager::OnTemplateUsed(used);
    }
    void OnTemplateUnused(Visual::CTemplate* unused) override
    {
        ++unusedCalls;
        Visual::CTemplateManager::OnTemplateUnused(unused);
    }
    int usedCalls = 0;
    int unusedCalls = 0;
};

// A closed box drawn as `subMeshes` sub-meshes, with its shadow mesh, edges
// and faces.
inline std::vector<uint8_t> BoxModel(const std::array<float, 3>& lo, const std::array<float, 3>& hi,
                                     uint32_t subMeshes, bool shadow)
{
    const tool::SShadowGeometry box = tool::BoxGeometry(lo, hi);
    tool::SMeshFile file = shadow ? tool::ShadowMeshFile(box) : tool::SMeshFile{};
    for (uint32_t i = 0; i < subMeshes; ++i) {
        tool::SMeshFile::SubMesh sub;
        sub.mesh = tool::ShadowMeshRecord(box);
        sub.material = scntest::Colour(0.8f, 0.5f - 0.2f * float(i), 0.2f);
        file.subMeshes.push_back(sub);
    }
    const float bounds[6] = {lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]};
    std::copy(std::begin(bounds), std::end(bounds), file.bounds);
    tool::SMeshDescriptor descriptor;
    descriptor.meshFiles = {{0, file}};
    return tool::MeshDescriptorBytes(descriptor);
}

// Template identifiers of the fixture's file.
constexpr uint32_t kCrate = 1;      // "default" and "damaged" (moved up 5), one crate each
constexpr uint32_t kArm = 2;        // "default": the arm
constexpr uint32_t kMixed = 3;      // "default": crate, plain model, arm
constexpr uint32_t kPairs = 4;      // "default" and "damaged": two crates each
constexpr uint32_t kUneven = 5;     // "default": two crates; "damaged": one
constexpr uint32_t kShadow = 6;     // shadow template of the crate
constexpr uint32_t kLongCrate = 7;  // "default": a 4 x 2 x 6 crate standing on its origin
constexpr uint32_t kEffect = 10;    // "burst" and "smoke": the emitter
constexpr uint32_t kDefaultEffect = 11;  // "default": the emitter
constexpr uint32_t kBody = 20;      // a box body
constexpr uint32_t kNoBody = 21;    // no shapes
constexpr uint32_t kClips = 30;     // "walk": a clip of 2 s
constexpr uint32_t kIdleClips = 31;     // "idle": the arm bent; "default": "walk"
constexpr uint32_t kDefaultClips = 32;  // "default": "walk"

class InstanceTest : public efttest::EffectTest {
protected:
    void SetUp() override
    {
        efttest::EffectTest::SetUp();
        physics = PskTestMakeMain();
        ASSERT_TRUE(physics->IsStarted());
        ASSERT_TRUE(CPskMain::SetInstance(physics.get()));
        templates = std::make_unique<CCountingTemplateManager>();
        assets = std::make_unique<Visual::CAssetManager>(folder + "/");
        WriteAssets();
        const std::vector<uint8_t> bytes = Tools::WriteTemplateFile(File());
        CBaseMemoryStreamIn stream(bytes.data(), uint32_t(bytes.size()), false, false);
        ASSERT_TRUE(templates->ReadTemplateFile(stream, progress));
    }
    void TearDown() override
    {
        templates.reset();
        assets.reset();
        physics.reset();
        efttest::EffectTest::TearDown();
    }

    void WriteAssets()
    {
        TestWriteDiskFile(folder + "/crate.crf", BoxModel({-1, 0, -1}, {1, 2, 1}, 2, true));
        TestWriteDiskFile(folder + "/long.crf", BoxModel({-2, 0, -3}, {2, 2, 3}, 1, true));
        TestWriteDiskFile(folder + "/bend.caf", tool::ArmBendClipBytes(90.0f));
        TestWriteDiskFile(folder + "/plain.crf", BoxModel({-0.5f, 0, -0.5f}, {0.5f, 1, 0.5f}, 1, false));
        TestWriteDiskFile(folder + "/arm.crf", tool::MeshDescriptorBytes(tool::ArmDescriptor(scntest::Colour(0.2f, 0.6f, 0.9f))));
        SToolEffectFile effect;
        effect.entries = {efttest::EmitterEntry("Sparks", efttest::Emitter(8, 1, efttest::kLocalSpace))};
        WriteEffect("sparks.eff", effect);
        CToolClipWriter clip;
        const uint32_t track = clip.AddTrack("root", 0);
        clip.AddKey(track, 0.0f, {0, 0, 0, 0}, {0, 0, 0, 0});
        clip.SetDuration(2.0f);
        TestWriteDiskFile(folder + "/walk.caf", clip.Build());
    }

    static Tools::STemplateFile File()
    {
        using Tools::STemplateBlock;
        using Tools::STemplateRecord;
        STemplateRecord crate = Record(kCrate, "crate", {{"default", 0, {"crate.crf"}}, {"damaged", 0, {"crate.crf"}}});
        Tools::STemplateTransformRecord moved;
        moved.state = "damaged";
        moved.translation[1] = 5.0f;
        crate.transforms = {moved};
        STemplateRecord arm = Record(kArm, "arm", {{"default", 0, {"arm.crf"}}});
        STemplateRecord mixed = Record(kMixed, "mixed", {{"default", 0, {"crate.crf", "plain.crf", "arm.crf"}}});
        STemplateRecord pairs =
            Record(kPairs, "pairs", {{"default", 0, {"crate.crf", "crate.crf"}}, {"damaged", 0, {"crate.crf", "crate.crf"}}});
        STemplateRecord uneven =
            Record(kUneven, "uneven", {{"default", 0, {"crate.crf", "crate.crf"}}, {"damaged", 0, {"crate.crf"}}});
        STemplateRecord shadow = Record(kShadow, "crate shadow", {{"default", 0, {"crate.crf"}}});
        STemplateRecord effect = Record(kEffect, "sparks", {{"burst", 0, {"sparks.eff"}}, {"smoke", 0, {"sparks.eff"}}});
        STemplateRecord defaultEffect = Record(kDefaultEffect, "sparks too", {{"default", 0, {"sparks.eff"}}});
        STemplateRecord body = Record(kBody, "body", {});
        body.layoutKind = 1;
        body.shapes = {Tools::STemplateShapeRecord{}};
        STemplateRecord noBody = Record(kNoBody, "nobody", {});
        noBody.layoutKind = 1;
        STemplateRecord clips = Record(kClips, "walker", {{"walk", 0, {"walk.caf"}}});
        STemplateRecord idleClips = Record(kIdleClips, "idler", {{"idle", 0, {"bend.caf"}}, {"default", 0, {"walk.caf"}}});
        STemplateRecord defaultClips = Record(kDefaultClips, "walker too", {{"default", 0, {"walk.caf"}}});
        STemplateRecord longCrate = Record(kLongCrate, "long crate", {{"default", 0, {"long.crf"}}});
        return Tools::STemplateFile{
            1,
            {STemplateBlock{Visual::kTemplateResource, {crate, arm, mixed, pairs, uneven, longCrate}},
             STemplateBlock{Visual::kTemplateAnimation, {clips, idleClips, defaultClips}}, STemplateBlock{Visual::kTemplateEffect, {effect, defaultEffect}},
             STemplateBlock{Visual::kTemplatePhysic, {body, noBody}},
             STemplateBlock{Visual::kTemplateShadow, {shadow}}}};
    }

    // The requests of the instances made so far, loaded.
    void Load()
    {
        templates->UpdateRequests(*assets);
        assets->LoadRequested(progress);
        templates->UpdateRequests(*assets);
    }
    Visual::CResourceTemplate& Resource(uint32_t id) { return *templates->FindResourceTemplate(id); }
    // A resource instance of the template, loaded and activated on "default".
    std::unique_ptr<Visual::CResource> Activated(uint32_t id)
    {
        auto instance = std::make_unique<Visual::CResource>(Resource(id), 0);
        Load();
        EXPECT_TRUE(Resource(id).IsLoaded());
        instance->ActivatePart("default");
        return instance;
    }

    PskTestMainPtr physics;
    std::unique_ptr<CCountingTemplateManager> templates;
    std::unique_ptr<Visual::CAssetManager> assets;
    CRecordingProgress progress;
};

}  // namespace vistest
