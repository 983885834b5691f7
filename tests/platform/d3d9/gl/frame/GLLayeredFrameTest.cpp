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
#include "display/dx9/DspStateCacheDX9.h"
#include "materials/DspMaterialDraw.h"
#include "materials/DspStaticMesh.h"
#include "materials/MtlLayered.h"
#include "materials/MtlMaterialCallbacks.h"
#include "ShdFamilies.h"
#include "platform/d3d9/d3dx/D3DXImageLibraries.h"
#include "scene/ScnRenderEnvironment.h"
#include "tests/platform/d3d9/gl/GLTestDevice.h"
#include "tests/platform/d3d9/gl/frame/GLMeshFileFrame.h"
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
constexpr float kBend = 40.0f * 3.14159265f / 180.0f;
// Both strips lie flat in this plane. ExpectCentresLikeTheReference relies on it when it solves
// for points with the normal (0, 0, -1) and the distance -kStripZ.
constexpr float kStripZ = 7.0f;

// Sub-mesh 0 the stage, 1 to 8 the 'mn' boxes (flags: overlay 1, light
// map 2, specular map 4), 9 and 10 the strips ('st' flags: overlays 3).
struct SMember {
    // Read as exactly two characters by MtlTypeCode. Past entry 0, a first letter 'm' also selects
    // the box textures in LayeredMeshFile, and anything else gets the strip textures.
    const char* code;
    uint32_t flags;
};
// The position in this table is the sub-mesh number, its group and its index in drawn_. It also
// sets a box's place in the row and its normal map tiling, so reordering entries changes the
// picture, and the strips have to stay last.
const SMember kMembers[] = {
    {"md", 0}, {"mn", 0}, {"mn", 1}, {"mn", 4}, {"mn", 5}, {"mn", 2}, {"mn", 3}, {"mn", 6}, {"mn", 7},
    {"st", 0}, {"st", 3},
};
// Has to be the index of the first 'st' entry: the boxes are the entries from 1 up to it, and i -
// kFirstStrip indexes kStripX and the skins.
constexpr size_t kFirstStrip = 9;

// The light-map coordinates (Tex3) beside the compressed stream.
tool::SMeshRecord WithThirdCoordinates(tool::SMeshRecord compressed, const tool::SMeshRecord& plain)
{
    tool::SMeshStream third;
    third.format = 0x80000;
    third.stride = 8;
    // One entry for each vertex of `plain`, in its order. The caller passes the box that the
    // compressed mesh was made from, so that the entries of the two streams pair up.
    for (const gltest::LitSceneVertex& v : Vertices(plain)) {
        // The axes are swapped and shrunk to 0.1 .. 0.9, so u = 0 gives 0.1 and u = 1 gives 0.9.
        // The centre check samples the light maps with the same formula; change both together.
        for (const float f : {v.v * 0.8f + 0.1f, v.u * 0.8f + 0.1f}) {
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            // Low byte first by shifting, so the stream's layout does not depend on the byte order
            // of the machine that builds it.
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
        // 2s is the distance from x0, and the weight climbs from 0 at 0.75 to 1 at 1.25. Of the
        // nine columns only the middle one is blended: column 3 lies at 0.75 (weight 0), column 4
        // at 1.0 (0.5), column 5 at 1.25 (1).
        const float w1 = std::clamp((2.0f * s - 0.75f) / 0.5f, 0.0f, 1.0f);
        // The second weight is the remainder, not rounded by itself, so the pair adds up to 255.
        // At 0.5 this gives 128 and 127, where rounding both would give 256.
        const uint8_t b1 = uint8_t(std::lround(w1 * 255.0f)), b0 = uint8_t(255 - b1);
        for (int row = 0; row < 2; ++row) {
            tool::SCompressedVertex v;
            v.position = {x0 + 2.0f * s, y0 + 0.6f * float(row), kStripZ};
            v.normal = {0.0f, 0.0f, -1.0f};
            v.tangent = {1.0f, 0.0f, 0.0f};
            v.binormal = {0.0f, 1.0f, 0.0f};
            // Coordinates run from -1 to 1 where the centre check samples from 0 to 1: s = 0.25 is
            // stored as -0.5.
            v.uv1 = {s * 2.0f - 1.0f, float(row) * 2.0f - 1.0f};
            // The second set has the axes swapped, so an overlay read with the wrong set shows up.
            // The centre check samples the overlays at (row, s) to match.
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
        // Vertices were pushed lower then upper for each column, so column c owns 2c and 2c + 1.
        // The first segment becomes the triangles 0, 1, 3 and 0, 3, 2.
        const uint32_t a = 2 * c;
        // Clockwise as seen from the camera.
        mesh.indices.insert(mesh.indices.end(), {a, a + 1, a + 3, a, a + 3, a + 2});
    }
    // The box is taller than the 0.6 of the flat strip because bone 1 lifts the far half. The far
    // upper corner, 1.0 right of the joint and 0.3 above it, ends at about y0 + 1.17.
    const float bounds[6] = {x0, y0, kStripZ - 0.1f, x0 + 2.0f, y0 + 2.0f, kStripZ + 0.1f};
    std::copy_n(bounds, 6, mesh.bounds);
    return mesh;
}

// Left edges of the two strips. The mesh, the bones' joints and the centre check each start from
// these and kStripY, so a strip moves as a whole when they change.
constexpr float kStripX[2] = {-3.4f, 0.9f};
constexpr float kStripY = 1.0f;

// Turns kMembers into the bytes of one mesh file, one sub-mesh and one material for each entry.
// Geometry depends on the index, while the material's flags are copied from the table unchanged.
std::vector<uint8_t> LayeredMeshFile()
{
    tool::SMeshFile file;
    for (size_t i = 0; i < std::size(kMembers); ++i) {
        const SMember& m = kMembers[i];
        tool::SMeshFile::SubMesh sub;
        if (i == 0) {
            sub.mesh = Stage();
        } else if (i < kFirstStrip) {
            // The boxes stand in a row, 0.95 apart: box 1 at x = -3.4, box 8 at x = 3.25.
            // ExpectCentresLikeTheReference builds the same boxes again to find their faces, so
            // centre, size and the last argument must agree there.
            const CMatVector3 centre(-3.4f + float(i - 1) * 0.95f, 0.4f, 4.6f);
            const tool::SMeshRecord box = gltest::LitSceneBox(centre, CMatVector3(0.28f, 0.28f, 0.28f),
                                                              0.45f + 0.08f * float(i));
            sub.mesh = Compressed(box);
            // Only the members that take light maps get the third stream; the other boxes keep the
            // compressed stream alone.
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
            // Each box names the same four textures whatever its flags, so what differs between
            // the forms comes from the flags and not from the material's inputs.
            sub.material.textures = {{kDspIdDiffuse, "diffuse", 0},
                                     {kDspIdNormals, "normals", 0},
                                     {DspCustomId(1), "overlay", 0},
                                     {kDspIdSpecular, "specular", 0}};
            sub.material.colors = {{kDspIdSpecular, 0.9f, 0.8f, 0.6f}, {DspCustomId(1), 0.3f, 0.6f, 0.9f}};
            sub.material.AddScalar(DspCustomId(1), 0.35f);
            // The first value is matched by wrapU in the centre check: odd boxes repeat the normal
            // map twice across, even ones once.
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
std::vector<uint8_t> SmoothTextureBytes(uint32_t seed, float amplitude, uint8_t alpha)
{
    std::vector<uint8_t> bytes;
    // One wave per texture width. The seed is a phase in radians, not the start of a random
    // sequence, so the same arguments give the same bytes again.
    const float k = 2.0f * 3.14159265f / float(glstage::kSize), phase = float(seed);
    // The amplitude is in levels about 128 and has to stay below 128 for the cast to hold the
    // result. The largest used, 120, spans 8 to 248.
    auto level = [&](float wave) { return uint8_t(std::lround(128.0f + amplitude * wave)); };
    for (uint32_t y = 0; y < glstage::kSize; ++y) {
        for (uint32_t x = 0; x < glstage::kSize; ++x) {
            const float fx = float(x), fy = float(y);
            bytes.insert(bytes.end(), {level(std::sin(k * (fx + fy) + 2.0f * phase)),  // B
                                       level(std::cos(k * (fy + fx / 2) + phase)),     // G
                                       level(std::sin(k * fx + phase)),                // R
                                       alpha ? alpha : uint8_t(x * 8)});
        }
    }
    return bytes;
}

// Writes the texels as a DDS file for the renderer to load. SmoothTexture takes its texels from
// the same function, so both sides of the comparison start from equal bytes.
void WriteSmoothTexture(const std::filesystem::path& path, uint32_t seed, float amplitude, uint8_t alpha)
{
    tools::d3dx::DdsShape shape;
    shape.width = shape.height = glstage::kSize;
    shape.data = SmoothTextureBytes(seed, amplitude, alpha);
    const tools::d3dx::Bytes dds = tools::d3dx::DdsFile(shape);
    // The stream is a temporary and closes at the end of this statement, so the file is flushed
    // before the function returns.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(dds.data()), std::streamsize(dds.size()));
}

// The same texels for the C++ reference.
shdtest::CTestTexture SmoothTexture(uint32_t seed, float amplitude, uint8_t alpha)
{
    const std::vector<uint8_t> bytes = SmoothTextureBytes(seed, amplitude, alpha);
    std::vector<shdtest::Vec4> texels;
    for (size_t i = 0; i < bytes.size(); i += 4) {
        // The bytes are stored B, G, R, A and the reference wants R, G, B, A in 0 .. 1, hence the
        // indices 2, 1, 0, 3. An alpha of 200 becomes about 0.784.
        texels.push_back({bytes[i + 2] / 255.0f, bytes[i + 1] / 255.0f, bytes[i] / 255.0f, bytes[i + 3] / 255.0f});
    }
    return shdtest::CTestTexture(glstage::kSize, glstage::kSize, texels);
}

// The textures, by name: seed, amplitude, alpha.
struct STextureSpec {
    const char* name;
    uint32_t seed;
    float amplitude;
    // Zero asks for the ramp and does not mean transparent. The two overlays use it, so their
    // alpha changes across the texture.
    uint8_t alpha;
};
// SetUp writes the files from this table and Texture() rebuilds the texels from it, which keeps
// renderer and reference in step. The names have to match those given to the materials in
// LayeredMeshFile.
const STextureSpec kTextures[] = {{"diffuse", 2, 90.0f, 255},      {"specular", 3, 90.0f, 200},
                                  {"overlay", 4, 90.0f, 0},        {"normals", 5, 40.0f, 255},
                                  {"skin", 6, 90.0f, 255},         {"translucency", 10, 120.0f, 255},
                                  {"overlay_b", 11, 90.0f, 0},     {"lightmap_a", 8, 90.0f, 255},
                                  {"lightmap_b", 9, 60.0f, 160}};

shdtest::CTestTexture Texture(const char* name)
{
    for (const STextureSpec& t : kTextures) {
        if (std::string(t.name) == name) {
            return SmoothTexture(t.seed, t.amplitude, t.alpha);
        }
    }
    // An unknown name fails the test but still returns a texture of one zero texel, so the caller
    // can run on and report its other results.
    ADD_FAILURE() << name;
    return shdtest::CTestTexture(1, 1, {{0, 0, 0, 0}});
}

// A unit vector as the compressed vertex carries it.
shdtest::Vec3 Packed(const std::array<float, 3>& v)
{
    // Packing to eight bits and back gives the reference the same rounding as the vertex stream.
    // Zero has no exact byte: 128 comes back as about 0.004 and 127 as about -0.004. x sits in
    // bits 16 to 23, y in 8 to 15, z in 0 to 7.
    const uint32_t c = tool::PackVectorColor(v);
    return {float((c >> 16) & 0xFF) / 255.0f * 2.0f - 1.0f, float((c >> 8) & 0xFF) / 255.0f * 2.0f - 1.0f,
            float(c & 0xFF) / 255.0f * 2.0f - 1.0f};
}

// Works in the order Load, DrawFrame, ExpectCentresLikeTheReference. DrawFrame leaves in drawn_
// the constants and shader variant of each draw, and the centre check computes its expected
// colours from those, not from the values given to the materials.
class GLLayeredFrameTest : public glstage::MeshFileFrameFixture {
protected:
    void SetUp() override
    {
        // The base comes first because the lines below write into the folder of scene_. The
        // textures must be there before Load() brings in the materials that name them.
        MeshFileFrameFixture::SetUp();
        const std::filesystem::path art = scene_->Folder() / "art";
        WriteTexture(art / "stage.dds", 1, 255);
        for (const STextureSpec& t : kTextures) {
            WriteSmoothTexture(art / (std::string(t.name) + ".dds"), t.seed, t.amplitude, t.alpha);
        }
    }
    bool Load() { return LoadMeshFile(LayeredMeshFile(), std::size(kMembers)); }

    // Bone 1 turns by kBend about z around the joint at the strip's middle.
    static std::vector<CMatVector4> Bones(float x0)
    {
        const float c = std::cos(kBend), s = std::sin(kBend);
        const float jx = x0 + 1.0f, jy = kStripY + 0.3f;
        // Three rows for each bone, the translation in the fourth column. Bone 0 is the identity;
        // bone 1 has the translation j - R * j, which maps the joint onto itself: c * jx - s * jy
        // + (jx - c * jx + s * jy) = jx.
        return {CMatVector4(1, 0, 0, 0), CMatVector4(0, 1, 0, 0), CMatVector4(0, 0, 1, 0),
                CMatVector4(c, -s, 0, jx - c * jx + s * jy), CMatVector4(s, c, 0, jy - s * jx - c * jy),
                CMatVector4(0, 0, 1, 0)};
    }

    // Needs a successful Load(). Draws the sub-meshes in table order and, after each draw, repeats
    // it in the reference renderer and reads back the pixel constants, before the next draw can
    // replace them.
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
        // The context and the skins hold plain pointers to the binding, the slots and the bone
        // rows, so these locals have to live until the last draw of the loop.
        const SDspLightMapBinding binding = LightMapBinding();
        const uint16_t slots[2] = {0, 1};
        const std::vector<CMatVector4> bones[2] = {Bones(kStripX[0]), Bones(kStripX[1])};
        const SDspSkin skins[2] = {{slots, 2, bones[0].data(), false}, {slots, 2, bones[1].data(), false}};

        AimCamera();
        d3d::test::CapturedImage image;
        EXPECT_TRUE(frame_.display->BeginFrame());
        EXPECT_TRUE(view.Begin(1, true, true));
        view.Clear(3, gltest::CLitScene::kBackground);
        for (size_t i = 0; i < mesh_->subMeshes.size(); ++i) {
            const CDspMeshFile::SSubMesh& sub = mesh_->subMeshes[i];
            // The index test keeps the strips without a light map whatever their state word says.
            const bool lightMapped = (sub.material->stateWord & kMtlStateLightMapped) != 0 && i < kFirstStrip;
            // One context serves the whole loop, so both pointers are set anew for each draw; null
            // clears what the previous member left.
            context.lightMap = lightMapped ? &binding : nullptr;
            context.skin = i >= kFirstStrip ? &skins[i - kFirstStrip] : nullptr;
            DspRenderMesh(*sub.mesh, view, CMatMatrix43(), context, *sub.material, nullptr);
            // Has to follow its draw directly, while the device still holds that draw's state.
            mirror.Repeat(frame_.Device());
            if (i == 0) {
                KeepStageConstants();
            }
            // What the layered draw's pixel program read.
            SDrawn& drawn = drawn_[i];
            // The vector is sized first because the device writes all the registers straight into
            // its storage.
            drawn.pixel.resize(kPixelRegisters);
            frame_.Device()->GetPixelShaderConstantF(0, drawn.pixel[0].data(), kPixelRegisters);
            // Stays null for the stage, so the search below is skipped and the stage's entry keeps
            // a null shader.
            CMtlFamilyHandler* handler = nullptr;
            if (i >= kFirstStrip) {
                handler = CMtlSkinLayeredHandler::Get();
            } else if (i > 0) {
                handler = CMtlTangentNormalLayeredHandler::Get();
            }
            // The draw does not report which variant it chose, so the bound handle is looked up
            // among the variants of the member's handler. A negative handle matches nothing.
            const int32_t bound = DspEngine().renderStateCache->pixelShader;
            for (uint32_t w = 0; handler && w < handler->pixelShaderCount; ++w) {
                CDspGeneratedPixelShader* ps = handler->pixelShaders[w];
                for (uint32_t v = 0; v < ps->GetVariantCount(); ++v) {
                    if (bound >= 0 && ps->GetVariantHandle(v) == bound) {
                        drawn.shader = ps;
                        // Taken right after the draw, because a later draw, or Register(), selects
                        // other flags in the same shader object.
                        drawn.flags = ps->GetCurrentFlags();
                    }
                }
            }
        }
        // The picture is taken while the view is still open, before End and EndFrame.
        EXPECT_TRUE(frame_.Capture(image));
        view.End(nullptr, true);
        EXPECT_TRUE(frame_.display->EndFrame());
        return image;
    }

    void ExpectCentresLikeTheReference(const d3d::test::CapturedImage& image);

    static constexpr uint32_t kPixelRegisters = 224;
    // What one draw left behind. The shader is borrowed from its handler, not owned, and is null
    // when no variant matched, so callers test it before they ask for registers.
    struct SDrawn {
        std::vector<shdtest::Vec4> pixel;
        CDspGeneratedPixelShader* shader = nullptr;
        uint32_t flags = 0;
        // The register of an entry of the variant drawn, -1 without.
        int32_t Register(uint32_t entry) const
        {
            // An entry's register can differ between variants, so the drawn one is selected before
            // the lookup. Reset comes last so that the shader does not keep this selection.
            shader->Select(flags, nullptr);
            const int32_t reg = shader->GetEntry(entry);
            shader->Reset();
            return reg;
        }
        std::vector<shdtest::Vec4> Registers(uint32_t entry, uint32_t count) const
        {
            const int32_t reg = Register(entry);
            EXPECT_GE(reg, 0) << "entry " << entry;
            // A missing entry is reported, then answered with `count` default vectors, so callers
            // that index the result can go on.
            if (reg < 0) {
                return std::vector<shdtest::Vec4>(count);
            }
            return std::vector<shdtest::Vec4>(pixel.begin() + reg, pixel.begin() + reg + count);
        }
    };
    SDrawn drawn_[std::size(kMembers)];
};

// Twenty pixel centres on flat faces: two on the face of each box that
// looks most toward the camera, two on the unbent half of each strip,
// against the C++ references of the 'mn' and 'st' programs with the
// constants each draw left.
void GLLayeredFrameTest::ExpectCentresLikeTheReference(const d3d::test::CapturedImage& image)
{
    using shdtest::Vec3;
    using shdtest::Vec4;
    // The view registers are taken from the stage's draw. The camera does not move within the
    // frame, so one copy serves the boxes and strips too.
    shdtest::SViewBlock view;
    for (int r = 0; r < 11; ++r) {
        view.c[r] = stageVertex_[r];
    }
    // Rows of the transform from world to clip space: 0 gives x, 1 gives y and 3 gives w. World
    // points go in directly, without a matrix of their own.
    const Vec4 m[4] = {view.c[3], view.c[4], view.c[5], view.c[6]};
    const Vec3 camera = {view.c[7][0], view.c[7][1], view.c[7][2]};
    const auto linear = shdtest::Settings(platform::d3d9::shader::TextureFilter::Linear);
    const auto wrapping =
        shdtest::Settings(platform::d3d9::shader::TextureFilter::Linear, platform::d3d9::shader::TextureAddress::Wrap);
    const shdtest::CTestTexture diffuse = Texture("diffuse"), specular = Texture("specular"),
                                overlay = Texture("overlay"), normals = Texture("normals"), skin = Texture("skin"),
                                translucency = Texture("translucency"), overlayB = Texture("overlay_b"),
                                mapA = Texture("lightmap_a"), mapB = Texture("lightmap_b");
    // The pixel a world point falls in, and the point of the plane (n, d)
    // under that pixel's centre.
    auto pixelOf = [&](const Vec3& p, uint32_t& x, uint32_t& y) {
        const Vec4 q = {p[0], p[1], p[2], 1};
        const float w = shdtest::Dot4(m[3], q);
        // Direct3D 9 has pixel centres at whole coordinates, so the nearest integer is the pixel
        // and no half is added: x / w = 0 falls on kWidth / 2. The point must be on screen, since
        // the result is unsigned.
        x = uint32_t(std::lround((shdtest::Dot4(m[0], q) / w + 1.0f) * 0.5f * float(kWidth)));
        y = uint32_t(std::lround((1.0f - shdtest::Dot4(m[1], q) / w) * 0.5f * float(kHeight)));
    };
    auto pointAt = [&](uint32_t x, uint32_t y, const Vec3& n, float d) {
        // Three planes meet in the wanted point. x / w = nx rewrites to (m0 - nx * m3) . (p, 1) =
        // 0, likewise for y, and the third is n . p = d. The constant parts move to the right-hand
        // side b.
        const float nx = 2.0f * float(x) / float(kWidth) - 1.0f, ny = 1.0f - 2.0f * float(y) / float(kHeight);
        float a[3][3], b[3];
        for (int c = 0; c < 3; ++c) {
            a[0][c] = m[0][size_t(c)] - nx * m[3][size_t(c)];
            a[1][c] = m[1][size_t(c)] - ny * m[3][size_t(c)];
            a[2][c] = n[size_t(c)];
        }
        b[0] = -(m[0][3] - nx * m[3][3]);
        b[1] = -(m[1][3] - ny * m[3][3]);
        b[2] = d;
        auto det = [](const float (&k)[3][3]) {
            return k[0][0] * (k[1][1] * k[2][2] - k[1][2] * k[2][1]) - k[0][1] * (k[1][0] * k[2][2] - k[1][2] * k[2][0]) +
                   k[0][2] * (k[1][0] * k[2][1] - k[1][1] * k[2][0]);
        };
        // Cramer's rule: each coordinate is the determinant with its column replaced by b, over
        // this one. It is zero when the pixel's ray runs parallel to the plane, so only faces
        // turned toward the camera may be passed.
        const float whole = det(a);
        Vec3 p;
        for (int c = 0; c < 3; ++c) {
            float k[3][3];
            // A fresh copy for each coordinate, since the replacement overwrites a column.
            std::memcpy(k, a, sizeof(k));
            for (int r = 0; r < 3; ++r) {
                k[r][c] = b[r];
            }
            p[size_t(c)] = det(k) / whole;
        }
        return p;
    };
    auto inputsAt = [&](const Vec3& p, const Vec3& normal) {
        // The vertex reference runs on the point itself to get the eye vector and fog there. No
        // skinning is needed even for the strips, as the checked points lie where bone 0, the
        // identity, has full weight.
        shdtest::SSkinnedVertex vertex{{p[0], p[1], p[2], 1}, normal, {}, {0, 0, 0, 0}};
        const shdtest::SMeshVertexResult r = shdtest::MeshVertex(view, {}, vertex, shdtest::ESkin::None);
        return shdtest::SPixelInputs{p, normal, r.eye, {r.fogColour[0], r.fogColour[1], r.fogColour[2], r.fog}};
    };
    auto expectPixel = [&](uint32_t x, uint32_t y, const Vec4& expected) {
        const uint8_t* actual = image.Pixel(x, y);
        for (int c = 0; c < 3; ++c) {
            // Clamped as an eight-bit target does, so an expected 1.3 is compared as 255. The
            // image stores B, G, R, hence the index 2 - c; alpha is not compared.
            const float want = std::min(std::max(expected[size_t(c)], 0.0f), 1.0f) * 255.0f;
            EXPECT_NEAR(float(actual[2 - c]), want, 2.0f) << "channel " << c;
        }
    };
    auto lightsOf = [&](const SDrawn& drawn, uint32_t lightsEntry, uint32_t ambientEntry) {
        shdtest::SLightArrays a;
        // Two registers for each light, as many lights as the drawn variant's flags say.
        a.lights = drawn.Registers(lightsEntry, 2 * DspPixelLightCount(drawn.flags));
        // A variant may have no ambient entry. Asking Register() first avoids the failure that
        // Registers() would record, and the ambient terms then keep their defaults.
        if (drawn.Register(ambientEntry) >= 0) {
            const std::vector<Vec4> ambient = drawn.Registers(ambientEntry, 2);
            a.ambient[0] = ambient[0];
            a.ambient[1] = ambient[1];
        }
        return a;
    };
    uint32_t checked = 0;
    for (size_t i = 1; i < kFirstStrip; ++i) {
        const SDrawn& drawn = drawn_[i];
        ASSERT_NE(drawn.shader, nullptr) << i;
        using E = CShdPS_TangentNormalSpecularLayered;
        // The code below uses the entry numbers of one program for its layered or plain sibling;
        // this stops the build if those numbers drift apart.
        static_assert(E::kLights == CShdPS_TangentNormalSpecular::kLights &&
                      CShdPS_TangentNormal::kLights == CShdPS_TangentNormalLayered::kLights);
        const bool overlayed = (kMembers[i].flags & CMtlTangentNormalLayered::kUseOverlay) != 0;
        const bool mapped = (kMembers[i].flags & CMtlTangentNormalLayered::kUseSpecularMap) != 0;
        const bool lightMapped = (kMembers[i].flags & CMtlTangentNormalLayered::kSupportsLightMap) != 0;
        const uint32_t lightsEntry = mapped ? E::kLights : CShdPS_TangentNormal::kLights;
        const uint32_t selfEntry = mapped ? E::kSelfillum : CShdPS_TangentNormal::kSelfillum;
        const shdtest::SLightArrays a = lightsOf(drawn, lightsEntry, CShdPS_TangentNormal::kAmbient);
        const Vec4 self = drawn.Registers(selfEntry, 1)[0];
        // With a specular map the colour comes from the texture, so the constant is read only from
        // the variants without one.
        const Vec4 constantSpecular = mapped ? Vec4{} : drawn.Registers(CShdPS_TangentNormal::kSpecular, 1)[0];
        EXPECT_EQ((drawn.flags & kDspPsCustom) != 0, lightMapped);
        const float wrapU = i % 2 ? 2.0f : 1.0f;
        // The box's faces, four corners each; the one most toward the camera.
        const CMatVector3 centre(-3.4f + float(i - 1) * 0.95f, 0.4f, 4.6f);
        const std::vector<gltest::LitSceneVertex> v = Vertices(
            gltest::LitSceneBox(centre, CMatVector3(0.28f, 0.28f, 0.28f), 0.45f + 0.08f * float(i)));
        size_t best = 0;
        float facing = -1.0f;
        // Four consecutive vertices make one face. Its first corner stands for the whole face when
        // the direction to the camera is compared with the normal.
        for (size_t f = 0; f < v.size(); f += 4) {
            const Vec3 toCamera = shdtest::Normalise({camera[0] - v[f].x, camera[1] - v[f].y, camera[2] - v[f].z});
            const float e = shdtest::Dot3(toCamera, {v[f].nx, v[f].ny, v[f].nz});
            if (e > facing) {
                facing = e;
                best = f;
            }
        }
        const gltest::LitSceneVertex& c0 = v[best];
        // Corners 1 and 3 are the neighbours of corner 0, so these edges span the face: u grows
        // along e1 and v along e3.
        const Vec3 e1 = {v[best + 1].x - c0.x, v[best + 1].y - c0.y, v[best + 1].z - c0.z};
        const Vec3 e3 = {v[best + 3].x - c0.x, v[best + 3].y - c0.y, v[best + 3].z - c0.z};
        const Vec3 n = {c0.nx, c0.ny, c0.nz};
        const float d = shdtest::Dot3(n, {c0.x, c0.y, c0.z});
        for (const auto& at : {std::array<float, 2>{0.35f, 0.4f}, std::array<float, 2>{0.62f, 0.66f}}) {
            const Vec3 aim = {c0.x + e1[0] * at[0] + e3[0] * at[1], c0.y + e1[1] * at[0] + e3[1] * at[1],
                              c0.z + e1[2] * at[0] + e3[2] * at[1]};
            uint32_t x, y;
            pixelOf(aim, x, y);
            SCOPED_TRACE(testing::Message() << "box " << i << " pixel " << x << ", " << y);
            // The aim was rounded to a whole pixel, so the point under that pixel's centre is
            // computed again, and the texture coordinates come from it and not from the aim.
            const Vec3 p = pointAt(x, y, n, d);
            const Vec3 rel = {p[0] - c0.x, p[1] - c0.y, p[2] - c0.z};
            // Projecting on an edge and dividing by its squared length gives the fraction along
            // it. That is a texture coordinate only because the two edges are at right angles.
            const float u = shdtest::Dot3(rel, e1) / shdtest::Dot3(e1, e1);
            const float w = shdtest::Dot3(rel, e3) / shdtest::Dot3(e3, e3);
            // Keeps the sample off the face's borders, where a neighbouring face could cover the
            // pixel.
            ASSERT_TRUE(u > 0.1f && u < 0.9f && w > 0.1f && w < 0.9f) << u << " " << w;
            const Vec3 packedNormal = Packed({n[0], n[1], n[2]});
            shdtest::SPixelInputs in = inputsAt(p, packedNormal);
            // Only the normal map is tiled. With wrapU = 2, u = 0.62 samples at 1.24, which wraps
            // to 0.24; the other layers use the plain coordinates.
            const Vec4 texel = shdtest::Sample(normals, wrapU > 1 ? wrapping : linear, u * wrapU, w);
            in.normal = shdtest::MapNormal(texel, true, Packed({1, 0, 0}), Packed({0, 0, 1}), packedNormal);
            const Vec4 dt = shdtest::Sample(diffuse, linear, u, w);
            const Vec4 ot = shdtest::Sample(overlay, linear, w, u);
            const Vec4 st = shdtest::Sample(specular, linear, u, w);
            const Vec4 at3 = shdtest::Sample(mapA, linear, w * 0.8f + 0.1f, u * 0.8f + 0.1f);
            const Vec4 bt3 = shdtest::Sample(mapB, linear, w * 0.8f + 0.1f, u * 0.8f + 0.1f);
            const bool spots = (drawn.flags & kDspPsPointLightsOnly) == 0;
            // DrawFrame adds only point lights beside the sun, so the variant without spot lights
            // is expected.
            EXPECT_FALSE(spots);
            // A null pointer tells the reference that the box lacks that layer, following the same
            // flags that went into the mesh file.
            expectPixel(x, y,
                        shdtest::TangentLayeredPixel(dt, overlayed ? &ot : nullptr, mapped ? &st : nullptr,
                                                     constantSpecular, self, lightMapped ? &at3 : nullptr,
                                                     lightMapped ? &bt3 : nullptr, a, in, false,
                                                     (drawn.flags & kDspPsLowQuality) != 0));
            ++checked;
        }
    }
    for (size_t i = kFirstStrip; i < std::size(kMembers); ++i) {
        const SDrawn& drawn = drawn_[i];
        ASSERT_NE(drawn.shader, nullptr) << i;
        const bool tinted = kMembers[i].flags != 0;
        static_assert(CShdPS_Skin::kLights == CShdPS_SkinTinted::kLights &&
                      CShdPS_Skin::kColours == CShdPS_SkinTinted::kColours);
        const shdtest::SLightArrays a = lightsOf(drawn, CShdPS_Skin::kLights, CShdPS_Skin::kAmbient);
        const std::vector<Vec4> colours = drawn.Registers(CShdPS_Skin::kColours, 3);
        const Vec4 scalars = drawn.Registers(CShdPS_Skin::kScalars, 1)[0];
        // LayeredMeshFile gives the strips no scalars, so these four values must arrive from
        // outside the mesh file. They are fixed here because the reference is fed with them.
        EXPECT_EQ(scalars, (Vec4{3.0f, 15.0f, 0.1f, 0.2f}));
        const float x0 = kStripX[i - kFirstStrip];
        const Vec3 n = {0, 0, -1};
        // The first number is a distance in x, not a fraction: 0.3 gives s = 0.15 and 0.55 gives s
        // = 0.275. The second is a fraction of the height.
        for (const auto& at : {std::array<float, 2>{0.3f, 0.35f}, std::array<float, 2>{0.55f, 0.65f}}) {
            uint32_t x, y;
            pixelOf({x0 + at[0], kStripY + 0.6f * at[1], kStripZ}, x, y);
            SCOPED_TRACE(testing::Message() << "strip " << i << " pixel " << x << ", " << y);
            const Vec3 p = pointAt(x, y, n, -kStripZ);
            const float s = (p[0] - x0) / 2.0f, row = (p[1] - kStripY) / 0.6f;
            // Bone 1 gains weight from s = 0.375, so the limit of 0.35 keeps the points on the
            // half that does not bend, where the plane used above still holds.
            ASSERT_TRUE(s > 0.05f && s < 0.35f && row > 0.1f && row < 0.9f) << s << " " << row;
            const Vec3 packedNormal = Packed({0, 0, -1});
            shdtest::SPixelInputs in = inputsAt(p, packedNormal);
            const Vec4 texel = shdtest::Sample(normals, linear, s, row);
            in.normal = shdtest::MapNormal(texel, true, Packed({1, 0, 0}), Packed({0, 1, 0}), packedNormal);
            const Vec4 dt = shdtest::Sample(skin, linear, s, row);
            const Vec4 mt = shdtest::Sample(translucency, linear, s, row);
            const Vec4 ot = shdtest::Sample(overlay, linear, row, s);
            const Vec4 bt = shdtest::Sample(overlayB, linear, row, s);
            const Vec4 colourArray[3] = {colours[0], colours[1], colours[2]};
            expectPixel(x, y,
                        shdtest::SkinPixel(dt, tinted ? &ot : nullptr, tinted ? &bt : nullptr, mt, colourArray,
                                           scalars, a, in, (drawn.flags & kDspPsLowQuality) != 0));
            ++checked;
        }
    }
    // Eight boxes and two strips with two points each; the count catches a loop that ran over
    // fewer members than the table has.
    EXPECT_EQ(checked, 20u);
}

PICTURE_CHECK_F(GLLayeredFrameTest, LayeredBoxesAndSkinnedStripsMatchTheReferenceRendererAndTheStoredImage)
{
    GL_REQUIRE_CONTEXT(MakeDisplay());
    ASSERT_TRUE(Load());
    d3d::test::ReferenceRenderer reference(kWidth, kHeight);
    // Shifts the reference's sample points by the rest of the half pixel that the GL back end does
    // not apply: a share of 1 gives no offset, a share of 0 gives half a pixel.
    reference.SetSampleOffset((1.0f - d3d::kGLHalfPixelShare) / 2.0f);
    // Cleared here to the same background as the view, before DrawFrame starts repeating draws
    // into it.
    reference.Clear(gltest::CLitScene::kBackground, 1.0f);
    const d3d::test::CapturedImage image = DrawFrame(reference);
    EXPECT_TRUE(d3d::test::ValidationErrors(frame_.Device()).empty());
    gltest::ExpectLikeReference(image, reference, "layered_materials");

    // Skipping ends the test here, so a run that writes the picture does not go on to compare the
    // image with the file it has just written. The comparison with the reference renderer has
    // already run.
    if (glstage::WriteStoredPictureWhenAsked(image, "layered_materials")) {
        GTEST_SKIP() << "wrote the stored picture: look at it before committing";
    }
    glstage::ExpectStageLikeTheLightingReference(image, stageVertex_, stagePixel_);
    ExpectCentresLikeTheReference(image);
    glstage::ExpectLikeStoredPicture(image, "layered_materials");
}

}  // namespace
