// The layered members in one frame on the OpenGL back end: boxes in 'mn'
// in its four pixel forms (overlay, specular map, both, neither), each with
// and without light maps, and two strips of two bones bent by 40 degrees in
// 'st' (with both overlays and without), on the family frames' stage, lit
// by an ambient, a sun and two point lights. Compared with the reference
// renderer (edges left out), the stage's pixel centres with the lighting
// library's C++ reference, and the stored reference image;
// DUNMARCH_WRITE_REFERENCES=1 writes that image anew, to be looked at
// before it is committed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "base/BaseMemoryStream.h"
#include "display/DspEngine.h"
#include "display/DspMesh.h"
#include "materials/DspMaterialDraw.h"
#include "materials/DspStaticMesh.h"
#include "materials/MtlLayered.h"
#include "materials/MtlMaterialCallbacks.h"
#include "platform/d3d9/d3dx/D3DXImageLibraries.h"
#include "scene/ScnRenderEnvironment.h"
#include "tests/platform/d3d9/gl/GLTestDevice.h"
#include "tests/platform/d3d9/gl/frame/GLStageReference.h"
#include "tests/platform/d3d9/gl/scene/GLLitSceneFixture.h"
#include "tools/ToolCompressedVertices.h"

namespace {

namespace d3d = platform::d3d9;

using glstage::kHeight;
using glstage::kWidth;
using glstage::Compressed;
using glstage::Stage;
using glstage::Vertices;
using glstage::WriteTexture;
constexpr int32_t kLightMapA = 7, kLightMapB = 8;
constexpr float kBend = 40.0f * 3.14159265f / 180.0f;
constexpr float kStripZ = 7.0f;

// Sub-mesh 0 the stage, 1 to 8 the 'mn' boxes (flags: overlay 1, light
// map 2, specular map 4), 9 and 10 the strips ('st' flags: overlays 3).
struct SMember {
    const char* code;
    uint32_t flags;
};
const SMember kMembers[] = {
    {"md", 0}, {"mn", 0}, {"mn", 1}, {"mn", 4}, {"mn", 5}, {"mn", 2}, {"mn", 3}, {"mn", 6}, {"mn", 7},
    {"st", 0}, {"st", 3},
};
constexpr size_t kFirstStrip = 9;

// The light-map coordinates (Tex3) beside the compressed stream.
tool::SMeshRecord WithThirdCoordinates(tool::SMeshRecord compressed, const tool::SMeshRecord& plain)
{
    tool::SMeshStream third;
    third.format = 0x80000;
    third.stride = 8;
    for (const gltest::LitSceneVertex& v : Vertices(plain)) {
        for (const float f : {v.v * 0.8f + 0.1f, v.u * 0.8f + 0.1f}) {
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            for (int b = 0; b < 4; ++b) {
                third.data.push_back(uint8_t(bits >> (8 * b)));
            }
        }
    }
    compressed.streams.push_back(third);
    return compressed;
}

// A strip facing the camera from x0 to x0 + 2 at height y0 .. y0 + 0.6 in
// eight segments: bone 0 holds x below x0 + 0.75, bone 1 beyond x0 + 1.25,
// blended between.
tool::SMeshRecord Strip(float x0, float y0)
{
    std::vector<tool::SCompressedVertex> vertices;
    tool::SMeshStream skin;
    skin.format = 0xC;
    skin.stride = 8;
    const int columns = 9;
    for (int c = 0; c < columns; ++c) {
        const float s = float(c) / float(columns - 1);
        const float w1 = std::clamp((2.0f * s - 0.75f) / 0.5f, 0.0f, 1.0f);
        const uint8_t b1 = uint8_t(std::lround(w1 * 255.0f)), b0 = uint8_t(255 - b1);
        for (int row = 0; row < 2; ++row) {
            tool::SCompressedVertex v;
            v.position = {x0 + 2.0f * s, y0 + 0.6f * float(row), kStripZ};
            v.normal = {0.0f, 0.0f, -1.0f};
            v.tangent = {1.0f, 0.0f, 0.0f};
            v.binormal = {0.0f, 1.0f, 0.0f};
            v.uv1 = {s * 2.0f - 1.0f, float(row) * 2.0f - 1.0f};
            v.uv2 = {float(row) * 2.0f - 1.0f, s * 2.0f - 1.0f};
            vertices.push_back(v);
            // D3DCOLOR bytes B, G, R, A read as (R, G, B, A): weights (w0,
            // w1), bone slots (0, 1).
            skin.data.insert(skin.data.end(), {0, b1, b0, 0});
            skin.data.insert(skin.data.end(), {0, 1, 0, 0});
        }
    }
    tool::SMeshRecord mesh;
    mesh.vertexCount = uint32_t(vertices.size());
    mesh.streams = {tool::Compressed32ByteStream(vertices), skin};
    for (uint32_t c = 0; c + 1 < uint32_t(columns); ++c) {
        const uint32_t a = 2 * c;
        // Clockwise as seen from the camera.
        mesh.indices.insert(mesh.indices.end(), {a, a + 1, a + 3, a, a + 3, a + 2});
    }
    const float bounds[6] = {x0, y0, kStripZ - 0.1f, x0 + 2.0f, y0 + 2.0f, kStripZ + 0.1f};
    std::copy_n(bounds, 6, mesh.bounds);
    return mesh;
}

constexpr float kStripX[2] = {-3.4f, 0.9f};
constexpr float kStripY = 1.0f;

std::vector<uint8_t> LayeredMeshFile()
{
    tool::SMeshFile file;
    for (size_t i = 0; i < std::size(kMembers); ++i) {
        const SMember& m = kMembers[i];
        tool::SMeshFile::SubMesh sub;
        if (i == 0) {
            sub.mesh = Stage();
        } else if (i < kFirstStrip) {
            const CMatVector3 centre(-3.4f + float(i - 1) * 0.95f, 0.4f, 4.6f);
            const tool::SMeshRecord box = gltest::LitSceneBox(centre, CMatVector3(0.28f, 0.28f, 0.28f),
                                                              0.45f + 0.08f * float(i));
            sub.mesh = Compressed(box);
            if (m.flags & CMtlTangentNormalLayered::kSupportsLightMap) {
                sub.mesh = WithThirdCoordinates(sub.mesh, box);
            }
        } else {
            sub.mesh = Strip(kStripX[i - kFirstStrip], kStripY);
        }
        sub.material.code = MtlTypeCode(m.code[0], m.code[1]);
        sub.material.flags = m.flags;
        if (i == 0) {
            sub.material.textures = {{kDspIdDiffuse, "stage", 0}};
        } else if (m.code[0] == 'm') {
            sub.material.textures = {{kDspIdDiffuse, "diffuse", 0},
                                     {kDspIdNormals, "normals", 0},
                                     {DspCustomId(1), "overlay", 0},
                                     {kDspIdSpecular, "specular", 0}};
            sub.material.colors = {{kDspIdSpecular, 0.9f, 0.8f, 0.6f}, {DspCustomId(1), 0.3f, 0.6f, 0.9f}};
            sub.material.AddScalar(DspCustomId(1), 0.35f);
            sub.material.enumValues = {i % 2 ? 2u : 1u, 1u};
        } else {
            sub.material.textures = {{kDspIdDiffuse, "skin", 0},
                                     {kDspIdSpecular, "translucency", 0},
                                     {kDspIdNormals, "normals", 0},
                                     {DspCustomId(1), "overlay", 0},
                                     {DspCustomId(2), "overlay_b", 0}};
        }
        sub.group = uint32_t(i);
        file.subMeshes.push_back(sub);
    }
    file.bounds[0] = file.bounds[1] = file.bounds[2] = -20;
    file.bounds[3] = file.bounds[4] = file.bounds[5] = 20;
    return tool::MeshFileChunkBytes(file);
}

// Smooth textures: neighbouring texels differ by a few levels, so that the
// filter's weights (of lower precision on the software rasteriser) move a
// normal, and the highlight raised to the 32nd power, by less than a level.
// Alpha `alpha`, or a ramp across when 0.
void WriteSmoothTexture(const std::filesystem::path& path, uint32_t seed, float amplitude, uint8_t alpha)
{
    tools::d3dx::DdsShape shape;
    shape.width = shape.height = glstage::kSize;
    const float k = 2.0f * 3.14159265f / float(glstage::kSize), phase = float(seed);
    auto level = [&](float wave) { return uint8_t(std::lround(128.0f + amplitude * wave)); };
    for (uint32_t y = 0; y < glstage::kSize; ++y) {
        for (uint32_t x = 0; x < glstage::kSize; ++x) {
            const float fx = float(x), fy = float(y);
            shape.data.insert(shape.data.end(), {level(std::sin(k * (fx + fy) + 2.0f * phase)),  // B
                                                 level(std::cos(k * (fy + fx / 2) + phase)),     // G
                                                 level(std::sin(k * fx + phase)),                // R
                                                 alpha ? alpha : uint8_t(x * 8)});
        }
    }
    const tools::d3dx::Bytes dds = tools::d3dx::DdsFile(shape);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(dds.data()), std::streamsize(dds.size()));
}

class GLLayeredFrameTest : public gltest::LitSceneFixture {
protected:
    void SetUp() override
    {
        LitSceneFixture::SetUp();
        const std::filesystem::path art = scene_->Folder() / "art";
        WriteTexture(art / "stage.dds", 1, 255);
        WriteSmoothTexture(art / "diffuse.dds", 2, 90.0f, 255);
        WriteSmoothTexture(art / "specular.dds", 3, 90.0f, 200);
        WriteSmoothTexture(art / "overlay.dds", 4, 90.0f, 0);
        WriteSmoothTexture(art / "normals.dds", 5, 40.0f, 255);
        WriteSmoothTexture(art / "skin.dds", 6, 90.0f, 255);
        WriteSmoothTexture(art / "translucency.dds", 10, 120.0f, 255);
        WriteSmoothTexture(art / "overlay_b.dds", 11, 90.0f, 0);
        WriteSmoothTexture(art / "lightmap_a.dds", 8, 90.0f, 255);
        WriteSmoothTexture(art / "lightmap_b.dds", 9, 60.0f, 160);
    }
    void TearDown() override
    {
        mesh_.reset();
        environment_.reset();
        lightMaps_[0].reset();
        lightMaps_[1].reset();
        if (frame_.display) {
            frame_.display->RemoveMaterialCallbacks(&callbacks_);
        }
        LitSceneFixture::TearDown();
    }

    bool Load()
    {
        if (!DspEngine().textures) {
            return false;
        }
        frame_.display->AddMaterialCallbacks(&callbacks_);
        DspEngine().textures->SetSearchPath((scene_->Folder() / "art").string(), 2);
        bytes_ = LayeredMeshFile();
        CBaseMemoryStreamIn in(bytes_.data(), uint32_t(bytes_.size()), false, false);
        mesh_ = std::make_unique<CDspMeshFile>(in);
        environment_ = std::make_unique<CScnRenderEnvironment>();
        lightMaps_[0].reset(DspCreateSlotTexture("lightmap_a", 0, kDspFormatNone));
        lightMaps_[1].reset(DspCreateSlotTexture("lightmap_b", 0, kDspFormatNone));
        environment_->SetTexture(kLightMapA, lightMaps_[0].get());
        environment_->SetTexture(kLightMapB, lightMaps_[1].get());
        if (!mesh_->IsValid() || mesh_->subMeshes.size() != std::size(kMembers)) {
            return false;
        }
        for (const CDspMeshFile::SSubMesh& sub : mesh_->subMeshes) {
            if (!sub.material || !sub.mesh) {
                return false;
            }
        }
        return true;
    }

    // Bone 1 turns by kBend about z around the joint at the strip's middle.
    static std::vector<CMatVector4> Bones(float x0)
    {
        const float c = std::cos(kBend), s = std::sin(kBend);
        const float jx = x0 + 1.0f, jy = kStripY + 0.3f;
        return {CMatVector4(1, 0, 0, 0), CMatVector4(0, 1, 0, 0), CMatVector4(0, 0, 1, 0),
                CMatVector4(c, -s, 0, jx - c * jx + s * jy), CMatVector4(s, c, 0, jy - s * jx - c * jy),
                CMatVector4(0, 0, 1, 0)};
    }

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
        context.environment = environment_.get();
        SDspLightMapBinding binding;
        const float transform[4] = {1, 1, 0, 0};
        std::memcpy(binding.uvTransforms[0], transform, sizeof(transform));
        std::memcpy(binding.uvTransforms[1], transform, sizeof(transform));
        binding.textureIds[0] = kLightMapA;
        binding.textureIds[1] = kLightMapB;
        const uint16_t slots[2] = {0, 1};
        const std::vector<CMatVector4> bones[2] = {Bones(kStripX[0]), Bones(kStripX[1])};
        const SDspSkin skins[2] = {{slots, 2, bones[0].data(), false}, {slots, 2, bones[1].data(), false}};

        CMatMatrix33 rotation;
        MatMatrix33FromEulerAngles(rotation, CMatVector3(0.0f, 0.0f, 0.0f));
        view.SetPerspective(CMatMatrix43(rotation, CMatVector3(0.0f, 1.6f, -3.0f)), 1.0f);
        d3d::test::CapturedImage image;
        EXPECT_TRUE(frame_.display->BeginFrame());
        EXPECT_TRUE(view.Begin(1, true, true));
        view.Clear(3, gltest::CLitScene::kBackground);
        for (size_t i = 0; i < mesh_->subMeshes.size(); ++i) {
            const CDspMeshFile::SSubMesh& sub = mesh_->subMeshes[i];
            const bool lightMapped = (sub.material->stateWord & kMtlStateLightMapped) != 0 && i < kFirstStrip;
            context.lightMap = lightMapped ? &binding : nullptr;
            context.skin = i >= kFirstStrip ? &skins[i - kFirstStrip] : nullptr;
            DspRenderMesh(*sub.mesh, view, CMatMatrix43(), context, *sub.material, nullptr);
            mirror.Repeat(frame_.Device());
            if (i == 0) {
                frame_.Device()->GetVertexShaderConstantF(0, stageVertex_[0].data(), 11);
                frame_.Device()->GetPixelShaderConstantF(0, stagePixel_[0].data(), 8);
            }
        }
        EXPECT_TRUE(frame_.Capture(image));
        view.End(nullptr, true);
        EXPECT_TRUE(frame_.display->EndFrame());
        return image;
    }

    std::array<float, 4> stageVertex_[11] = {};
    std::array<float, 4> stagePixel_[8] = {};
    CMtlMaterialCallbacks callbacks_;
    std::vector<uint8_t> bytes_;
    std::unique_ptr<CDspMeshFile> mesh_;
    std::unique_ptr<CScnRenderEnvironment> environment_;
    std::unique_ptr<CDspTexture> lightMaps_[2];
};

TEST_F(GLLayeredFrameTest, LayeredBoxesAndSkinnedStripsMatchTheReferenceRendererAndTheStoredImage)
{
    GL_REQUIRE_CONTEXT(MakeDisplay());
    ASSERT_TRUE(Load());
    d3d::test::ReferenceRenderer reference(kWidth, kHeight);
    reference.SetSampleOffset((1.0f - d3d::kGLHalfPixelShare) / 2.0f);
    reference.Clear(gltest::CLitScene::kBackground, 1.0f);
    const d3d::test::CapturedImage image = DrawFrame(reference);
    EXPECT_TRUE(d3d::test::ValidationErrors(frame_.Device()).empty());
    gltest::ExpectLikeReference(image, reference, "layered_materials", 1.0 / 6);

    const std::filesystem::path stored = std::filesystem::path(DUNMARCH_REFERENCE_DIR) / "layered_materials.png";
    const char* write = std::getenv("DUNMARCH_WRITE_REFERENCES");
    if (write && std::string(write) == "1") {
        std::vector<uint8_t> png;
        ASSERT_EQ(platform::d3dx::EncodePng(image.bytes.data(), image.width, image.height, D3DFMT_A8R8G8B8, png),
                  D3D_OK);
        std::filesystem::create_directories(stored.parent_path());
        std::ofstream(stored, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                       std::streamsize(png.size()));
        GTEST_SKIP() << "wrote " << stored << ": look at it before committing";
    }
    glstage::ExpectStageLikeTheLightingReference(image, stageVertex_, stagePixel_);
    std::ifstream in(stored, std::ios::binary);
    ASSERT_TRUE(in) << "no stored reference " << stored;
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    platform::d3dx::DecodedImage decoded;
    ASSERT_EQ(platform::d3dx::DecodePng(file.data(), file.size(), platform::d3dx::ImageLimits{}, true, decoded),
              D3D_OK);
    ASSERT_EQ(decoded.width, kWidth);
    ASSERT_EQ(decoded.height, kHeight);
    d3d::test::CapturedImage expected = image;
    expected.bytes = decoded.texels;
    if (decoded.format == D3DFMT_X8R8G8B8) {
        for (size_t i = 3; i < expected.bytes.size(); i += 4) {
            expected.bytes[i] = image.bytes[i];
        }
    }
    const auto comparison =
        d3d::test::CompareImages(image, expected, 2, 0.005, ::testing::TempDir(), "layered_materials_stored");
    EXPECT_TRUE(comparison.passed) << comparison.message << " largest " << comparison.largestDifference << " share "
                                   << comparison.shareBeyondOne;
}

}  // namespace
