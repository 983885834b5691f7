// Volume fog on the OpenGL back end against the reference renderer: the lit
// scene's ground and boxes (standard material), a single-colour volume
// sliced across x, two camera-facing 2D-texture volumes (one seen down its
// diagonal) and a fog box around a box mesh, through a scene list in the
// modes 1 to 4; and the single-colour volume seen from either side.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "base/BaseMemoryStream.h"
#include "display/DspContext.h"
#include "display/DspView.h"
#include "materials/DspMaterial.h"
#include "materials/DspMeshFile.h"
#include "materials/DspStaticMesh.h"
#include "platform/d3d9/core/D3D9Test.h"
#include "scene/ScnList.h"
#include "scene/ScnNode.h"
#include "tests/platform/d3d9/gl/GLTestDevice.h"
#include "tests/platform/d3d9/gl/scene/GLLitSceneFixture.h"
#include "tests/platform/d3d9/gl/scene/GLRepeatingNodes.h"
#include "tools/visual/ToolVolumeFX.h"
#include "visual/VolumeFX.h"

namespace {

namespace d3d = platform::d3d9;
using gltest::CapturedImage;
using namespace Visual::VolumeFX;

using gltest::CMeshNode;
using gltest::CRepeatingMaterial;

// A volume material that repeats the slices' draw before it ends.
class CRepeatingVolumeMaterial final : public CMaterial {
public:
    // The base is built first, so the properties are read from the parameter before it is moved
    // into the member of the same name. The hook is held by plain pointer and not owned: whatever
    // holds the function must outlive the material.
    CRepeatingVolumeMaterial(TRef<CMaterial> inner, std::function<void()>* repeat)
        : CMaterial(inner->properties), inner(std::move(inner)), repeat(repeat)
    {
    }
    void AddFogVolume(CScnList& list, CDspContext* context, const SInstanceFrame& frame) override
    {
        inner->AddFogVolume(list, context, frame);
    }
    bool Begin(CDspView& view, const CDspContext& context, const SInstanceFrame& frame, float thickness,
               uint32_t sliceCount, const CMatVector3& sliceScale) override
    {
        // The result goes back unchanged, so a material that refuses to begin still does so
        // through the wrapper, and its slices are skipped or drawn as they would be without it.
        return inner->Begin(view, context, frame, thickness, sliceCount, sliceScale);
    }
    void End() override
    {
        // The hook is looked up at each End, not copied when the material is made, so a function
        // set after the scene was loaded still runs. While it is empty, as in the test of the two
        // sides, the wrapper just forwards.
        if (*repeat)
            (*repeat)();
        inner->End();
    }
    void Describe(SMaterialDescription& out) const override { inner->Describe(out); }
    TRef<CMaterial> inner;
    std::function<void()>* repeat;
};

// Builds the materials through the default factory and puts each in a repeating wrapper, so the
// scene loader runs its normal path. The wrappers share one hook, the factory's own.
class CRepeatingFactory final : public CMaterialFactory {
public:
    TRef<CMaterial> CreateDefault(uint16_t typeCode) override
    {
        return TRef<CMaterial>(new CRepeatingVolumeMaterial(inner.CreateDefault(typeCode), &repeat));
    }
    TRef<CMaterial> Create(uint16_t typeCode, const CMaterialProperties& properties) override
    {
        return TRef<CMaterial>(new CRepeatingVolumeMaterial(inner.Create(typeCode, properties), &repeat));
    }
    const std::vector<uint16_t>& GetTypeCodes() const override { return inner.GetTypeCodes(); }
    CDefaultMaterialFactory inner;
    // Its address goes into each material made here, so the factory must stay where it is for as
    // long as those materials live. Assigning a function here changes what all of them do.
    std::function<void()> repeat;
};

// Rows that take the local diagonal (1, 1, 1) to the world's +z.
void DiagonalRotation(float out[9])
{
    // The two lengths satisfy r * r + z * z = 2/3 + 1/3 = 1, so each row is a unit vector.
    const float r = std::sqrt(2.0f / 3.0f), z = 1.0f / std::sqrt(3.0f);
    for (int i = 0; i < 3; ++i) {
        // A third of a turn per row gives about (0.816, 0, 0.577), (-0.408, 0.707, 0.577) and
        // (-0.408, -0.707, 0.577). Two rows have the dot product -1/3 + 1/3 = 0, and the three add
        // up to (0, 0, 1.732), the diagonal's length along +z.
        const float a = 2.0943951f * float(i);
        out[3 * i] = r * std::cos(a);
        out[3 * i + 1] = r * std::sin(a);
        out[3 * i + 2] = z;
    }
    // A rotation, not a mirror: row0 x row1 = row2.
    const CMatVector3 a(out[0], out[1], out[2]), b(out[3], out[4], out[5]);
    // For a rotation this triple product is +1, for a mirror -1. Swapping two rows turns the one
    // into the other and leaves the sum of the rows alone, so the diagonal still goes to +z
    // whichever way the angles run.
    if (a.Cross(b).Dot(CMatVector3(out[6], out[7], out[8])) < 0.0f) {
        for (int k = 0; k < 3; ++k)
            std::swap(out[k], out[3 + k]);
    }
}

// Builds three templates and four instances of them, tied together by template name: one colour
// volume, two of the mist and one fog box. The colour template has to stay first, because the test
// of the two sides takes templates[0].
Tools::SVolumeFXSceneRecord Volumes()
{
    Tools::SVolumeFXSceneRecord scene;
    Tools::SVolumeFXTemplateRecord colour;
    colour.name = "colour";
    colour.materialType = kColorMaterial;
    colour.shape = 0;
    colour.sliceCount = 5;
    colour.vectors = {{0.9f, 0.3f, 0.2f}};
    colour.floats = {2.5f};
    scene.templates.push_back(colour);
    Tools::SVolumeFXTemplateRecord mist;
    mist.name = "mist";
    mist.materialType = kTexture2DMaterial;
    mist.shape = 3;
    mist.sliceCount = 6;
    mist.vectors = {{0.8f, 0.9f, 1.0f}, {1, 0, 1}, {0, 1, 0}, {2, 0, 0}, {0, 0, 2}, {0.05f, 0.05f, 0},
                    {-0.05f, -0.05f, 0}};
    mist.floats = {4.0f, 0.5f, 1.2f};
    mist.strings = {"crate.dds", "crate.dds"};
    scene.templates.push_back(mist);
    Tools::SVolumeFXTemplateRecord fog;
    fog.name = "fog";
    fog.materialType = kFogMaterial;
    fog.shape = 1;
    fog.sliceCount = 1;
    fog.vectors = {{0.75f, 0.8f, 0.85f}};
    fog.floats = {0.2f, 0.6f};
    scene.templates.push_back(fog);

    Tools::SVolumeFXInstanceRecord instance;
    instance.templateName = "colour";
    instance.id = 1;
    instance.translation[0] = -3.6f;
    instance.translation[2] = 6.0f;
    instance.size[0] = instance.size[1] = instance.size[2] = 2.0f;
    scene.instances.push_back(instance);
    // A fresh record, so that nothing set for the instance before, such as its size, carries over.
    instance = Tools::SVolumeFXInstanceRecord();
    instance.templateName = "mist";
    instance.id = 2;
    instance.translation[0] = 1.6f;
    instance.translation[1] = 0.1f;
    instance.translation[2] = 7.0f;
    instance.size[0] = instance.size[1] = instance.size[2] = 1.6f;
    scene.instances.push_back(instance);
    // Here the record is reused on purpose: the template name and the size of 1.6 stay those of
    // the first mist, and only the id, the place and the rotation differ.
    instance.id = 3;
    instance.translation[0] = -1.2f;
    instance.translation[1] = 2.2f;
    instance.translation[2] = 8.0f;
    DiagonalRotation(instance.rotation);
    scene.instances.push_back(instance);
    instance = Tools::SVolumeFXInstanceRecord();
    instance.templateName = "fog";
    instance.id = 4;
    instance.translation[0] = -2.0f;
    instance.translation[1] = -0.1f;
    instance.translation[2] = 2.8f;
    instance.size[0] = 2.6f;
    instance.size[1] = 2.2f;
    instance.size[2] = 2.4f;
    scene.instances.push_back(instance);
    return scene;
}

// Adds a volume scene to the lit scene of the base fixture. The names are close: scene is the
// volumes' scene, scene_ the base's ground and boxes.
class VolumeFXFrameTest : public gltest::LitSceneFixture {
protected:
    void TearDown() override
    {
        // The volumes go first, while the display that the base fixture takes down is still there
        // for them.
        scene.reset();
        LitSceneFixture::TearDown();
    }
    // Sends the record through its byte form and the scene's own loader, so the tests cover
    // reading as well as drawing. Returns what the loader reports; the callers assert on it, since
    // they use the scene straight after.
    bool LoadVolumes(const Tools::SVolumeFXSceneRecord& record)
    {
        const std::vector<uint8_t> bytes = Tools::VolumeFXBytes(record);
        CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
        scene = std::make_unique<CScene>(factory);
        return scene->Load(in, 0);
    }

    // Declared before the scene and so destroyed after it: the scene's materials point into this
    // object.
    CRepeatingFactory factory;
    std::unique_ptr<CScene> scene;
};

// Each draw is made twice, once by the device and once by the reference renderer, which repeats it
// from the device's state at the moment the material ends. The two pictures are then compared.
PICTURE_CHECK_F(VolumeFXFrameTest, VolumesAndAFogBoxThroughAListMatchTheReference)
{
    GL_REQUIRE_CONTEXT(MakeDisplay());
    ASSERT_TRUE(LoadScene());
    ASSERT_TRUE(LoadVolumes(Volumes()));
    CDspView& view = *frame_.view;
    view.SetNearFar(0.5f, 40.0f);
    view.SetPerspective(CMatMatrix43(CMatMatrix33(), CMatVector3(0.2f, 1.5f, -2.5f)), 1.0f);

    d3d::test::ReferenceRenderer reference(kWidth, kHeight);
    // The offset shrinks as the back end's share of the half pixel grows: a share of 0 gives 0.5,
    // a share of 1 gives 0. Both renderers have to sample at the same points, or edges would
    // differ.
    reference.SetSampleOffset((1.0f - d3d::kGLHalfPixelShare) / 2.0f);
    reference.Clear(gltest::CLitScene::kBackground, 1.0f);
    reference.ClearStencil(1);  // as the device's below
    gltest::DrawMirror mirror(reference);
    // Counts the volumes' repeats only; the meshes below get a hook of their own that mirrors
    // without counting.
    uint32_t repeats = 0;
    factory.repeat = [&] {
        ++repeats;
        mirror.Repeat(frame_.Device());
    };
    // The nodes refer to these materials, so the materials are declared first and outlive them.
    // Holding each through a pointer keeps its address when the vector grows.
    std::vector<std::unique_ptr<CRepeatingMaterial>> materials;
    std::vector<std::unique_ptr<CMeshNode>> meshes;
    for (const auto& sub : scene_->Mesh()->subMeshes) {
        materials.push_back(
            std::make_unique<CRepeatingMaterial>(*sub.material, [&] { mirror.Repeat(frame_.Device()); }));
        meshes.push_back(std::make_unique<CMeshNode>(*sub.mesh, *materials.back()));
    }

    ASSERT_TRUE(frame_.display->BeginFrame());
    ASSERT_TRUE(view.Begin(1, true, true));
    view.Clear(3, gltest::CLitScene::kBackground);
    // Mode 4 draws where mode 3 marked the stencil; nothing of this frame
    // draws in mode 3, so the whole frame is marked.
    frame_.Device()->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 1);
    // Drops what was logged up to here, so that the check for validation errors below speaks of
    // this frame's drawing.
    d3d::test::ClearLogs(frame_.Device());
    CScnList list(256, nullptr, nullptr, 0);
    list.Begin(view, 0.0f, 0.1f);
    CDspContext environment;
    environment.SetAmbientColor(CMatColor(0.3f, 0.3f, 0.32f), 0);
    list.SetEnvironment(environment);
    for (auto& mesh : meshes) {
        EXPECT_TRUE(list.AddNode(*mesh, nullptr));
    }
    scene->AddRenderItems(0, list);
    // The fog box reaches the list as a fog volume, not as slices to draw, which is why it is
    // counted here and missing from the repeats below.
    EXPECT_EQ(list.FogVolumes().size(), 1u);
    list.Prepare();
    // One prepared list serves the four modes, run in ascending order into the same target.
    for (uint32_t mode = 1; mode <= 4; ++mode) {
        view.SetRenderMode(mode, true);
        list.RenderPass(view);
    }
    CapturedImage image;
    EXPECT_TRUE(frame_.Capture(image));
    EXPECT_TRUE(d3d::test::ValidationErrors(frame_.Device()).empty());
    // One colour volume and two mists make three. A lower count means a volume was culled or
    // failed to begin, in which case the reference would lack it too and the pictures could still
    // agree.
    EXPECT_EQ(repeats, 3u) << "the three drawn volumes; the fog box draws nothing";
    view.End(nullptr, true);
    EXPECT_TRUE(frame_.display->EndFrame());
    gltest::ExpectLikeReference(image, reference, "volume_fx_frame");
}

// The slices of shape 0 from +x start with the reversed half: the volume
// reads as dense from either side.
TEST_F(VolumeFXFrameTest, ASliceVolumeSeenFromEitherSideIsEquallyDense)
{
    GL_REQUIRE_CONTEXT(MakeDisplay());
    Tools::SVolumeFXSceneRecord record;
    record.templates = {Volumes().templates[0]};
    Tools::SVolumeFXInstanceRecord instance;
    instance.templateName = "colour";
    // The volume spans -1 to 1 on each axis, centred on the origin, so the two cameras at x = -6
    // and x = 6 look at it from the same distance.
    instance.translation[0] = -1.0f;
    instance.translation[1] = -1.0f;
    instance.translation[2] = -1.0f;
    instance.size[0] = instance.size[1] = instance.size[2] = 2.0f;
    record.instances = {instance};
    ASSERT_TRUE(LoadVolumes(record));
    CDspView& view = *frame_.view;
    view.SetNearFar(0.5f, 40.0f);
    std::vector<uint8_t> centres[2];
    for (int side = 0; side < 2; ++side) {
        // The sign turns the camera's right and forward axes together. Turning only the forward
        // one would make the view a mirror image.
        const float s = side == 0 ? 1.0f : -1.0f;
        // At x = -6 s, looking along +s x.
        const CMatMatrix43 camera(CMatVector3(0, 0, -s), CMatVector3(0, 1, 0), CMatVector3(s, 0, 0),
                                  CMatVector3(-6.0f * s, 0, 0));
        view.SetPerspective(camera, 1.0f);
        ASSERT_TRUE(frame_.display->BeginFrame());
        ASSERT_TRUE(view.Begin(1, true, true));
        view.Clear(3, gltest::CLitScene::kBackground);
        frame_.Device()->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 1);
        CScnList list(16, nullptr, nullptr, 0);
        list.Begin(view, 0.0f, 0.1f);
        scene->AddRenderItems(0, list);
        list.Prepare();
        for (uint32_t mode = 1; mode <= 4; ++mode) {
            view.SetRenderMode(mode, true);
            list.RenderPass(view);
        }
        const CTemplate& slab = *scene->FindTemplate("colour");
        // Six indices make up one slice's two triangles, so the second half of the index buffer
        // begins at 6 times the slice count, at 30 for five slices. The view along +x has to start
        // there, the opposite view at 0.
        EXPECT_EQ(slab.LastDraw().startIndex, side == 0 ? 6u * slab.SliceCount() : 0u);
        CapturedImage image;
        EXPECT_TRUE(frame_.Capture(image));
        view.End(nullptr, true);
        EXPECT_TRUE(frame_.display->EndFrame());
        // Byte offset of the middle pixel, at four bytes a pixel: in a 4 x 4 image that would be
        // pixel 2 * 4 + 2 = 10, byte 40.
        const size_t centre = (size_t(kHeight / 2) * kWidth + kWidth / 2) * 4;
        centres[side].assign(image.bytes.begin() + long(centre), image.bytes.begin() + long(centre) + 4);
    }
    uint32_t background = gltest::CLitScene::kBackground;
    // Without this, two frames in which nothing was drawn would pass the comparison below.
    EXPECT_NE(std::memcmp(centres[0].data(), &background, 4), 0) << "the volume shows";
    for (size_t c = 0; c < 4; ++c) {
        // One step per channel is allowed for rounding. Slices blended in the wrong order on one
        // side would differ by more.
        EXPECT_NEAR(int(centres[0][c]), int(centres[1][c]), 1) << c;
    }
}

}  // namespace
