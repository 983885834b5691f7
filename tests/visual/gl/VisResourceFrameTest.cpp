// Template instances in one frame on the OpenGL back end: a ground, a crate
// with its shadow template's instance whose volumes were built once against
// the sun, the skinned arm posed by an animation instance, a second crate
// with an override single-colour material and an effect instance's
// emitter, drawn through a scene list with a shadow volume renderer and
// repeated draw by draw in the reference renderer. The frame with the
// shadow instance is darker than the frame without it exactly on the ground
// pixels whose ray to the sun meets the crate.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "display/DspContext.h"
#include "display/DspLight.h"
#include "display/DspView.h"
#include "effects/EftManager.h"
#include "materials/DspStdMaterials.h"
#include "platform/d3d9/core/D3D9Test.h"
#include "scene/ScnList.h"
#include "scene/ScnMeshNode.h"
#include "scene/ScnShadowVolumeMesh.h"
#include "scene/ScnShadowVolumeRenderer.h"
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
#include "visual/VisInstances.h"
#include "visual/VisTemplateInstance.h"
#include "visual/VisTemplates.h"

namespace {

namespace d3d = platform::d3d9;
using gltest::CapturedImage;

using scntest::Box;
using scntest::Colour;
using scntest::RayMeetsBox;

using vistest::Record;

constexpr uint32_t kGround = 1, kCrate = 2, kShadow = 3, kArm = 4, kPainted = 5, kEffect = 6, kClips = 7;
const CMatVector3 kCrateAt(-1.0f, 0.0f, 6.0f);
const CMatVector3 kPaintedAt(3.0f, 0.0f, 9.0f);
const CMatVector3 kArmAt(1.5f, 1.0f, 4.0f);
const CMatVector3 kEmitterAt(-4.0f, 1.0f, 12.0f);
// Far off behind the crate and to its right: its shadow falls towards the
// camera, to the left.
const CMatVector3 kSun(2000.0f, 2000.0f, 3000.0f);

class VisResourceFrameTest : public vistest::AssetFolderFixture {
protected:
    void TearDown() override
    {
        instances.clear();
        shadow.reset();
        animation.reset();
        AssetFolderFixture::TearDown();
    }

    void Build()
    {
        TestWriteDiskFile(folder + "ground.crf", Box({-12, -0.2f, -2}, {12, 0, 30}, Colour(0.7f, 0.7f, 0.6f), false));
        TestWriteDiskFile(folder + "crate.crf", Box({-1, 0, -1}, {1, 2, 1}, Colour(0.8f, 0.5f, 0.2f), true));
        TestWriteDiskFile(folder + "arm.crf", tool::MeshDescriptorBytes(tool::ArmDescriptor(Colour(0.2f, 0.6f, 0.9f))));
        TestWriteDiskFile(folder + "bend.caf", tool::ArmBendClipBytes(70.0f));
        vistest::WriteSparksEffect(folder);

        Tools::STemplateFile file;
        file.blocks = {{Visual::kTemplateResource,
                        {Record(kGround, "ground.crf"), Record(kCrate, "crate.crf"), Record(kArm, "arm.crf"),
                         Record(kPainted, "crate.crf")}},
                       {Visual::kTemplateAnimation, {Record(kClips, "bend.caf")}},
                       {Visual::kTemplateEffect, {Record(kEffect, "sparks.eff")}},
                       {Visual::kTemplateShadow, {Record(kShadow, "crate.crf")}}};
        ASSERT_NO_FATAL_FAILURE(ReadTemplates(file));
        auto resource = [&](uint32_t id, const CMatVector3& at) {
            instances.push_back(std::make_unique<Visual::CResource>(*templates->FindResourceTemplate(id), 0));
            return std::make_pair(static_cast<Visual::CResource*>(instances.back().get()), at);
        };
        std::vector<std::pair<Visual::CResource*, CMatVector3>> placed = {
            resource(kGround, {0, 0, 0}), resource(kCrate, kCrateAt), resource(kArm, kArmAt),
            resource(kPainted, kPaintedAt)};
        shadow = std::make_unique<Visual::CResource>(*templates->FindResourceTemplate(kShadow), 0);
        instances.push_back(std::make_unique<Visual::CEffect>(*templates->FindEffectTemplate(kEffect), 0));
        auto* effectInstance = static_cast<Visual::CEffect*>(instances.back().get());
        animation = std::make_unique<Visual::CAnimation>(*templates->FindAnimationTemplate(kClips));
        ASSERT_NO_FATAL_FAILURE(LoadRequested());
        for (auto& [instance, at] : placed) {
            instance->ActivatePart("default");
            instance->SetPosition(CMatMatrix43(CMatMatrix33(), at));
        }
        shadow->ActivatePart("default");
        shadow->SetPosition(CMatMatrix43(CMatMatrix33(), kCrateAt));
        SDspLight sun;
        sun.position = kSun;
        // Long enough to pass below the ground, short enough to stay in front
        // of the eye, where the reference needs no clipping.
        shadow->BuildShadowVolumes(true, 0, sun, 8.0f, 0.02f);
        ASSERT_NE(shadow->GetShadowVolumes()[0], nullptr);
        paint = std::make_unique<CDspMonoColorMaterial>(SDspRgb{0.9f, 0.1f, 0.7f}, 1.0f);
        placed[3].first->SetOverrideMaterial(paint.get());
        effectInstance->ActivatePart("default");
        effectInstance->SetPosition(CMatMatrix43(CMatMatrix33(), kEmitterAt));
        effectInstance->RestartEffects(true);
        effectInstance->Update(0.0f);
        effectInstance->Update(0.5f);
        ASSERT_TRUE(animation->PlayState("default", false, 0.0f, false));
        animation->Update(0.5f);
        placed[2].first->ApplyPose(animation->GetPlayback().GetRoot());
    }

    // With `mirror`, every draw of the frame is repeated in its reference.
    CapturedImage Frame(bool withShadow, gltest::DrawMirror* mirror = nullptr)
    {
        CDspView& view = *frame_.view;
        EXPECT_TRUE(frame_.display->BeginFrame());
        EXPECT_TRUE(view.Begin(1, true, true));
        view.Clear(3, gltest::CLitScene::kBackground);
        if (mirror) {
            d3d::test::SetDrawHook(frame_.Device(), [this, mirror] { mirror->Repeat(frame_.Device()); });
        }
        CScnShadowVolumeRenderer renderer;
        CScnList list(64, &renderer, nullptr, 0);
        list.Begin(view, 0.0f, 0.0f);
        CDspContext environment;
        environment.SetAmbientColor(CMatColor(0.3f, 0.3f, 0.3f), 0);
        list.SetEnvironment(environment);
        for (auto& instance : instances) {
            instance->AddToSceneList(list, false);
        }
        if (withShadow) {
            shadow->AddToSceneList(list, false);
            EXPECT_EQ(list.ShadowVolumes().size(), 1u);
        }
        return EndListFrame(list);
    }

    std::vector<std::unique_ptr<Visual::CTemplateInstance>> instances;
    std::unique_ptr<Visual::CResource> shadow;
    std::unique_ptr<Visual::CAnimation> animation;
    std::unique_ptr<CDspMonoColorMaterial> paint;
};

PICTURE_CHECK_LIGHT_F(VisResourceFrameTest, TheCratesVolumeBuiltOnceShadowsTheGroundAwayFromTheSun)
{
    GL_REQUIRE_CONTEXT(MakeDisplay());
    CDspView& view = *frame_.view;
    view.SetNearFar(0.5f, 80.0f);
    // Above the ground looking down its length, tilted down by 0.35 rad.
    const float pitch = 0.35f;
    const CMatMatrix33 rotation(CMatVector3(1, 0, 0), CMatVector3(0, std::cos(pitch), std::sin(pitch)),
                                CMatVector3(0, -std::sin(pitch), std::cos(pitch)));
    view.SetPerspective(CMatMatrix43(rotation, CMatVector3(0, 5, -4)), 1.2f);
    Build();
    if (HasFatalFailure()) {
        return;
    }
    const CapturedImage without = Frame(false);
    // The frame with the shadow, every draw of it (the volumes' stencil
    // counts and the darkening quad among them) repeated in the reference.
    d3d::test::ReferenceRenderer reference(kWidth, kHeight);
    reference.SetSampleOffset((1.0f - d3d::kGLHalfPixelShare) / 2.0f);
    reference.Clear(gltest::CLitScene::kBackground, 1.0f);
    reference.ClearStencil(CScnShadowVolumeRenderer::kStencilBase);
    gltest::DrawMirror mirror(reference);
    const CapturedImage with = Frame(true, &mirror);
    ASSERT_EQ(without.width, kWidth);
    ASSERT_EQ(with.bytesPerPixel, without.bytesPerPixel);
    gltest::ExpectLikeReference(with, reference, "resource_instances_shadow");

    const CMatVector3 eye = view.camera.camera.row3;
    auto box = [](const CMatVector3& at, const CMatVector3& lo, const CMatVector3& hi) {
        return std::make_pair(CMatVector3(at.x + lo.x, at.y + lo.y, at.z + lo.z),
                              CMatVector3(at.x + hi.x, at.y + hi.y, at.z + hi.z));
    };
    const auto crate = box(kCrateAt, {-1, 0, -1}, {1, 2, 1});
    // Everything standing on the ground, generously boxed.
    const std::vector<std::pair<CMatVector3, CMatVector3>> standing = {
        crate, box(kPaintedAt, {-1.1f, -0.1f, -1.1f}, {1.1f, 2.1f, 1.1f}),
        box(kArmAt, {-0.5f, -0.5f, -0.5f}, {2.5f, 2.5f, 0.5f}), box(kEmitterAt, {-1.5f, -1.5f, -1.5f}, {1.5f, 1.5f, 1.5f})};
    // 0 lit, 1 shadowed, -1 not plain ground or on a shadow's edge.
    auto classify = [&](float x, float y) {
        CMatVector3 d;
        view.camera.GetPickRayDirection(d, x, y);
        if (d.y >= -1e-4f) {
            return -1;
        }
        for (const auto& b : standing) {
            if (RayMeetsBox(eye, d, b.first, b.second)) {
                return -1;
            }
        }
        const float t = -eye.y / d.y;
        const CMatVector3 p(eye.x + d.x * t, 0.001f, eye.z + d.z * t);
        if (p.x < -11.5f || p.x > 11.5f || p.z < -1.5f || p.z > 29.5f) {
            return -1;
        }
        const CMatVector3 toSun(kSun.x - p.x, kSun.y - p.y, kSun.z - p.z);
        return RayMeetsBox(p, toSun, crate.first, crate.second) ? 1 : 0;
    };
    gltest::ExpectShadowWhereTheRayMeetsTheCaster(without, with, classify, 200u, 2000u);
}

}  // namespace
