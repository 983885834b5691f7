// The specular, normal-mapped, transparent and translucent members in one
// frame on the OpenGL back end: twelve meshes ('sa'; 'sl' under five
// lights with its additive passes; 'tn' with overlay and wrap; 'mm'; 'tm'
// crossing a box it draws over; 'mt' glass, light-mapped, before the
// textured wall; 'tl' in its three models with object and tangent normals)
// on the family's stage, with an environment holding a cube map in slot 4,
// a background copy with its matrix in slot 8, a reflection and two light
// maps. Every pass is repeated on the reference renderer. Compared with it,
// with the stored reference image
// (DUNMARCH_WRITE_REFERENCES=1 writes it anew, to be looked at before it is
// committed) and, at 20 pixel centres of the stage, with the C++ reference.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "base/BaseMemoryStream.h"
#include "display/DspEngine.h"
#include "display/DspMesh.h"
#include "display/DspView.h"
#include "materials/DspMaterialDraw.h"
#include "materials/DspStaticMesh.h"
#include "materials/MtlMaterialCallbacks.h"
#include "materials/MtlMaterialFamily.h"
#include "platform/d3d9/d3dx/D3DXImageLibraries.h"
#include "scene/ScnRenderEnvironment.h"
#include "tests/platform/d3d9/gl/frame/GLMeshFileFrame.h"
#include "tests/platform/d3d9/gl/frame/GLStageReference.h"

namespace {

namespace d3d = platform::d3d9;
namespace img = tools::d3dx;

using glstage::kHeight;
using glstage::kSize;
using glstage::kWidth;

// On 16-byte compressed vertices: position and one coordinate set.
tool::SMeshRecord Compressed16(tool::SMeshRecord mesh)
{
    std::vector<tool::SCompressedVertex> vertices;
    for (const gltest::LitSceneVertex& v : glstage::Vertices(mesh)) {
        tool::SCompressedVertex c;
        c.position = {v.x, v.y, v.z};
        c.uv1 = {v.u * 2 - 1, v.v * 2 - 1};
        vertices.push_back(c);
    }
    mesh.streams = {tool::Compressed16ByteStream(vertices)};
    return mesh;
}

// The light-map coordinates ("Tex3", float pairs) in a stream of their own.
tool::SMeshRecord WithThirdCoordinates(tool::SMeshRecord mesh)
{
    const std::vector<gltest::LitSceneVertex> vertices = glstage::Vertices(mesh);
    mesh = glstage::Compressed(mesh);
    tool::SMeshStream third;
    third.format = 0x80000;
    third.stride = 8;
    for (const gltest::LitSceneVertex& v : vertices) {
        for (const float f : {v.u * 0.7f + 0.15f, v.v * 0.7f + 0.15f}) {
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            for (int b = 0; b < 4; ++b) {
                third.data.push_back(uint8_t(bits >> (8 * b)));
            }
        }
    }
    mesh.streams.push_back(third);
    return mesh;
}

tool::SMeshRecord Quad(const CMatVector3 (&corners)[4], const CMatVector3& normal)
{
    tool::SMeshRecord mesh;
    std::vector<gltest::LitSceneVertex> vertices;
    gltest::LitSceneFace(mesh, vertices, corners, normal);
    return gltest::LitSceneRecord(vertices, mesh);
}

struct SMember {
    const char* code;
    uint32_t flags;
    std::vector<uint32_t> enums;
};

// Opaque ones first, the blended ones last.
const SMember kMembers[] = {
    {"md", 0, {}},                                                     // the stage
    {"tl", 0, {0, 1, 0, 0}}, {"tl", 0, {0, 1, 1, 0}}, {"tl", 0, {0, 1, 2, 0}},  // object normals
    {"tl", 0, {0, 1, 0, 1}}, {"tl", 0, {0, 1, 1, 1}}, {"tl", 0, {0, 1, 2, 1}},  // tangent normals
    {"sa", 0, {}}, {"sl", 0, {}}, {"tn", 0x3, {}}, {"mm", 0x2, {}},
    {"tm", 0, {0}}, {"mt", 0x3, {12, 1}},
};

std::vector<uint8_t> MembersMeshFile()
{
    tool::SMeshFile file;
    for (size_t i = 0; i < std::size(kMembers); ++i) {
        const SMember& m = kMembers[i];
        const std::string code = m.code;
        tool::SMeshFile::SubMesh sub;
        const bool back = i >= 1 && i <= 6;
        const float column = float(back ? i - 1 : i - 7);
        const CMatVector3 centre(back ? -3.4f + column * 1.36f : -3.3f + column * 1.3f, back ? 1.3f : 0.34f,
                                 back ? 8.0f : 4.6f);
        if (i == 0) {
            sub.mesh = glstage::Stage();
        } else if (code == "tl" || code == "tn") {
            sub.mesh = glstage::Compressed(gltest::LitSceneBox(centre, CMatVector3(0.5f, 0.5f, 0.5f), 0.6f));
        } else if (code == "sa" || code == "sl") {
            sub.mesh = Compressed16(gltest::LitSceneBox(centre, CMatVector3(0.34f, 0.34f, 0.34f), 0.5f));
        } else if (code == "mm") {
            sub.mesh = gltest::LitSceneBox(centre, CMatVector3(0.34f, 0.34f, 0.34f), 0.7f);
        } else if (code == "tm") {
            // Across the 'mm' box before it, leaning back.
            const CMatVector3 c = CMatVector3(-3.3f + 3 * 1.3f, 0.34f, 4.6f);
            const CMatVector3 q[4] = {{c.x - 0.6f, c.y - 0.25f, c.z - 0.3f},
                                      {c.x - 0.6f, c.y + 0.45f, c.z + 0.2f},
                                      {c.x + 0.6f, c.y + 0.45f, c.z + 0.2f},
                                      {c.x + 0.6f, c.y - 0.25f, c.z - 0.3f}};
            sub.mesh = Quad(q, CMatVector3(0.0f, 0.58f, -0.81f));
        } else {
            // The glass pane before the wall.
            const CMatVector3 q[4] = {{-1.2f, 2.4f, 11.0f}, {-1.2f, 4.2f, 11.0f}, {1.2f, 4.2f, 11.0f}, {1.2f, 2.4f, 11.0f}};
            sub.mesh = WithThirdCoordinates(Quad(q, CMatVector3(0, 0, -1)));
        }
        sub.material.code = MtlTypeCode(m.code[0], m.code[1]);
        sub.material.flags = m.flags;
        sub.material.enumValues = m.enums;
        sub.material.textures = {{kDspIdDiffuse, i == 0 ? "stage" : code == "mt" ? "glass" : "diffuse", 0},
                                 {kDspIdNormals, "normals", 0},
                                 {kDspIdSpecular, "specular", 0},
                                 {DspCustomId(1), code == "tl" ? "specular" : "custom", 0},
                                 {DspCustomId(2), "fade", 0}};
        sub.material.colors = {{kDspIdSpecular, 0.9f, 0.8f, 0.6f}, {DspCustomId(1), 0.6f, 0.3f, 0.2f},
                               {DspCustomId(2), 0.95f, 0.9f, 0.5f}, {kDspIdDiffuse, 0.1f, 0.2f, 0.05f}};
        if (code == "tl") {
            sub.material.AddScalar(DspCustomId(2), 0.9f);
            sub.material.AddScalar(DspCustomId(5), 1.31f);
            sub.material.AddScalar(kDspIdSpecular, 0.3f);
            sub.material.AddScalar(DspCustomId(6), 0.4f);
        } else if (code == "tm") {
            sub.material.AddScalar(DspCustomId(1), 0.5f);
        } else if (i == 0) {
            sub.material.AddScalar(kDspIdSpecular, 24.0f);
        }
        sub.group = uint32_t(i);
        file.subMeshes.push_back(sub);
    }
    file.bounds[0] = file.bounds[1] = file.bounds[2] = -20;
    file.bounds[3] = file.bounds[4] = file.bounds[5] = 20;
    return tool::MeshFileChunkBytes(file);
}

// A map that changes slowly across its texels (normals, specific factors):
// lighting amplifies every step of a coarse pattern.
void WriteSmooth(const std::filesystem::path& path, uint32_t seed)
{
    std::vector<uint8_t> bytes(kSize * kSize * 4);
    for (uint32_t y = 0; y < kSize; ++y) {
        for (uint32_t x = 0; x < kSize; ++x) {
            const float a = 6.2831853f * float(x) / float(kSize), b = 6.2831853f * float(y) / float(kSize);
            uint8_t* p = &bytes[(y * kSize + x) * 4];
            p[0] = uint8_t(200 + 30 * std::cos(b + float(seed)));
            p[1] = uint8_t(128 + 40 * std::sin(a + float(seed)));
            p[2] = uint8_t(128 + 40 * std::cos(a));
            p[3] = uint8_t(128 + 90 * std::sin(b));
        }
    }
    img::DdsShape shape;
    shape.width = shape.height = kSize;
    shape.data = bytes;
    const img::Bytes dds = img::DdsFile(shape);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(dds.data()), std::streamsize(dds.size()));
}

void WriteCube(const std::filesystem::path& path)
{
    // Fine enough that a texel's step along a seam stays below a level.
    constexpr uint32_t kCube = 256;
    img::DdsShape shape;
    shape.width = shape.height = kCube;
    shape.cube = true;
    // The colour of each texel is its direction (Direct3D's face layout),
    // so that a wrong face or orientation shows and the faces meet without
    // a step, where filters along the seams may differ.
    for (uint32_t f = 0; f < 6; ++f) {
        for (uint32_t y = 0; y < kCube; ++y) {
            for (uint32_t x = 0; x < kCube; ++x) {
                const float sc = 2.0f * (float(x) + 0.5f) / float(kCube) - 1.0f;
                const float tc = 2.0f * (float(y) + 0.5f) / float(kCube) - 1.0f;
                const float d[6][3] = {{1, -tc, -sc}, {-1, -tc, sc}, {sc, 1, tc}, {sc, -1, -tc}, {sc, -tc, 1}, {-sc, -tc, -1}};
                const float n = 1.0f / std::sqrt(d[f][0] * d[f][0] + d[f][1] * d[f][1] + d[f][2] * d[f][2]);
                auto byte = [&](int c) { return uint8_t(std::lround(127.5f + 110.0f * d[f][c] * n)); };
                // B, G, R, A in the file: red follows x, green y, blue z.
                shape.data.insert(shape.data.end(), {byte(2), byte(1), byte(0), 255});
            }
        }
    }
    const img::Bytes dds = img::DdsFile(shape);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(dds.data()), std::streamsize(dds.size()));
}

class GLMembersFrameTest : public glstage::MeshFileFrameFixture {
protected:
    void SetUp() override
    {
        MeshFileFrameFixture::SetUp();
        const std::filesystem::path art = scene_->Folder() / "art";
        glstage::WriteTexture(art / "stage.dds", 1, 255);
        glstage::WriteTexture(art / "diffuse.dds", 2, 255);
        WriteSmooth(art / "specular.dds", 3);
        glstage::WriteTexture(art / "custom.dds", 4, 0);
        WriteSmooth(art / "normals.dds", 11);
        glstage::WriteTexture(art / "fade.dds", 6, 0);
        glstage::WriteTexture(art / "glass.dds", 12, 0);
        glstage::WriteTexture(art / "reflection.dds", 7, 255);
        glstage::WriteTexture(art / "background.dds", 13, 255);
        glstage::WriteTexture(art / "lightmap_a.dds", 8, 255);
        glstage::WriteTexture(art / "lightmap_b.dds", 9, 255);
        WriteCube(art / "cube.dds");
    }
    bool Load()
    {
        if (!LoadMeshFile(MembersMeshFile(), std::size(kMembers))) {
            return false;
        }
        // The background as the frame behind: x across, y up, as seen from
        // the camera.
        CMatMatrix44 background;
        background.m[0][0] = 1.0f / 16.0f;
        background.m[3][0] = 0.5f;
        background.m[1][1] = -1.0f / 10.0f;
        background.m[3][1] = 0.7f;
        environment_->SetExternalTexture(3, SlotTexture("reflection"), CMatMatrix44());
        environment_->SetExternalTexture(8, SlotTexture("background"), background);
        environment_->SetSlotTexture(4, "cube", CMatMatrix44());
        return environment_->Slot(4).texture != nullptr;
    }

    d3d::test::CapturedImage DrawFrame(d3d::test::ReferenceRenderer& reference)
    {
        gltest::DrawMirror mirror(reference);
        const auto repeat = [&](IDirect3DDevice9* device) { mirror.Repeat(device); };
        CDspView& view = *frame_.view;
        CDspContext context;
        context.SetAmbientColor(CMatColor(0.12f, 0.1f, 0.08f), 0);
        context.SetAmbientColor(CMatColor(0.2f, 0.24f, 0.3f), 1);
        const struct {
            CMatVector3 position;
            CMatColor colour;
            float range;
        } points[4] = {{{-2.0f, 2.2f, 3.0f}, {0.9f, 0.4f, 0.2f}, 6.0f},
                       {{2.5f, 1.5f, 6.0f}, {0.2f, 0.5f, 0.9f}, 7.0f},
                       {{-1.0f, 3.0f, 7.0f}, {0.5f, 0.5f, 0.4f}, 8.0f},
                       {{1.5f, 1.0f, 2.5f}, {0.4f, 0.6f, 0.3f}, 5.0f}};
        for (const auto& p : points) {
            SDspLight light;
            light.Set(p.colour, SDspLight::TypePoint, p.position, p.range, 1.0f, 0);
            context.AddPointLight(light);
        }
        SDspSpotLight spot;
        spot.Set(CMatColor(1.0f, 0.95f, 0.7f), CMatVector3(0.0f, 4.5f, 7.0f), CMatVector3(0.0f, -1.0f, 0.2f), 9.0f,
                 1.0f, 0.7f, 0.2f, 1.0f);
        context.AddLight(spot);
        EXPECT_EQ(context.lightCount, 5);
        context.environment = environment_.get();
        context.SetRenderPass(3);
        const SDspLightMapBinding binding = LightMapBinding();
        AimCamera();
        d3d::test::CapturedImage image;
        EXPECT_TRUE(frame_.display->BeginFrame());
        EXPECT_TRUE(view.Begin(1, true, true));
        view.Clear(3, gltest::CLitScene::kBackground);
        IDirect3DDevice9* device = frame_.Device();
        for (size_t i = 0; i < mesh_->subMeshes.size(); ++i) {
            const CDspMeshFile::SSubMesh& sub = mesh_->subMeshes[i];
            SCOPED_TRACE(kMembers[i].code);
            context.lightMap = std::string(kMembers[i].code) == "mt" ? &binding : nullptr;
            // The mesh drawing's steps, each draw repeated on the reference.
            uint32_t mask = 0, primitives = 0;
            const bool begun = DspBeginMaterial(*sub.material, view, *sub.mesh, context, nullptr, mask, primitives);
            EXPECT_TRUE(begun && mask != 0);
            if (!begun || mask == 0) {
                continue;
            }
            DspDrawMeshStreams(*sub.mesh, primitives, mask, view);
            repeat(device);
            if (i == 0) {
                KeepStageConstants();
            }
            uint32_t pass = 1;
            for (; sub.material->NextPass(view, context, pass); ++pass) {
                view.DrawIndexed(sub.mesh->vertexCount, primitives, 0, 0, 0, sub.mesh->primitiveType);
                repeat(device);
            }
            passes_.push_back(pass);
            sub.material->EndRender(view.renderMode, pass > 1);
        }
        EXPECT_TRUE(frame_.Capture(image));
        view.End(nullptr, true);
        EXPECT_TRUE(frame_.display->EndFrame());
        return image;
    }

    std::vector<uint32_t> passes_;
};

PICTURE_CHECK_F(GLMembersFrameTest, TwelveMemberMeshesMatchTheReferenceRendererAndTheStoredImage)
{
    GL_REQUIRE_CONTEXT(MakeDisplay());
    ASSERT_TRUE(Load());
    d3d::test::ReferenceRenderer reference(kWidth, kHeight);
    reference.SetSampleOffset((1.0f - d3d::kGLHalfPixelShare) / 2.0f);
    reference.Clear(gltest::CLitScene::kBackground, 1.0f);
    const d3d::test::CapturedImage image = DrawFrame(reference);
    EXPECT_TRUE(d3d::test::ValidationErrors(frame_.Device()).empty());
    // 'sl' drew three times under five lights, every other member once.
    ASSERT_EQ(passes_.size(), std::size(kMembers));
    for (size_t i = 0; i < passes_.size(); ++i) {
        EXPECT_EQ(passes_[i], std::string(kMembers[i].code) == "sl" ? 3u : 1u) << kMembers[i].code;
    }
    gltest::ExpectLikeReference(image, reference, "material_members");

    if (glstage::WriteStoredPictureWhenAsked(image, "material_members")) {
        GTEST_SKIP() << "wrote the stored picture: look at it before committing";
    }
    glstage::ExpectStageLikeTheLightingReference(image, stageVertex_, stagePixel_);
    glstage::ExpectLikeStoredPicture(image, "material_members");
}

}  // namespace
