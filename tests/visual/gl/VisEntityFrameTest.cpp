// A level's static entities in frames on the OpenGL back end: a ground, 30
// indexed crates in a 6 x 5 grid (every other one also in the water
// reflection), the skinned arm playing its idle clip, an emitter and a long
// gate activated by id and swung a quarter turn by a queued action, all
// through a static entity scene. The main view's list and the reflection's
// list, filled by the scene's submission, are each repeated draw by draw in
// the reference renderer.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "display/DspContext.h"
#include "display/DspView.h"
#include "effects/EftManager.h"
#include "materials/DspStdMaterials.h"
#include "platform/d3d9/core/D3D9Test.h"
#include "scene/ScnList.h"
#include "scene/ScnMeshNode.h"
#include "tests/platform/d3d9/gl/GLTestDevice.h"
#include "tests/platform/d3d9/gl/scene/GLLitSceneFixture.h"
#include "tests/scene/ScnBoxModel.h"
#include "tests/support/DiskFiles.h"
#include "tests/visual/gl/VisFrameFixture.h"
#include "tools/ToolAnimationFiles.h"
#include "tools/ToolMeshDescriptorWriter.h"
#include "tools/ToolSkinnedArm.h"
#include "tools/visual/ToolTemplateFiles.h"
#include "visual/VisAssetCache.h"
#include "visual/VisEntity.h"
#include "visual/VisInstances.h"
#include "visual/VisStaticEntityScene.h"
#include "visual/VisTemplates.h"
#include "visual/VisViewContext.h"

namespace {

namespace d3d = platform::d3d9;
using gltest::CapturedImage;
using Visual::CStaticEntity;

constexpr uint32_t kNone = Visual::kNoTemplateId;

using scntest::Box;
using scntest::Colour;

using vistest::Record;

constexpr uint32_t kGround = 1, kCrate = 2, kArm = 3, kGate = 4, kClips = 5, kEffect = 6, kField = 7;
constexpr uint32_t kGateId = 100, kGroundId = 101, kArmId = 102, kEmitterId = 103, kFieldId = 104;
// Crates 16 apart, so that the index parts them into leaves.
constexpr float kSpacing = 16.0f;
// Far to the left of the main view, on a ground of its own.
const CMatVector3 kGateAt(-170.0f, 0.0f, 60.0f);
// The camera in the grid, just past the middle of the index's box (once
// the gate swung), looking along +z: the first three rows are behind it.
const CMatVector3 kEye(0.0f, 6.0f, 55.5f);

class VisEntityFrameTest : public vistest::AssetFolderFixture {
protected:
    void TearDown() override
    {
        scene.reset();
        for (CStaticEntity* entity : entities)
            entity->Release();
        entities.clear();
        AssetFolderFixture::TearDown();
    }

    CStaticEntity* Place(uint32_t resource, uint32_t animation, uint32_t effect, const CMatVector3& at, uint32_t id,
                         uint16_t flags, uint8_t options)
    {
        const Visual::CEntityTemplateSet set(*templates, resource, animation, effect, kNone, kNone);
        auto* entity = new CStaticEntity(set, CMatMatrix43(CMatMatrix33(), at), id, 0, true);
        entity->SetStateFlags(flags, true);
        entity->SetDisplayOptions(options);
        entities.push_back(entity);
        scene->Add(entity);
        return entity;
    }

    void Build()
    {
        // Each ground lies wholly in front of the camera that sees it: the
        // reference renderer does not clip.
        TestWriteDiskFile(folder + "ground.crf", Box({-60, -0.2f, 57}, {60, 0, 140}, Colour(0.7f, 0.7f, 0.6f)));
        TestWriteDiskFile(folder + "field.crf", Box({-260, -0.2f, 75}, {-105, 0, 128}, Colour(0.5f, 0.7f, 0.4f)));
        TestWriteDiskFile(folder + "crate.crf", Box({-1, 0, -1}, {1, 2, 1}, Colour(0.8f, 0.5f, 0.2f)));
        TestWriteDiskFile(folder + "gate.crf", Box({0, 0, -0.3f}, {40, 3, 0.3f}, Colour(0.3f, 0.5f, 0.8f)));
        TestWriteDiskFile(folder + "arm.crf", tool::MeshDescriptorBytes(tool::ArmDescriptor(Colour(0.2f, 0.6f, 0.9f))));
        TestWriteDiskFile(folder + "bend.caf", tool::ArmBendClipBytes(70.0f));
        vistest::WriteSparksEffect(folder);

        Tools::STemplateFile file;
        file.blocks = {{Visual::kTemplateResource,
                        {Record(kGround, "ground.crf"), Record(kField, "field.crf"), Record(kCrate, "crate.crf"),
                         Record(kArm, "arm.crf"), Record(kGate, "gate.crf")}},
                       {Visual::kTemplateAnimation, {Record(kClips, "bend.caf", "idle")}},
                       {Visual::kTemplateEffect, {Record(kEffect, "sparks.eff")}}};
        ASSERT_NO_FATAL_FAILURE(ReadTemplates(file));
        scene = std::make_unique<Visual::CStaticEntityScene>();

        Place(kGround, kNone, kNone, CMatVector3(0, 0, 0), kGroundId, 0, Visual::kEntityInReflection);
        Place(kField, kNone, kNone, CMatVector3(0, 0, 0), kFieldId, 0, 0);
        for (uint32_t i = 0; i < 30; ++i) {
            const CMatVector3 at(kSpacing * (float(i % 6) - 2.5f), 0.0f, 10.0f + kSpacing * float(i / 6));
            CStaticEntity* crate = Place(kCrate, kNone, kNone, at, i + 1, Visual::kEntityIndexed,
                                         i % 2 == 0 ? Visual::kEntityInReflection : 0);
            crates.push_back(crate);
        }
        arm = Place(kArm, kClips, kNone, CMatVector3(3, 1, 68), kArmId, 0, Visual::kEntityWithViewContext);
        Place(kNone, kNone, kEffect, CMatVector3(-4, 1.5f, 72), kEmitterId, 0, 0);
        gate = Place(kGate, kNone, kNone, kGateAt, kGateId, Visual::kEntityIndexed, 0);

        ASSERT_NO_FATAL_FAILURE(LoadRequested());
    }

    void SetCamera(const CMatVector3& eye, const CMatVector3& target, float farDistance = 150.0f)
    {
        CDspView& view = *frame_.view;
        view.SetNearFar(0.5f, farDistance);
        CMatMatrix43 camera;
        MatMatrix43LookAt(target, camera, eye, CMatVector3(0, 1, 0));
        view.SetPerspective(camera, 1.2f);
        // The scene's frustum ends at the distance; the view draws farther.
        frustum = view.frustum;
        frustum.ScaleDepthColumn(farDistance);
    }
    void Step(float dt, bool allowRebuild = true)
    {
        const std::vector<const CMatFrustum*> frustums = {&frustum, &frustum};
        scene->Update(dt, ++stamp, frustums, allowRebuild);
    }

    // The slot's submission drawn, every draw repeated in the reference; the
    // nodes the list took.
    CapturedImage Frame(uint32_t slot, gltest::DrawMirror& mirror, std::set<const CScnNode*>& taken)
    {
        CDspView& view = *frame_.view;
        EXPECT_TRUE(frame_.display->BeginFrame());
        EXPECT_TRUE(view.Begin(1, true, true));
        view.Clear(3, gltest::CLitScene::kBackground);
        d3d::test::SetDrawHook(frame_.Device(), [this, &mirror] { mirror.Repeat(frame_.Device()); });
        CScnList list(256, nullptr, nullptr, 0);
        list.Begin(view, 0.0f, 0.0f);
        CDspContext environment;
        environment.SetAmbientColor(CMatColor(0.3f, 0.3f, 0.3f), 0);
        list.SetEnvironment(environment);
        const Visual::SViewContext context(environment, slot == 1);
        scene->SubmitRenderItems(slot, list, context);
        for (uint32_t i = 0; i < list.ItemCount(); ++i)
            taken.insert(list.Item(i).node);
        return EndListFrame(list);
    }
    // The frame of the slot equals its reference; the nodes it took.
    std::set<const CScnNode*> ExpectFrame(uint32_t slot, const std::string& name)
    {
        d3d::test::ReferenceRenderer reference(kWidth, kHeight);
        reference.SetSampleOffset((1.0f - d3d::kGLHalfPixelShare) / 2.0f);
        reference.Clear(gltest::CLitScene::kBackground, 1.0f);
        gltest::DrawMirror mirror(reference);
        std::set<const CScnNode*> taken;
        const CapturedImage image = Frame(slot, mirror, taken);
        gltest::ExpectLikeReference(image, reference, name);
        return taken;
    }
    static const CScnNode* Node(const CStaticEntity* entity) { return entity->GetResource()->GetAllNodes()[0]; }

    std::unique_ptr<Visual::CStaticEntityScene> scene;
    std::vector<CStaticEntity*> entities;
    std::vector<CStaticEntity*> crates;
    CStaticEntity* arm = nullptr;
    CStaticEntity* gate = nullptr;
    CMatFrustum frustum;
    uint32_t stamp = 0;
};

PICTURE_CHECK_VERTEX_F(VisEntityFrameTest, TheSceneSubmitsWhatEachViewSeesAndTheSwungGateWhereItWent)
{
    GL_REQUIRE_CONTEXT(MakeDisplay());
    Build();
    if (HasFatalFailure())
        return;
    SetCamera(kEye, CMatVector3(0, 0, 77));
    Step(0.0f);
    ASSERT_EQ(scene->GetIndexed().size(), 31u);
    scene->ActivateByIds({kGateId});
    ASSERT_TRUE(scene->GetActive().count(gate));
    // A quarter turn that takes the gate's length from +x to +z.
    Visual::SEntityPose turn;
    turn.rotation.y = 3.14159265f / 2;
    CMatMatrix33 rotation;
    MatMatrix33FromEulerAngles(rotation, turn.rotation);
    if (rotation.row0.z < 0.0f)
        turn.rotation.y = -turn.rotation.y;
    const CMatBox before = gate->GetWorldBox();
    gate->QueueAction(new Visual::CEntityActionRotMove(turn, 1.0f));
    for (int i = 0; i < 6; ++i)
        Step(0.25f);
    EXPECT_FALSE(gate->HasStateFlags(Visual::kEntityActionsQueued));
    EXPECT_FALSE(scene->GetRebuildFlag());

    // The gate lies along z now, on one side of its hinge.
    const CMatBox& swung = gate->GetWorldBox();
    EXPECT_NEAR(swung.maximum.x - swung.minimum.x, 0.6f, 1e-3f);
    EXPECT_NEAR(swung.maximum.z - swung.minimum.z, 40.0f, 1e-3f);
    EXPECT_NEAR(swung.maximum.z, kGateAt.z + 40.0f, 1e-3f);

    // Crates behind the camera are not submitted; those before it are.
    for (CStaticEntity* crate : crates) {
        const bool behind = crate->GetTransform().row3.z + 1.0f < kEye.z - 4.0f;
        const bool submitted = std::count(scene->GetSubmitted(0).begin(), scene->GetSubmitted(0).end(), crate) != 0;
        if (behind) {
            EXPECT_FALSE(submitted) << crate->GetOwnerId();
        }
        if (crate->GetTransform().row3.z > kEye.z + 15.0f) {
            EXPECT_TRUE(submitted) << crate->GetOwnerId();
        }
    }
    const std::set<const CScnNode*> main = ExpectFrame(0, "static_entities_main");
    EXPECT_TRUE(main.count(Node(arm)));
    EXPECT_FALSE(main.count(Node(gate)));
    const std::set<const CScnNode*> reflected = ExpectFrame(1, "static_entities_reflection");
    // The reflection shows the ground and the crates with the option only.
    std::set<const CScnNode*> allowed = {Node(entities[0])};
    for (size_t i = 0; i < crates.size(); i += 2)
        allowed.insert(Node(crates[i]));
    for (const CScnNode* node : reflected)
        EXPECT_TRUE(allowed.count(node));
    size_t seenWith = 0, seenWithout = 0;
    for (size_t i = 0; i < crates.size(); ++i) {
        if (main.count(Node(crates[i])) == 0)
            continue;
        (i % 2 == 0 ? seenWith : seenWithout) += 1;
        EXPECT_EQ(reflected.count(Node(crates[i])) != 0, i % 2 == 0) << i;
    }
    EXPECT_GT(seenWith, 0u);
    EXPECT_GT(seenWithout, 0u);

    // Looking only at the side it swung to, the gate is found and drawn turned.
    SetCamera(CMatVector3(kGateAt.x, 25.0f, 140.0f), CMatVector3(kGateAt.x, 0.0f, 95.0f), 70.0f);
    ASSERT_FALSE(frustum.IntersectsBox(before)) << "where the gate stood is out of view";
    Step(0.0f);
    ASSERT_TRUE(std::count(scene->GetSubmitted(0).begin(), scene->GetSubmitted(0).end(), gate));
    const std::set<const CScnNode*> side = ExpectFrame(0, "static_entities_swung_gate");
    EXPECT_TRUE(side.count(Node(gate)));
    EXPECT_NEAR(std::fabs(Node(gate)->transform.row0.z), 1.0f, 1e-4f) << "its length along z";
}

}  // namespace
