// Stencil shadows drawn through a scene list with a shadow volume renderer
// and workers on the OpenGL back end: a ground, a box caster and the skinned
// arm bent by its clip, under the sun alone and with a point light beside
// them. The first frame only hands the casters over; the second draws their
// volumes, equal to the reference renderer repeating every draw, and darkens
// the ground pixels whose ray towards the caster's light meets the box.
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
#include "tests/scene/ScnBoxModel.h"
#include "tools/ToolMeshDescriptorWriter.h"
#include "tools/ToolSkinnedArm.h"

namespace {

namespace d3d = platform::d3d9;
using gltest::CapturedImage;

using scntest::Box;
using scntest::Colour;
using scntest::RayMeetsBox;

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
        for (const SDspLight& light : lights_) {
            list.AddPointLight(light);
        }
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

    // The ground, the box and the bent arm drawn without shadows, then
    // twice through a list with a renderer and 2 workers under the frame's
    // lights: the first frame like the one without, the second like the
    // reference, its plain ground darkened where the ray towards the box's
    // light meets the box and nowhere else (ground the arm may shade left
    // out), and under its forearm where asked.
    void ExpectShadows(const std::string& name, uint32_t leastUnderForearm);

    // The light a caster's job takes: the workers' sun (the environment's
    // direction pointing down twice as steeply), bent towards each point
    // light near the caster as the workers bend it; the lights here have
    // the full cone. Points the way the light travels.
    CMatVector3 JobDirection(const CMatBox& box) const
    {
        const CMatVector3 sun = Normalised(CMatVector3(kSunDirection.x, -2.0f, kSunDirection.z));
        const CMatVector3 m((box.minimum.x + box.maximum.x) / 2, (box.minimum.y + box.maximum.y) / 2,
                            (box.minimum.z + box.maximum.z) / 2);
        float weight = 0.0f, intensity = 0.0f;
        CMatVector3 sum(0, 0, 0);
        for (const SDspLight& light : lights_) {
            const CMatVector3 d(m.x - light.position.x, m.y - light.position.y, m.z - light.position.z);
            const float f = std::clamp(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) / light.range, 0.0f, 1.0f);
            const float g = std::min(3.0f * (1.0f - f), 1.0f);
            if (g > 1e-5f) {
                weight += g;
                intensity += g;
                sum.Set(sum.x + light.position.x * g, sum.y + light.position.y * g, sum.z + light.position.z * g);
            }
        }
        if (weight <= 0.0f)
            return sun;
        intensity = std::clamp(intensity, 0.0f, 1.0f);
        const float i = intensity > 0.7f ? 1.0f : std::sin(intensity / 0.7f * MatPi - MatPi / 2) * 0.5f + 0.5f;
        const CMatVector3 e(sum.x / weight, sum.y / weight, sum.z / weight);
        const CMatVector3 g = Normalised(CMatVector3(m.x - e.x, m.y - e.y, m.z - e.z));
        CMatVector3 bent(sun.x + (g.x - sun.x) * 0.6f * i, sun.y + (g.y - sun.y) * 0.6f * i,
                         sun.z + (g.z - sun.z) * 0.6f * i);
        bent.y = std::min(bent.y, sun.y);
        return Normalised(bent);
    }

    static CMatVector3 Normalised(const CMatVector3& v)
    {
        const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        return CMatVector3(v.x / length, v.y / length, v.z / length);
    }

    std::vector<SDspLight> lights_;
};

void ScnStencilShadowFrameTest::ExpectShadows(const std::string& name, uint32_t leastUnderForearm)
{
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
    gltest::ExpectLikeReference(second, reference, name);

    // The projection's w is the view depth plus one (its m33 is 1), so
    // pixels look out from a point one unit behind the camera.
    const CMatVector3& forward = view.camera.camera.row2;
    const CMatVector3 eye(view.camera.camera.row3.x - forward.x, view.camera.camera.row3.y - forward.y,
                          view.camera.camera.row3.z - forward.z);
    const CMatVector3 boxLo(kBoxAt.x - 1, kBoxAt.y, kBoxAt.z - 1), boxHi(kBoxAt.x + 1, kBoxAt.y + 3, kBoxAt.z + 1);
    // The bent arm's node box, a little grown.
    const CMatBox& armBox = armNode.worldBounds;
    const CMatVector3 armLo(armBox.minimum.x - 0.15f, armBox.minimum.y - 0.15f, armBox.minimum.z - 0.15f);
    const CMatVector3 armHi(armBox.maximum.x + 0.15f, armBox.maximum.y + 0.15f, armBox.maximum.z + 0.15f);
    // Towards each caster's light from the ground.
    const CMatVector3 boxTravel = JobDirection(boxNode.worldBounds), armTravel = JobDirection(armNode.worldBounds);
    const CMatVector3 toBoxLight(-boxTravel.x, -boxTravel.y, -boxTravel.z);
    const CMatVector3 toArmLight(-armTravel.x, -armTravel.y, -armTravel.z);
    // 0 lit, 1 shadowed by the box, 2 maybe the arm's shadow, -1 not plain
    // ground.
    auto classify = [&](float x, float y) {
        CMatVector3 d;
        view.camera.GetPickRayDirection(d, x, y);
        if (d.y >= -1e-4f || RayMeetsBox(eye, d, boxLo, boxHi) || RayMeetsBox(eye, d, armLo, armHi)) {
            return -1;
        }
        const float t = -eye.y / d.y;
        const CMatVector3 p(eye.x + d.x * t, 0.001f, eye.z + d.z * t);
        if (p.x < -11.5f || p.x > 11.5f || p.z < -1.5f || p.z > 29.5f) {
            return -1;
        }
        if (RayMeetsBox(p, toBoxLight, boxLo, boxHi)) {
            return RayMeetsBox(p, toArmLight, armLo, armHi) ? -1 : 1;
        }
        return RayMeetsBox(p, toArmLight, armLo, armHi) ? 2 : 0;
    };
    gltest::ExpectShadowWhereTheRayMeetsTheCaster(
        unshadowed, second, [&](float x, float y) { return classify(x, y) == 2 ? -1 : classify(x, y); }, 100u, 2000u);
    // The forearm bent by its clip: the ground whose ray towards the arm's
    // light meets its middle (clear of the elbow's blend, the upper arm and
    // the box) lies in its shadow, which a volume of the unbent arm misses.
    // Under the sun alone the raised forearm's shadow hides in the upper
    // arm's.
    const float bendAngle = 70.0f * MatPi / 180.0f;
    const CMatVector3 elbow(kArmAt.x + tool::SArm::kUpperLength, kArmAt.y, kArmAt.z);
    const CMatVector3 along(std::cos(bendAngle), std::sin(bendAngle), 0.0f), across(-along.y, along.x, 0.0f);
    const auto meetsForearm = [&](const CMatVector3& p, const CMatVector3& d, float grow) {
        const CMatVector3 r(p.x - elbow.x, p.y - elbow.y, p.z - elbow.z);
        const float h = tool::SArm::kHalfHeight + grow, w = tool::SArm::kHalfDepth + grow;
        return RayMeetsBox(CMatVector3(r.Dot(along), r.Dot(across), r.z),
                           CMatVector3(d.Dot(along), d.Dot(across), d.z), CMatVector3(0.2f - grow, -h, -w),
                           CMatVector3(tool::SArm::kForeLength - 0.05f + grow, h, w));
    };
    const CMatVector3 upperLo(kArmAt.x - 0.2f, kArmAt.y - 0.4f, kArmAt.z - 0.3f);
    const CMatVector3 upperHi(elbow.x + 0.3f, elbow.y + 0.4f, elbow.z + 0.3f);
    uint32_t underForearm = 0, forearmShadowed = 0;
    for (uint32_t y = 0; y < second.height; ++y) {
        for (uint32_t x = 0; x < second.width; ++x) {
            CMatVector3 d;
            view.camera.GetPickRayDirection(d, float(x) + 0.5f, float(y) + 0.5f);
            if (classify(float(x) + 0.5f, float(y) + 0.5f) != 2 || meetsForearm(eye, d, 0.2f))
                continue;
            const float t = -eye.y / d.y;
            const CMatVector3 p(eye.x + d.x * t, 0.001f, eye.z + d.z * t);
            if (!meetsForearm(p, toArmLight, -0.02f) || RayMeetsBox(p, toArmLight, upperLo, upperHi))
                continue;
            ++underForearm;
            int darker = 0;
            for (int c = 0; c < 3; ++c)
                darker += int(unshadowed.Pixel(x, y)[c]) - int(second.Pixel(x, y)[c]);
            forearmShadowed += darker > 30 ? 1 : 0;
        }
    }
    EXPECT_GE(underForearm, leastUnderForearm);
    EXPECT_GE(forearmShadowed * 10, underForearm * 9) << forearmShadowed << " of " << underForearm;
}

PICTURE_CHECK_LIGHT_F(ScnStencilShadowFrameTest, TheSecondFrameDrawsTheFirstFramesCastersShadowsLikeTheReference)
{
    GL_REQUIRE_CONTEXT(MakeDisplay());
    ExpectShadows("stencil_shadows_sun", 0);
}

// A strong point light behind the box and left of the arm bends each
// caster's sun towards the direction from the light to the caster: the
// box's shadow falls towards the camera instead of to the left.
PICTURE_CHECK_LIGHT_F(ScnStencilShadowFrameTest, APointLightBendsEachCastersShadowTowardsItsOwnDirection)
{
    GL_REQUIRE_CONTEXT(MakeDisplay());
    SDspLight light;
    light.Set(CMatColor(0.5f, 0.45f, 0.4f), SDspLight::TypePoint, CMatVector3(-1.0f, 4.0f, 11.0f), 20.0f, 1.0f, 0);
    lights_ = {light};
    const CMatVector3 sun = Normalised(CMatVector3(kSunDirection.x, -2.0f, kSunDirection.z));
    ExpectShadows("stencil_shadows_point_light", 8);
    // Bent well away from the sun (the box's direction is checked through
    // its shadow above).
    const CMatBox box(CMatVector3(kBoxAt.x - 1, kBoxAt.y, kBoxAt.z - 1),
                      CMatVector3(kBoxAt.x + 1, kBoxAt.y + 3, kBoxAt.z + 1));
    const CMatVector3 bent = JobDirection(box);
    EXPECT_LT(bent.x * sun.x + bent.y * sun.y + bent.z * sun.z, 0.95f);
}

}  // namespace
