// A shadow map drawn on the OpenGL back end: a box and a soft-skinned strip
// bent at its joint, handed in by their nodes and drawn with the map's
// caster material after the light camera is fitted to a view over them.
// The R32F map equals the reference renderer's run of the same draws, and a
// receiver taken through the Standard family's shadow-map variant finds the
// box's depth under the box and the clear value beside it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "ShdFamilies.h"
#include "base/BaseMemoryStream.h"
#include "display/DspContext.h"
#include "display/DspMesh.h"
#include "display/DspView.h"
#include "display/dx9/DspShadowMapDX9.h"
#include "materials/DspMeshFile.h"
#include "materials/DspStaticMesh.h"
#include "materials/DspStdMaterials.h"
#include "math/MatFrustum.h"
#include "platform/d3d9/core/D3D9Test.h"
#include "scene/ScnNode.h"
#include "tests/platform/d3d9/gl/GLTestDevice.h"
#include "tests/platform/d3d9/gl/scene/GLLitSceneFixture.h"
#include "tests/scene/ScnTestSupport.h"
#include "tests/shaders/ShdReference.h"
#include "tools/ToolMeshFileWriter.h"

namespace {

using scntest::CCastingNode;

namespace d3d = platform::d3d9;
using shdtest::Vec4;

constexpr uint32_t kMapSize = 256;
constexpr float kClear = 1.0f;  // 0xFFFFFFFF in an R32F target
constexpr float kBend = 40.0f * 3.14159265f / 180.0f;
constexpr float kStripHeight = 2.5f;

void PutFloats(std::vector<uint8_t>& bytes, std::initializer_list<float> values)
{
    for (float v : values) {
        uint8_t b[4];
        std::memcpy(b, &v, 4);
        bytes.insert(bytes.end(), b, b + 4);
    }
}

std::unique_ptr<CDspMeshFile> Read(const tool::SMeshFile& file)
{
    const std::vector<uint8_t> bytes = tool::MeshFileChunkBytes(file);
    CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
    auto mesh = std::make_unique<CDspMeshFile>(in);
    return mesh->IsValid() && mesh->subMeshes.size() == 1 ? std::move(mesh) : nullptr;
}

// A box from y 1 to 2 over the unit square around the origin.
std::unique_ptr<CDspMeshFile> BoxFile()
{
    tool::SMeshFile file;
    tool::SMeshFile::SubMesh sub;
    sub.mesh.vertexCount = 8;
    tool::SMeshStream positions;
    for (int i = 0; i < 8; ++i)
        PutFloats(positions.data, {i & 1 ? 0.5f : -0.5f, i & 2 ? 2.0f : 1.0f, i & 4 ? 0.5f : -0.5f});
    sub.mesh.streams.push_back(positions);
    sub.mesh.indices = {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                        2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5};
    const float bounds[6] = {-0.5f, 1.0f, -0.5f, 0.5f, 2.0f, 0.5f};
    std::copy_n(bounds, 6, sub.mesh.bounds);
    file.subMeshes.push_back(sub);
    return Read(file);
}

// A strip along x from 0 to 2 at height 2.5, 0.6 wide, in eight segments:
// bone 0 holds x below 0.75, bone 1 beyond 1.25, blended between.
std::unique_ptr<CDspMeshFile> StripFile()
{
    tool::SMeshFile file;
    tool::SMeshFile::SubMesh sub;
    tool::SMeshStream positions;
    tool::SMeshStream skin;
    skin.format = 0xC;
    skin.stride = 8;
    const int columns = 9;
    for (int c = 0; c < columns; ++c) {
        const float x = 2.0f * float(c) / float(columns - 1);
        const float w1 = std::clamp((x - 0.75f) / 0.5f, 0.0f, 1.0f);
        const uint8_t b1 = uint8_t(std::lround(w1 * 255.0f)), b0 = uint8_t(255 - b1);
        for (float z : {0.0f, 0.6f}) {
            PutFloats(positions.data, {x, kStripHeight, z});
            // D3DCOLOR bytes B, G, R, A read as (R, G, B, A): weights (w0, w1),
            // bone slots (0, 1).
            skin.data.insert(skin.data.end(), {0, b1, b0, 0});
            skin.data.insert(skin.data.end(), {0, 1, 0, 0});
        }
    }
    sub.mesh.vertexCount = uint32_t(columns * 2);
    sub.mesh.streams = {positions, skin};
    for (uint32_t c = 0; c + 1 < uint32_t(columns); ++c) {
        const uint32_t a = 2 * c;
        // Both sides: the light may see either.
        sub.mesh.indices.insert(sub.mesh.indices.end(),
                                {a, a + 2, a + 3, a, a + 3, a + 1, a, a + 3, a + 2, a, a + 1, a + 3});
    }
    const float bounds[6] = {0.0f, 1.0f, 0.0f, 2.0f, 4.0f, 0.6f};
    std::copy_n(bounds, 6, sub.mesh.bounds);
    file.subMeshes.push_back(sub);
    return Read(file);
}

// A perspective camera over the scene from above and behind.
CMatFrustum CameraFrustum()
{
    CMatMatrix43 camera;
    MatMatrix43SetLookAt(camera, CMatVector3(0.0f, 6.0f, -5.0f), CMatVector3(0.0f, 0.5f, 0.0f),
                         CMatVector3(0.0f, 1.0f, 0.0f));
    CMatMatrix43 view;
    MatMatrix43InvertOrthogonal(camera, view);
    CMatMatrix44 view44;
    MatMatrix43ToMatrix44(view, view44);
    const float nearZ = 3.0f, farZ = 9.0f, y = 1.0f / 0.3f;
    const CMatMatrix44 projection(y, 0, 0, 0, 0, y, 0, 0, 0, 0, farZ / (farZ - nearZ), 1, 0, 0,
                                  -nearZ * farZ / (farZ - nearZ), 0);
    CMatMatrix44 viewProjection;
    DspMultiplyMatrix44(viewProjection, view44, projection);
    return CMatFrustum(viewProjection);
}

class ScnShadowMapFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gltest::UseSoftwareRendering();
        gltest::PrepareSceneEngine();
    }
    void TearDown() override
    {
        map_.reset();
        frame_.Release();
        gltest::ClearSceneEngine();
    }

    // The two rows of bone 1: a turn of kBend about z around the joint at x 1.
    static std::vector<CMatVector4> Bones()
    {
        const float c = std::cos(kBend), s = std::sin(kBend);
        return {CMatVector4(1, 0, 0, 0), CMatVector4(0, 1, 0, 0), CMatVector4(0, 0, 1, 0),
                CMatVector4(c, -s, 0, 1.0f - c + s * kStripHeight),
                CMatVector4(s, c, 0, kStripHeight - s - c * kStripHeight), CMatVector4(0, 0, 1, 0)};
    }

    gltest::CFrameDisplay frame_;
    std::unique_ptr<CDspShadowMapDX9> map_;
};

TEST_F(ScnShadowMapFrameTest, TheMapEqualsTheReferenceAndReceiversFindTheBoxsDepth)
{
    GL_REQUIRE_CONTEXT(frame_.Make(64, 64));
    IDirect3DDevice9* device = frame_.Device();
    DspRegisterShadowCasterMaterial(*frame_.display);
    map_.reset(frame_.display->CreateShadowMap(kMapSize, kMapSize));
    ASSERT_NE(map_, nullptr);
    ASSERT_NE(map_->casterMaterial, nullptr);
    map_->lightDirection = CMatVector3(0.3f, -1.0f, 0.2f).GetNormalized();
    map_->Setup(CameraFrustum());

    auto box = BoxFile();
    auto strip = StripFile();
    ASSERT_TRUE(box && strip);
    CCastingNode boxNode(*box, CMatVector3(0.0f, 0.0f, 0.0f));
    CCastingNode stripNode(*strip, CMatVector3(-2.5f, 0.0f, 0.5f));
    boxNode.AddShadowCaster(*map_);
    stripNode.AddShadowCaster(*map_);
    ASSERT_EQ(map_->casters.size(), 2u);

    const std::vector<CMatVector4> bones = Bones();
    const uint16_t slots[2] = {0, 1};
    const SDspSkin skin{slots, 2, bones.data(), false};

    d3d::test::ReferenceRenderer reference(kMapSize, kMapSize);
    reference.SetSampleOffset((1.0f - d3d::kGLHalfPixelShare) / 2.0f);
    reference.Clear(0xFFFFFFFFu, 1.0f);
    gltest::DrawMirror mirror(reference);

    ASSERT_TRUE(frame_.display->BeginFrame());
    ASSERT_TRUE(map_->view->Begin(0, true, true));
    map_->view->Clear(3, 0xFFFFFFFFu);
    d3d::test::ClearLogs(device);
    size_t drawn = 0;
    // Texels each caster's draw covers in the reference.
    std::vector<size_t> texelsOf;
    auto coveredNow = [&] {
        size_t n = 0;
        for (size_t i = 0; i < size_t(kMapSize) * kMapSize; ++i)
            n += reference.Colors()[i * 4] != kClear ? 1 : 0;
        return n;
    };
    for (const SDspShadowCaster& caster : map_->casters) {
        CDspContext context;
        context.skin = caster.mesh == strip->subMeshes[0].mesh ? &skin : nullptr;
        DspRenderMesh(*caster.mesh, *map_->view, *caster.transform, context, *caster.material, nullptr);
        const std::vector<d3d::DrawSnapshot> draws = d3d::test::Draws(device);
        ASSERT_EQ(draws.size(), drawn + 1) << "each caster draws once";
        drawn = draws.size();
        const size_t before = coveredNow();
        mirror.Repeat(device);
        texelsOf.push_back(coveredNow() - before);
    }
    d3d::test::CapturedImage image;
    ASSERT_EQ(d3d::test::CaptureRenderTarget(device, image), D3D_OK);
    map_->view->End(nullptr, true);
    frame_.display->EndFrame();
    EXPECT_TRUE(d3d::test::ValidationErrors(device).empty());
    ASSERT_EQ(image.format, D3DFMT_R32F);
    ASSERT_EQ(image.width, kMapSize);
    EXPECT_EQ(reference.Skipped(), 0u);

    size_t covered = 0, compared = 0;
    for (uint32_t y = 0; y < kMapSize; ++y) {
        for (uint32_t x = 0; x < kMapSize; ++x) {
            const size_t at = size_t(y) * kMapSize + x;
            if (reference.Edges()[at]) {
                continue;
            }
            const float expected = reference.Colors()[at * 4];
            const float actual = image.Floats(x, y)[0];
            ++compared;
            if (expected == kClear) {
                ASSERT_EQ(actual, kClear) << d3d::test::kPictureMismatch << " at " << x << ", " << y;
                continue;
            }
            ++covered;
            ASSERT_NEAR(actual, expected, 1e-5f) << d3d::test::kPictureMismatch << " at " << x << ", " << y;
        }
    }
    // Both casters cover a fair part of the map, all of it compared but
    // the edges the picture checks may leave out.
    ASSERT_EQ(texelsOf.size(), 2u);
    EXPECT_GT(texelsOf[0], 300u) << "box";
    EXPECT_GT(texelsOf[1], 300u) << "strip";
    EXPECT_GT(covered, (texelsOf[0] + texelsOf[1]) / 2);
    EXPECT_GE(double(compared), double(kMapSize) * kMapSize * (1.0 - gltest::kMaxEdgeShare));

    // Receivers: the Standard family's shadow-map variant takes a ground
    // point to the map; the texel it lands on holds the caster's depth.
    CShdVS_Standard family;
    auto mapCoordinate = [&](const CMatVector3& p) {
        shdtest::CRecordRun run(family, 4, 0x300);
        EXPECT_TRUE(run.Ok());
        std::vector<Vec4> view(11, Vec4{0, 0, 0, 0});
        view[0] = {1, 0, 0, 0};
        view[1] = {0, 1, 0, 0};
        view[2] = {0, 0, 1, 0};
        for (int r = 0; r < 4; ++r)
            view[size_t(3 + r)][size_t(r)] = 1.0f;
        run.Fixed(0, view);
        std::vector<Vec4> shadow(4);
        for (size_t r = 0; r < 4; ++r)
            for (size_t c = 0; c < 4; ++c)
                shadow[r][c] = map_->shadowTextureMatrix[r][c];
        run.Constant(CShdVS_Standard::kShadow, shadow);
        run.Input(shdtest::sh::UsagePosition, 0, {p.x, p.y, p.z, 1.0f});
        run.Input(shdtest::sh::UsageNormal, 0, {0, 1, 0, 0});
        run.Input(shdtest::sh::UsageTexCoord, 0, {0, 0, 0, 0});
        run.Run();
        return run.Output(shdtest::sh::UsageTexCoord, 4);
    };
    auto mapDepth = [&](const Vec4& m) {
        const float u = m[0] / m[3], v = m[1] / m[3];
        EXPECT_GT(u, 0.0f);
        EXPECT_LT(u, 1.0f);
        EXPECT_GT(v, 0.0f);
        EXPECT_LT(v, 1.0f);
        const uint32_t x = std::min(uint32_t(u * float(kMapSize)), kMapSize - 1);
        const uint32_t y = std::min(uint32_t(v * float(kMapSize)), kMapSize - 1);
        return image.Floats(x, y)[0];
    };
    // Straight down the light from the box's middle to the ground.
    const CMatVector3 light = map_->lightDirection;
    const float reach = 1.5f / -light.y;
    const CMatVector3 under(light.x * reach, 0.0f, light.z * reach);
    const Vec4 underMap = mapCoordinate(under);
    const float own = underMap[2] / underMap[3];
    const float stored = mapDepth(underMap);
    EXPECT_LT(stored, own) << "the box lies between the ground and the light";
    EXPECT_NE(stored, kClear);
    const Vec4 besideMap = mapCoordinate(CMatVector3(2.0f, 0.0f, -1.5f));
    EXPECT_EQ(mapDepth(besideMap), kClear);
    EXPECT_LT(besideMap[2] / besideMap[3], 1.0f);
}

}  // namespace
