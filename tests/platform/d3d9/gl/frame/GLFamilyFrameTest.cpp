// The material family in one frame on the OpenGL back end: fourteen meshes
// (the four diffuse-specular forms on compressed vertices and a two-sided
// one, the nine multi-platform members on standard vertices, the
// light-mapped ones with their second coordinates in a stream of their own)
// on a ground before a wall, lit by an ambient, a sun and three point
// lights (one a spot), with an environment holding a reflection and two
// light maps. Compared with the reference renderer (edges left out) and
// with the stored reference image; DUNMARCH_WRITE_REFERENCES=1 writes that
// image anew, to be looked at before it is committed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "base/BaseMemoryStream.h"
#include "display/DspEngine.h"
#include "display/DspMesh.h"
#include "materials/DspStaticMesh.h"
#include "materials/DspMaterialDraw.h"
#include "materials/MtlMaterialCallbacks.h"
#include "materials/MtlMaterialFamily.h"
#include "platform/d3d9/d3dx/D3DXImageLibraries.h"
#include "scene/ScnRenderEnvironment.h"
#include "tests/platform/d3d9/gl/GLTestDevice.h"
#include "tests/platform/d3d9/gl/scene/GLLitSceneFixture.h"
#include "tools/ToolCompressedVertices.h"
#include "tests/shaders/ShdReference.h"
#include "tools/d3dx/ToolImageFiles.h"
#include "tests/platform/d3d9/gl/frame/GLMeshFileFrame.h"
#include "tests/platform/d3d9/gl/frame/GLStageReference.h"

namespace {

namespace d3d = platform::d3d9;
namespace img = tools::d3dx;

using glstage::kHeight;
using glstage::kSize;
using glstage::kWidth;
using glstage::Compressed;
using glstage::Stage;
using glstage::Vertices;
using glstage::WriteTexture;
using glstage::kLightMapA;
using glstage::kLightMapB;

// A second stream of coordinates for the light-mapped members.
tool::SMeshRecord WithSecondCoordinates(tool::SMeshRecord mesh)
{
    // The new stream carries two floats per vertex, which is where the stride of 8 comes from. It
    // must hold one entry for each vertex of the first stream, in the same order.
    tool::SMeshStream second;
    second.format = 0x40000;
    second.stride = 8;
    for (const gltest::LitSceneVertex& v : Vertices(mesh)) {
        // The coordinates are swapped, shrunk and moved inwards, so the second set differs from
        // the first and reading the wrong set changes the picture. A vertex at u 0.25, v 0.75 gets
        // (0.7, 0.3).
        for (const float f : {v.v * 0.8f + 0.1f, v.u * 0.8f + 0.1f}) {
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            for (int b = 0; b < 4; ++b) {
                // The bytes go out lowest first whatever the host's own order: 1.0f, which is
                // 0x3F800000, becomes 00 00 80 3F.
                second.data.push_back(uint8_t(bits >> (8 * b)));
            }
        }
    }
    // The mesh came in by value, so the caller's record keeps its single set of coordinates.
    mesh.streams.push_back(second);
    return mesh;
}

// A lone quad seen from behind: only a two-sided material shows it.
tool::SMeshRecord BackQuad(const CMatVector3& centre, float half)
{
    tool::SMeshRecord mesh;
    std::vector<gltest::LitSceneVertex> vertices;
    // The left edge lies 0.6 deeper than the right one, so the quad stands at a slant to the view
    // axis.
    const CMatVector3 c[4] = {{centre.x - half, centre.y - half, centre.z + 0.3f},
                              {centre.x + half, centre.y - half, centre.z - 0.3f},
                              {centre.x + half, centre.y + half, centre.z - 0.3f},
                              {centre.x - half, centre.y + half, centre.z + 0.3f}};
    // Facing away from the camera (which looks along +z).
    gltest::LitSceneFace(mesh, vertices, c, CMatVector3(0.3f, 0.0f, 0.95f));
    return gltest::LitSceneRecord(vertices, mesh);
}

// One row per submesh: the two characters of the material's type code and the flags written with
// it.
struct SMember {
    const char* code;
    uint32_t flags;
};

// The position in this table is the submesh number. FamilyMeshFile places meshes by it (0 the
// stage, 1 to 5 the back row, 6 to 14 the front row) and DrawFrame looks up codes and flags by it,
// so a row added or moved means changing the index tests in both.
const SMember kMembers[] = {
    {"md", 0},                                                   // the stage
    {"da", 0}, {"da", 0x2}, {"da", 0x4}, {"da", 0x6}, {"da", 0x1},  // 'da' forms, two-sided last
    {"md", 0}, {"mb", 0}, {"ms", 0}, {"mf", 0}, {"ma", 0}, {"mu", 0}, {"ml", 0}, {"mx", 0}, {"m#", 0},
};

// Builds one submesh per table row, choosing the geometry by index and code, and returns the
// finished chunk as bytes for LoadMeshFile.
std::vector<uint8_t> FamilyMeshFile()
{
    tool::SMeshFile file;
    for (size_t i = 0; i < std::size(kMembers); ++i) {
        const SMember& m = kMembers[i];
        tool::SMeshFile::SubMesh sub;
        // Counts from 0 within each row: submesh 5 is column 4 at x 3.2, and submesh 14 is column
        // 8 at x 3.6. For the stage, i - 1 wraps round to a huge number, but that branch uses
        // neither column nor centre.
        const float column = float(i <= 5 ? i - 1 : i - 6);
        const bool back = i <= 5;
        const CMatVector3 centre(back ? -3.2f + column * 1.6f : -3.6f + column * 0.9f, back ? 1.3f : 0.34f,
                                 back ? 8.0f : 4.6f);
        if (i == 0) {
            // The index tests must come before the test of the code: row 5 is also a 'd' member
            // and would otherwise become a box.
            sub.mesh = Stage();
        } else if (i == 5) {
            sub.mesh = Compressed(BackQuad(centre, 0.6f));
        } else if (m.code[0] == 'd') {
            // The 'd' members take compressed vertices, the others the standard ones, so the
            // geometry has to follow the first character of the code.
            sub.mesh = Compressed(gltest::LitSceneBox(centre, CMatVector3(0.55f, 0.55f, 0.55f), 0.6f));
        } else {
            // The last argument grows with the column, from 0.5 to 1.3, so each box of the front
            // row is built differently.
            sub.mesh = gltest::LitSceneBox(centre, CMatVector3(0.32f, 0.32f, 0.32f), 0.5f + 0.1f * column);
            // These three codes get the extra stream. Only 'l' and 'x' are also given a light map
            // in DrawFrame.
            if (m.code[1] == 'l' || m.code[1] == 'x' || m.code[1] == '#') {
                sub.mesh = WithSecondCoordinates(sub.mesh);
            }
        }
        sub.material.code = MtlTypeCode(m.code[0], m.code[1]);
        sub.material.flags = m.flags;
        // The same four slots are filled for each member. What changes is the file behind them:
        // the first custom slot holds "alpha" for "mb", "ma" and the "da" rows, the second holds
        // it for "m#" alone.
        sub.material.textures = {{kDspIdDiffuse, i == 0 ? "stage" : "diffuse", 0},
                                 {kDspIdSpecular, "specular", 0},
                                 {DspCustomId(1), m.code[1] == 'b' || m.code[1] == 'a' ? "alpha" : "custom", 0},
                                 {DspCustomId(2), m.code[1] == '#' ? "alpha" : "fade", 0}};
        sub.material.colors = {{kDspIdSpecular, 0.9f, 0.8f, 0.6f}};
        // The same scalar id is written on two scales, 0.8 for the 'd' members and 24 for the
        // rest.
        sub.material.AddScalar(kDspIdSpecular, m.code[0] == 'd' ? 0.8f : 24.0f);
        sub.group = uint32_t(i);
        file.subMeshes.push_back(sub);
    }
    // The first three bounds are the low corner and the last three the high one, a cube from -20
    // to 20.
    file.bounds[0] = file.bounds[1] = file.bounds[2] = -20;
    file.bounds[3] = file.bounds[4] = file.bounds[5] = 20;
    return tool::MeshFileChunkBytes(file);
}

class GLFamilyFrameTest : public glstage::MeshFileFrameFixture {
protected:
    // The base class has to run first because the art folder comes from scene_. The file names
    // match the texture names in FamilyMeshFile, and the files must be there before Load reads the
    // mesh file.
    void SetUp() override
    {
        MeshFileFrameFixture::SetUp();
        const std::filesystem::path art = scene_->Folder() / "art";
        WriteTexture(art / "stage.dds", 1, 255);
        WriteTexture(art / "diffuse.dds", 2, 255);
        WriteTexture(art / "specular.dds", 3, 255);
        WriteTexture(art / "custom.dds", 4, 0);
        WriteTexture(art / "alpha.dds", 5, 0);
        WriteTexture(art / "fade.dds", 6, 0);
        WriteTexture(art / "reflection.dds", 7, 255);
        WriteTexture(art / "lightmap_a.dds", 8, 255);
        WriteTexture(art / "lightmap_b.dds", 9, 255);
    }
    // The environment gets its reflection only once the mesh file has loaded; on failure it is
    // left alone and the test stops at its assertion.
    bool Load()
    {
        if (!LoadMeshFile(FamilyMeshFile(), std::size(kMembers))) {
            return false;
        }
        environment_->SetExternalTexture(4, SlotTexture("reflection"), CMatMatrix44());
        return true;
    }

    // Draws the submeshes in table order, and after each one has the mirror repeat the draw in the
    // reference, so both pictures are built up from the same sequence of draws.
    d3d::test::CapturedImage DrawFrame(d3d::test::ReferenceRenderer& reference)
    {
        gltest::DrawMirror mirror(reference);
        CDspView& view = *frame_.view;
        CDspContext context;
        context.SetAmbientColor(CMatColor(0.12f, 0.1f, 0.08f), 0);
        context.SetAmbientColor(CMatColor(0.2f, 0.24f, 0.3f), 1);
        SDspDirectionalLight sun;
        sun.SetDirectionColor(CMatVector3(0.4f, -0.8f, 0.45f), CMatColor(0.7f, 0.65f, 0.55f));
        context.SetDirectionalLight(sun);
        SDspLight lamp;
        lamp.Set(CMatColor(0.9f, 0.4f, 0.2f), SDspLight::TypePoint, CMatVector3(-2.0f, 2.2f, 3.0f), 6.0f, 1.0f, 0);
        context.AddPointLight(lamp);
        SDspLight second;
        second.Set(CMatColor(0.2f, 0.5f, 0.9f), SDspLight::TypePoint, CMatVector3(2.5f, 1.5f, 6.0f), 7.0f, 1.0f, 0);
        context.AddPointLight(second);
        SDspSpotLight spot;
        spot.Set(CMatColor(1.0f, 0.95f, 0.7f), CMatVector3(0.0f, 4.5f, 7.0f), CMatVector3(0.0f, -1.0f, 0.2f), 9.0f,
                 1.0f, 0.7f, 0.2f, 1.0f);
        context.AddLight(spot);
        context.environment = environment_.get();
        context.SetRenderPass(4);
        // The context keeps only a pointer to one of these, so they have to outlive the draw loop.
        SDspLightMapBinding bindings[2];
        for (int i = 0; i < 2; ++i) {
            const float transform[4] = {1, 1, 0, 0};
            std::memcpy(bindings[i].uvTransforms[0], transform, sizeof(transform));
            std::memcpy(bindings[i].uvTransforms[1], transform, sizeof(transform));
            // Binding 0 names the first light map and is used by "ml"; binding 1 names the second
            // and is used by "mx".
            bindings[i].textureIds[0] = i == 0 ? kLightMapA : kLightMapB;
            bindings[i].textureIds[1] = -1;
        }

        AimCamera();
        d3d::test::CapturedImage image;
        EXPECT_TRUE(frame_.display->BeginFrame());
        EXPECT_TRUE(view.Begin(1, true, true));
        view.Clear(3, gltest::CLitScene::kBackground);
        for (size_t i = 0; i < mesh_->subMeshes.size(); ++i) {
            const CDspMeshFile::SSubMesh& sub = mesh_->subMeshes[i];
            const char* code = kMembers[i].code;
            // Set anew for each submesh, null included, so that a light map does not carry over to
            // the next member.
            context.lightMap = code[1] == 'l' ? &bindings[0] : code[1] == 'x' ? &bindings[1] : nullptr;
            DspRenderMesh(*sub.mesh, view, CMatMatrix43(), context, *sub.material, nullptr);
            // The two-sided draw ran unculled; its EndRender has put the
            // culling back before the mirror reads the device.
            const bool twoSided = (kMembers[i].flags & 0x1) != 0;
            if (twoSided) {
                // Set for the mirror's sake, so that the reference keeps the back-facing quad too.
                frame_.Device()->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
            }
            // The mirror reads what the draw left on the device, so it has to run before the next
            // draw changes it.
            mirror.Repeat(frame_.Device());
            if (i == 0) {
                // The constants are kept straight after the stage's draw, before the next mesh
                // puts its own in their place. The lighting check at the end of the test needs
                // them.
                KeepStageConstants();
            }
            if (twoSided) {
                // Culling goes back on, or later submeshes would be drawn under the quad's state.
                frame_.Device()->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
            }
        }
        // The picture is read while the view and the frame are still open.
        EXPECT_TRUE(frame_.Capture(image));
        view.End(nullptr, true);
        EXPECT_TRUE(frame_.display->EndFrame());
        return image;
    }
};

PICTURE_CHECK_F(GLFamilyFrameTest, FourteenFamilyMeshesMatchTheReferenceRendererAndTheStoredImage)
{
    GL_REQUIRE_CONTEXT(MakeDisplay());
    ASSERT_TRUE(Load());
    d3d::test::ReferenceRenderer reference(kWidth, kHeight);
    // The offset is half of what the half-pixel share leaves of one: a share of 0.5 would give
    // 0.25, a full share 0.
    reference.SetSampleOffset((1.0f - d3d::kGLHalfPixelShare) / 2.0f);
    // The reference starts from the same background as the view's clear, so pixels no mesh covers
    // agree.
    reference.Clear(gltest::CLitScene::kBackground, 1.0f);
    const d3d::test::CapturedImage image = DrawFrame(reference);
    EXPECT_TRUE(d3d::test::ValidationErrors(frame_.Device()).empty());
    gltest::ExpectLikeReference(image, reference, "material_family");

    // Writing the picture ends the test here as skipped, so the two checks below do not run. The
    // comparison with the reference renderer has already been made.
    if (glstage::WriteStoredPictureWhenAsked(image, "material_family")) {
        GTEST_SKIP() << "wrote the stored picture: look at it before committing";
    }
    glstage::ExpectStageLikeTheLightingReference(image, stageVertex_, stagePixel_);
    glstage::ExpectLikeStoredPicture(image, "material_family");
}

}  // namespace
