// Mesh nodes drawn through a scene list on the OpenGL back end, against the
// reference renderer repeating each draw: a static ground and back wall, the
// skinned arm bent by its clip (animated node, standard material), a quad
// facing away drawn through a modifier that switches culling off, and a
// 6 x 4 mesh grid placed by the tests' own vertex program.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <tuple>
#include <vector>

#include "animation/AniAnimation.h"
#include "base/BaseMemoryStream.h"
#include "display/DspContext.h"
#include "display/DspView.h"
#include "materials/DspStdMaterials.h"
#include "materials/MtlMaterialModifier.h"
#include "platform/d3d9/core/D3D9Test.h"
#include "scene/DspMeshGrid.h"
#include "scene/ScnList.h"
#include "scene/ScnMeshNode.h"
#include "scene/ScnResource.h"
#include "tests/platform/d3d9/gl/GLTestDevice.h"
#include "tests/platform/d3d9/gl/scene/GLLitSceneFixture.h"
#include "tests/scene/ScnGridMaterial.h"
#include "tests/scene/gl/ScnRepeatedMaterial.h"
#include "tools/ToolSkinnedArm.h"

namespace {

namespace d3d = platform::d3d9;
using gltest::CapturedImage;
using scntest::CRepeatedMaterial;

// Checks that meshes drawn through a scene list on OpenGL look like a reference renderer given the
// same draws. Helpers build small meshes in memory, which the test turns into resources, places
// with nodes and hands to the fixture for one frame at a time. Each material compared with the
// reference is wrapped so that a draw is mirrored while its state is still set. The first picture
// is checked against that reference; two later frames, one with the plain quad and one with the
// unbent arm, must differ from the first.
struct SCorner {
    float x, y, z;
};

// A quad of standard vertices facing `normal` (clockwise on screen from that
// side), its texture repeated `repeat` times.
tool::SMeshRecord Face(const SCorner (&c)[4], const SCorner& normal, float repeat)
{
    tool::SMeshRecord mesh;
    mesh.vertexCount = 4;
    tool::SMeshStream stream;
    stream.format = 0x20801;
    // Eight floats of 4 bytes each, in the order the loop writes them: position, normal, texture
    // coordinate. Stride and write order have to change together.
    stream.stride = 32;
    CBaseMemoryStreamOut out;
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
        out.WriteFloat(c[i].x).WriteFloat(c[i].y).WriteFloat(c[i].z);
        out.WriteFloat(normal.x).WriteFloat(normal.y).WriteFloat(normal.z);
        out.WriteFloat(uv[i][0] * repeat).WriteFloat(uv[i][1] * repeat);
    }
    stream.data.assign(out.GetBuffer(), out.GetBuffer() + out.Tell());
    mesh.streams = {stream};
    const SCorner e1{c[1].x - c[0].x, c[1].y - c[0].y, c[1].z - c[0].z};
    const SCorner e2{c[2].x - c[0].x, c[2].y - c[0].y, c[2].z - c[0].z};
    // The cross product of two edges, dotted with the normal, tells which way the corners wind.
    // For the ground, e1 is (0, 0, 13.5) and e2 is (24, 0, 13.5), so the product is (0, 324, 0)
    // and the result 324: the corners are used as given. A negative or zero result takes the
    // reversed order, so callers may list corners either way round.
    const float facing = (e1.y * e2.z - e1.z * e2.y) * normal.x + (e1.z * e2.x - e1.x * e2.z) * normal.y +
                         (e1.x * e2.y - e1.y * e2.x) * normal.z;
    mesh.indices = facing > 0 ? std::vector<uint32_t>{0, 1, 2, 0, 2, 3} : std::vector<uint32_t>{0, 3, 2, 0, 2, 1};
    // Fixed rather than measured from the corners, so a quad reaching beyond 20 on an axis needs
    // larger bounds.
    const float bounds[6] = {-20, -20, -20, 20, 20, 20};
    std::copy(std::begin(bounds), std::end(bounds), mesh.bounds);
    return mesh;
}

tool::SMaterialRecord Crate()
{
    tool::SMaterialRecord record;
    record.code = kDspStdMaterialCode;
    record.textures = {{kDspIdDiffuse, "crate", 0}};
    return record;
}

// The ground and a wall behind everything, two sub-meshes.
tool::SMeshDescriptor Ground()
{
    tool::SMeshFile file;
    const SCorner ground[4] = {{-12, 0, 0.5f}, {-12, 0, 14}, {12, 0, 14}, {12, 0, 0.5f}};
    const SCorner wall[4] = {{-14, 0, 12}, {-14, 10, 12}, {14, 10, 12}, {14, 0, 12}};
    // Pointers to the arrays keep their length of four in the type, which Face's reference
    // parameter requires. The push order also fixes the sub-mesh indices: 0 is the ground, 1 the
    // wall, and the test's material set relies on it.
    for (const auto& [corners, normal, repeat] :
         {std::tuple{&ground, SCorner{0, 1, 0}, 6.0f}, std::tuple{&wall, SCorner{0, 0, -1}, 5.0f}}) {
        tool::SMeshFile::SubMesh sub;
        sub.mesh = Face(*corners, normal, repeat);
        sub.material = Crate();
        file.subMeshes.push_back(sub);
    }
    // The union of both quads: x and height come from the wall, depth from the ground. It has to
    // be filled in before the file is copied into the descriptor below.
    const float bounds[6] = {-14, 0, 0.5f, 14, 10, 14};
    std::copy(std::begin(bounds), std::end(bounds), file.bounds);
    tool::SMeshDescriptor d;
    d.meshFiles = {{0, file}};
    return d;
}

// A quad whose front faces +z, away from the camera; its material culls
// the other side.
tool::SMeshDescriptor TurnedAwayQuad()
{
    tool::SMeshFile file;
    const SCorner corners[4] = {{-0.5f, -0.4f, 0}, {0.5f, -0.4f, 0}, {0.5f, 0.4f, 0}, {-0.5f, 0.4f, 0}};
    tool::SMeshFile::SubMesh sub;
    sub.mesh = Face(corners, SCorner{0, 0, 1}, 1.0f);
    sub.material = Crate();
    file.subMeshes.push_back(sub);
    // The quad is flat in z, so the box gets a thickness of 0.02 there.
    const float bounds[6] = {-0.5f, -0.4f, -0.01f, 0.5f, 0.4f, 0.01f};
    std::copy(std::begin(bounds), std::end(bounds), file.bounds);
    tool::SMeshDescriptor d;
    d.meshFiles = {{0, file}};
    return d;
}

CMatMatrix43 At(float x, float y, float z)
{
    return CMatMatrix43(CMatMatrix33(), CMatVector3(x, y, z));
}

// The grid stood up facing the camera: its rows go up.
CMatMatrix43 Upright(float x, float y, float z)
{
    CMatMatrix43 m;
    // A quarter turn about x: local y becomes world z and local z becomes world -y. Row 0 keeps
    // its default, and row 3 is the position.
    m.row1.Set(0, 0, 1);
    m.row2.Set(0, -1, 0);
    m.row3.Set(x, y, z);
    return m;
}

class ScnMeshNodeFrameTest : public gltest::LitSceneFixture {
protected:
    static CDspContext Environment()
    {
        CDspContext context;
        context.SetAmbientColor(CMatColor(0.25f, 0.25f, 0.28f), 0);
        SDspDirectionalLight sun;
        // Slanted down and away from the camera, so it meets both lit faces: its dot product with
        // the ground's normal is -0.8 and with the wall's -0.45.
        sun.SetDirectionColor(CMatVector3(0.4f, -0.8f, 0.45f), CMatColor(0.7f, 0.65f, 0.6f));
        context.SetDirectionalLight(sun);
        return context;
    }

    // One frame of the nodes through a list; `wrap` puts each draw's
    // material inside one that repeats it.
    CapturedImage Frame(const std::vector<CScnNode*>& nodes)
    {
        CDspView& view = *frame_.view;
        view.SetNearFar(0.5f, 40.0f);
        view.SetPerspective(At(0.2f, 1.5f, -2.5f), 1.0f);
        CapturedImage image;
        // EXPECT rather than ASSERT throughout, because gtest's ASSERT macros return without a
        // value and this method returns an image.
        EXPECT_TRUE(frame_.display->BeginFrame());
        EXPECT_TRUE(view.Begin(1, true, true));
        view.Clear(3, gltest::CLitScene::kBackground);
        // A new list for each call, so no nodes carry over from one frame to the next.
        CScnList list(100, nullptr, nullptr, 0);
        list.Begin(view, 0.0f, 0.02f);
        list.maximumViewDistance = 1500.0f;
        list.SetEnvironment(Environment());
        for (CScnNode* node : nodes) {
            EXPECT_TRUE(list.AddNode(*node, nullptr));
        }
        list.Prepare();
        // This pass uses the mode the view has after Begin; the loop then goes through modes 2 to
        // 7 over the same prepared list.
        list.RenderPass(view);
        for (uint32_t mode = 2; mode <= 7; ++mode) {
            view.SetRenderMode(mode, true);
            list.RenderPass(view);
        }
        // Without the GL back end the returned image stays as constructed.
        if (d3d::test::GLBackendOf(frame_.Device())) {
            EXPECT_TRUE(frame_.Capture(image));
        }
        view.End(nullptr, true);
        EXPECT_TRUE(frame_.display->EndFrame());
        return image;
    }
};

PICTURE_CHECK_F(ScnMeshNodeFrameTest, MeshNodesAModifierAndAGridMatchTheReference)
{
    GL_REQUIRE_CONTEXT(MakeDisplay());
    ASSERT_TRUE(LoadScene());  // the texture's search path

    CScnResource ground("ground.crf", 0, tool::MeshDescriptorBytes(Ground()));
    CScnResource arm("arm.crf", 0, tool::MeshDescriptorBytes(tool::ArmDescriptor(Crate())));
    CScnResource quad("quad.crf", 0, tool::MeshDescriptorBytes(TurnedAwayQuad()));
    ASSERT_NE(ground.GetMeshFile(), nullptr);
    ASSERT_NE(arm.GetMeshFile(), nullptr);
    ASSERT_NE(quad.GetMeshFile(), nullptr);

    const std::vector<uint8_t> clipBytes = tool::ArmBendClipBytes(90.0f);
    CBaseMemoryStreamIn clipStream(clipBytes.data(), uint32_t(clipBytes.size()), false, false);
    CAniAnimation clip;
    ASSERT_TRUE(clip.Read(clipStream));
    SAniBlendNode leaf;
    leaf.kind = ANI_NODE_CLIP;
    leaf.clip = &clip;
    leaf.key = 0.5f;

    d3d::test::ReferenceRenderer reference(kWidth, kHeight);
    reference.SetSampleOffset((1.0f - d3d::kGLHalfPixelShare) / 2.0f);
    reference.Clear(gltest::CLitScene::kBackground, 1.0f);
    gltest::DrawMirror mirror(reference);
    size_t drawsSeen = 0;
    auto repeat = [&] {
        // The log's growth shows whether the material that is ending has drawn anything. The
        // mirror runs once per growth, however many draws were added, and drawsSeen ends up as the
        // total checked below.
        const size_t draws = d3d::test::Draws(frame_.Device()).size();
        if (draws > drawsSeen) {
            drawsSeen = draws;
            mirror.Repeat(frame_.Device());
        }
    };
    std::vector<std::unique_ptr<CRepeatedMaterial>> repeated;
    auto wrap = [&](CDspMaterial& inner) -> CDspMaterial* {
        // Held by pointer so that the addresses handed to the nodes stay valid when the vector
        // grows. The wrapper refers to the inner material and copies its flag and state words
        // once, so the inner one must be fully set up before wrapping and must outlive the frames.
        repeated.push_back(std::make_unique<CRepeatedMaterial>(inner, repeat));
        return repeated.back().get();
    };

    CScnStaticMeshNode groundNode(ground, CMatMatrix43());
    CDspMaterial* groundSet[2] = {wrap(*ground.GetMeshFile()->subMeshes[0].material),
                                  wrap(*ground.GetMeshFile()->subMeshes[1].material)};
    groundNode.SetMaterialSet(groundSet);

    CScnAnimatedMeshNode armNode(arm, At(-1.5f, 0.7f, 1.0f));
    // Tree, evaluation, skinning: the same order is repeated below when the tree is removed.
    armNode.Pose().SetBlendTree(&leaf);
    armNode.Pose().Evaluate();
    armNode.Pose().Skin();
    CDspMaterial* armSet[1] = {wrap(*arm.GetMeshFile()->subMeshes[0].material)};
    armNode.SetMaterialSet(armSet);

    SMtlModifierParameters twoSided;
    twoSided.flags = SMtlModifierParameters::kCullMode;
    twoSided.cullMode = 0;
    CMtlMaterialModifier modifier(quad.GetMeshFile()->subMeshes[0].material, twoSided);
    CScnStaticMeshNode quadNode(quad, At(2.0f, 1.6f, 3.0f));
    // The modifier goes inside the wrapper, so the draw is mirrored before the modifier's own
    // EndRender.
    CDspMaterial* quadSet[1] = {wrap(modifier)};
    quadNode.SetMaterialSet(quadSet);

    CDspMeshGrids grids(4096, 8);
    CDspMeshGrid grid(grids, 6, 4, 0.25f);
    const float gridColour[3] = {0.2f, 0.85f, 0.45f};
    // The 6 and the 0.25 repeat the grid's own arguments; change them in both places.
    scntest::CGridMaterial gridMaterial(frame_.Device(), 6, 0.25f, gridColour);
    ASSERT_TRUE(gridMaterial.Ready());
    scntest::CGridNode gridNode(grid, *wrap(gridMaterial), Upright(-0.5f, 0.4f, 3.0f));

    const CapturedImage listed = Frame({&groundNode, &armNode, &quadNode, &gridNode});
    // Count and reference have to be checked before the next frame, because the wrapped materials
    // still in use would go on mirroring into the same, uncleared reference.
    EXPECT_EQ(drawsSeen, 5u) << "ground, wall, arm, quad and grid";
    EXPECT_TRUE(d3d::test::ValidationErrors(frame_.Device()).empty());
    gltest::ExpectLikeReference(listed, reference, "mesh_nodes");

    // The quad's own material culls it: without the modifier it is gone.
    CScnStaticMeshNode plainQuad(quad, At(2.0f, 1.6f, 3.0f));
    // Same place and same other nodes as before, so only the missing modifier can account for a
    // difference.
    const CapturedImage culled = Frame({&groundNode, &armNode, &plainQuad, &gridNode});
    const auto same = d3d::test::CompareImages(culled, listed, 2, 0.005, ::testing::TempDir(), "mesh_nodes_culled");
    // The comparison is meant to fail here: a match would mean that the quad had no effect on the
    // first picture.
    EXPECT_FALSE(same.passed) << "the quad shows only through the modifier";
    // And without the clip the arm lies straight: another frame again.
    armNode.Pose().SetBlendTree(nullptr);
    armNode.Pose().Evaluate();
    armNode.Pose().Skin();
    // The modified quad is back, which leaves the arm's pose as the only change from the first
    // frame.
    const CapturedImage straight = Frame({&groundNode, &armNode, &quadNode, &gridNode});
    const auto bent = d3d::test::CompareImages(straight, listed, 2, 0.005, ::testing::TempDir(), "mesh_nodes_straight");
    EXPECT_FALSE(bent.passed) << "the clip bends the arm";
}

}  // namespace
