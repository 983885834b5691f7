// Stencil shadows drawn through a scene list with a shadow volume renderer
// and workers on the OpenGL back end: a ground, a box caster and the skinned
// arm bent by its clip, under the sun. The first frame only hands the
// casters over; the second draws their volumes, equal to the reference
// renderer repeating every draw, and darkens the ground pixels whose ray to
// the sun meets the box.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "display/DspContext.h"
#include "display/DspLight.h"
#include "display/DspView.h"
#include "materials/DspStdMaterials.h"
#include "platform/d3d9/core/D3D9Test.h"
#include "scene/ScnList.h"
#include "scene/ScnMeshNode.h"
#include "scene/ScnResource.h"
#include "scene/ScnShadowVolumeRenderer.h"
#include "tests/platform/d3d9/gl/GLTestDevice.h"
#include "tests/platform/d3d9/gl/scene/GLLitSceneFixture.h"
#include "tests/scene/ScnArmBend.h"
#include "tools/ToolMeshDescriptorWriter.h"
#include "tools/ToolSkinnedArm.h"

namespace {

namespace d3d = platform::d3d9;
using gltest::CapturedImage;

tool::SMaterialRecord Colour(float r, float g, float b)
{
    tool::SMaterialRecord record;
    record.code = kDspMonoColorMaterialCode;
    record.colors = {{kDspIdDiffuse, r, g, b}};
    return record;
}

// A box drawn in one colour; with `shadow` it carries its shadow mesh.
std::vector<uint8_t> Box(const std::array<float, 3>& lo, const std::array<float, 3>& hi,
                         const tool::SMaterialRecord& material, bool shadow)
{
    const tool::SShadowGeometry box = tool::BoxGeometry(lo, hi);
    tool::SMeshFile file = shadow ? tool::ShadowMeshFile(box) : tool::SMeshFile{};
    tool::SMeshFile::SubMesh sub;
    sub.mesh = tool::ShadowMeshRecord(box);
    sub.material = material;
    file.subMeshes = {sub};
    const float bounds[6] = {lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]};
    std::copy(std::begin(bounds), std::end(bounds), file.bounds);
    std::copy(std::begin(bounds), std::end(bounds), file.subMeshes[0].mesh.bounds);
    tool::SMeshDescriptor descriptor;
    descriptor.meshFiles = {{0, file}};
    return tool::MeshDescriptorBytes(descriptor);
}

// Whether the ray from p along d meets the box.
bool RayMeetsBox(const CMatVector3& p, const CMatVector3& d, const CMatVector3& lo, const CMatVector3& hi)
{
    float near = 0.0f, far = 1e9f;
    const float o[3] = {p.x, p.y, p.z}, v[3] = {d.x, d.y, d.z};
    const float a[3] = {lo.x, lo.y, lo.z}, b[3] = {hi.x, hi.y, hi.z};
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(v[i]) < 1e-9f) {
            if (o[i] < a[i] || o[i] > b[i])
                return false;
            continue;
        }
        float t0 = (a[i] - o[i]) / v[i], t1 = (b[i] - o[i]) / v[i];
        if (t0 > t1)
            std::swap(t0, t1);
        near = std::max(near, t0);
        far = std::min(far, t1);
        if (near > far)
            return false;
    }
    return true;
}

const CMatVector3 kBoxAt(-1.0f, 0.0f, 6.0f);
const CMatVector3 kArmAt(2.0f, 1.2f, 5.0f);
// The environment's sun; the workers' light points down twice as steeply.
const CMatVector3 kSunDirection(-0.7f, -0.1f, -0.7f);

class ScnStencilShadowFrameTest : public gltest::LitSceneFixture {
protected:
    CDspContext Environment() const
    {
        CDspContext context;
        context.SetAmbientColor(CMatColor(0.3f, 0.3f, 0.3f), 0);
        SDspDirectionalLight sun;
        sun.SetDirectionColor(kSunDirection, CMatColor(0.6f, 0.6f, 0.55f));
        context.SetDirectionalLight(sun);
        return context;
    }

    // One frame of the nodes through `list`; with `mirror` every draw is
    // repeated in its reference.
    CapturedImage Frame(CScnList& list, const std::vector<CScnNode*>& nodes, gltest::DrawMirror* mirror = nullptr)
    {
        CDspView& view = *frame_.view;
        CapturedImage image;
        EXPECT_TRUE(frame_.display->BeginFrame());
        EXPECT_TRUE(view.Begin(1, true, true));
        view.Clear(3, gltest::CLitScene::kBackground);
        if (mirror) {
            d3d::test::SetDrawHook(frame_.Device(), [this, mirror] { mirror->Repeat(frame_.Device()); });
        }
        list.Begin(view, 0.0f, 0.0f);
        const CDspContext environment = Environment();
        list.SetEnvironment(environment);
        for (CScnNode* node : nodes) {
            list.AddNode(*node, nullptr);
        }
        list.Prepare();
        for (uint32_t mode = 1; mode <= 4; ++mode) {
            view.SetRenderMode(mode, true);
            list.RenderPass(view);
        }
        d3d::test::SetDrawHook(frame_.Device(), nullptr);
        EXPECT_TRUE(frame_.Capture(image));
        const std::vector<std::string> errors = d3d::test::ValidationErrors(frame_.Device());
        EXPECT_TRUE(errors.empty()) << errors.front();
        view.End(nullptr, true);
        EXPECT_TRUE(frame_.display->EndFrame());
        return image;
    }
};

TEST_F(ScnStencilShadowFrameTest, TheSecondFrameDrawsTheFirstFramesCastersShadowsLikeTheReference)
{
    GL_REQUIRE_CONTEXT(MakeDisplay());
    CDspView& view = *frame_.view;
    view.SetNearFar(0.5f, 80.0f);
    // Above the ground looking down its length, tilted down by 0.35 rad.
    const float pitch = 0.35f;
    const CMatMatrix33 rotation(CMatVector3(1, 0, 0), CMatVector3(0, std::cos(pitch), std::sin(pitch)),
                                CMatVector3(0, -std::sin(pitch), std::cos(pitch)));
    view.SetPerspective(CMatMatrix43(rotation, CMatVector3(0, 5, -4)), 1.2f);

    CScnResource ground("ground.crf", 0, Box({-12, -0.2f, -2}, {12, 0, 30}, Colour(0.7f, 0.7f, 0.6f), false));
    CScnResource box("box.crf", 0, Box({-1, 0, -1}, {1, 3, 1}, Colour(0.8f, 0.5f, 0.2f), true));
    CScnResource arm("arm.crf", 0, tool::MeshDescriptorBytes(tool::ArmDescriptor(Colour(0.2f, 0.6f, 0.9f))));
    ASSERT_NE(ground.GetMeshFile(), nullptr);
    ASSERT_NE(box.GetMeshFile(), nullptr);
    ASSERT_NE(arm.GetMeshFile(), nullptr);
    CScnStaticMeshNode groundNode(ground, CMatMatrix43());
    CScnStaticMeshNode boxNode(box, CMatMatrix43(CMatMatrix33(), kBoxAt));
    CScnAnimatedMeshNode armNode(arm, CMatMatrix43(CMatMatrix33(), kArmAt));
    const scntest::SBend bend(70.0f);
    bend.Apply(armNode.Pose());
    for (CScnNode* caster : {static_cast<CScnNode*>(&boxNode), static_cast<CScnNode*>(&armNode)}) {
        caster->flags |= kScnNodeShadowCaster;
        caster->shadowExtent = 8.0f;
    }
    const std::vector<CScnNode*> nodes = {&groundNode, &boxNode, &armNode};

    // Without a renderer: the picture without shadows.
    CScnList plain(64, nullptr, nullptr, 0);
    const CapturedImage unshadowed = Frame(plain, nodes);

    CScnShadowVolumeRenderer renderer;
    const int32_t processors[2] = {0, 1};
    CScnList list(64, &renderer, processors, 2);
    const CapturedImage first = Frame(list, nodes);
    EXPECT_TRUE(first.bytes == unshadowed.bytes) << "no volumes before the casters were handed over";

    d3d::test::ReferenceRenderer reference(kWidth, kHeight);
    reference.SetSampleOffset((1.0f - d3d::kGLHalfPixelShare) / 2.0f);
    reference.Clear(gltest::CLitScene::kBackground, 1.0f);
    reference.ClearStencil(CScnShadowVolumeRenderer::kStencilBase);
    gltest::DrawMirror mirror(reference);
    const CapturedImage second = Frame(list, nodes, &mirror);
    EXPECT_EQ(list.ShadowVolumes().size(), 2u) << "the box's and the arm's";
    // The volumes' triangles add edges across the ground where only their
    // counts change: a fifth of the frame, not an eighth.
    gltest::ExpectLikeReference(second, reference, "stencil_shadows_sun", 1.0 / 5);

    // The workers' light: the environment's direction pointing down twice
    // as steeply; towards it from the ground.
    CMatVector3 toSun(-kSunDirection.x, 2.0f, -kSunDirection.z);
    const CMatVector3 eye = view.camera.camera.row3;
    const CMatVector3 boxLo(kBoxAt.x - 1, kBoxAt.y, kBoxAt.z - 1), boxHi(kBoxAt.x + 1, kBoxAt.y + 3, kBoxAt.z + 1);
    // The bent arm, generously boxed: its own shadow is left to the
    // reference comparison.
    const CMatVector3 armLo(kArmAt.x - 1.0f, kArmAt.y - 1.0f, kArmAt.z - 1.0f);
    const CMatVector3 armHi(kArmAt.x + 3.0f, kArmAt.y + 3.0f, kArmAt.z + 1.0f);
    // 0 lit, 1 shadowed by the box, -1 not plain ground or the arm's.
    auto classify = [&](float x, float y) {
        CMatVector3 d;
        view.camera.GetPickRayDirection(d, x, y);
        if (d.y >= -1e-4f || RayMeetsBox(eye, d, boxLo, boxHi) || RayMeetsBox(eye, d, armLo, armHi)) {
            return -1;
        }
        const float t = -eye.y / d.y;
        const CMatVector3 p(eye.x + d.x * t, 0.001f, eye.z + d.z * t);
        if (p.x < -11.5f || p.x > 11.5f || p.z < -1.5f || p.z > 29.5f || RayMeetsBox(p, toSun, armLo, armHi)) {
            return -1;
        }
        return RayMeetsBox(p, toSun, boxLo, boxHi) ? 1 : 0;
    };
    gltest::ExpectShadowWhereTheRayMeetsTheCaster(unshadowed, second, classify, 100u, 2000u);
}

}  // namespace
