// Frames drawn through the display's own classes on the OpenGL back end:
// views, materials, meshes and textures as a game draws them, read back
// from the back buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/BaseMemoryStream.h"
#include "display/DspContext.h"
#include "display/DspIndices.h"
#include "display/DspMesh.h"
#include "display/DspTexture.h"
#include "display/DspVertices.h"
#include "display/DspView.h"
#include "materials/DspMaterial.h"
#include "materials/DspStdMaterials.h"
#include "platform/d3d9/backends/gl/GLBackend.h"
#include "platform/d3d9/backends/gl/testing/GLReference.h"
#include "platform/d3d9/backends/gl/testing/GLTesting.h"
#include "platform/d3d9/core/D3D9Test.h"
#include "tests/platform/d3d9/gl/GLTestDevice.h"
#include "tests/platform/d3d9/gl/scene/GLLitSceneFixture.h"
#include "tools/ToolMeshFileWriter.h"

namespace {

namespace d3d = platform::d3d9;

// A mesh over lists the test fills.
class CQuadMesh final : public CDspMesh {
public:
    CQuadMesh() : CDspMesh(4, 1, 2), indices(6) {}
    CDspVertices* GetVertices(uint32_t stream) const override { return stream == 0 ? vertices.get() : nullptr; }
    CDspIndices* GetIndices() const override { return const_cast<CDspStdIndices*>(&indices); }
    std::unique_ptr<CDspUVVertices> vertices = std::make_unique<CDspUVVertices>(4);
    CDspStdIndices indices;
};

class GLFrameTest : public ::testing::Test {
protected:
    void SetUp() override { gltest::PrepareSceneEngine(false); }
    void TearDown() override
    {
        frame_.Release();
        gltest::ClearSceneEngine();
    }
    bool MakeDisplay(uint32_t width, uint32_t height) { return frame_.Make(width, height); }
    gltest::CapturedImage Capture()
    {
        gltest::CapturedImage image;
        EXPECT_TRUE(frame_.Capture(image));
        return image;
    }

    gltest::CFrameDisplay frame_;
    CDspContext context_;
};

constexpr uint32_t kQuadWidth = 64, kQuadHeight = 24;

// Every texel its own colour: a shifted or mirrored copy cannot pass.
uint32_t Texel(uint32_t x, uint32_t y)
{
    return 0xFF000000u | (x * 4 + 1) << 16 | (y * 10 + 3) << 8 | ((x * 7 + y * 13) & 0xFF);
}

TEST_F(GLFrameTest, ATexturedQuadDrawnOneToOneLaysEveryTexelOnItsPixel)
{
    constexpr uint32_t kWidth = 160, kHeight = 90;
    GL_REQUIRE_CONTEXT(MakeDisplay(kWidth, kHeight));
    // Placed off the centre so that an error of one pixel in either
    // direction shows.
    constexpr uint32_t x0 = 37, y0 = 21;
    auto texture = std::make_unique<CDspStdTexture>(kQuadWidth, kQuadHeight, 0, 0);
    SDspTextureLock lock;
    ASSERT_TRUE(texture->Lock(lock));
    for (uint32_t y = 0; y < kQuadHeight; ++y) {
        for (uint32_t x = 0; x < kQuadWidth; ++x) {
            const uint32_t c = Texel(x, y);
            std::memcpy(static_cast<uint8_t*>(lock.bits) + y * size_t(lock.pitch) + x * 4, &c, 4);
        }
    }
    texture->Unlock();

    tool::SMaterialRecord record;
    record.code = kDspTexturedMaterialCode;
    const std::vector<uint8_t> bytes = tool::MaterialRecordBytes(record);
    CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
    std::unique_ptr<CDspMaterial> material(DspReadMaterial(in));
    ASSERT_TRUE(material);
    ASSERT_EQ(material->GetTypeId(), kDspTexturedMaterialCode);
    auto* textured = static_cast<CDspTexturedMaterial*>(material.get());
    textured->diffuse = texture.get();
    textured->textureOwned = 0;

    // Corners half a pixel up and left of the first and past the last
    // pixel centre, in pixel coordinates; clockwise on screen.
    CQuadMesh mesh;
    struct UV {
        float x, y, z, u, v;
    };
    const float l = float(x0) - 0.5f, t = float(y0) - 0.5f;
    const float r = l + float(kQuadWidth), b = t + float(kQuadHeight);
    const UV corners[4] = {{l, t, 0.5f, 0, 0}, {r, t, 0.5f, 1, 0}, {r, b, 0.5f, 1, 1}, {l, b, 0.5f, 0, 1}};
    ASSERT_EQ(mesh.vertices->Stride(), sizeof(UV));
    void* vertices = mesh.vertices->Lock();
    ASSERT_NE(vertices, nullptr);
    std::memcpy(vertices, corners, sizeof(corners));
    mesh.vertices->Unlock();
    void* indexMemory = mesh.indices.Lock();
    ASSERT_NE(indexMemory, nullptr);
    const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
    std::memcpy(indexMemory, quad, sizeof(quad));
    mesh.indices.Unlock();

    CDspView* view = frame_.view;
    ASSERT_TRUE(frame_.display->BeginFrame());
    ASSERT_TRUE(view->Begin(1, true, true));
    view->Clear(3, 0xFF102030);
    view->SetClipSpaceTransform(CMatVector3(kWidth / 2.0f, kHeight / 2.0f, 0),
                                 CMatVector3(2.0f / kWidth, -2.0f / kHeight, 1));
    DspRenderMesh(mesh, *view, CMatMatrix43(), context_, *material, nullptr);
    const gltest::CapturedImage image = Capture();
    view->End(nullptr, true);
    frame_.display->EndFrame();
    EXPECT_TRUE(d3d::test::ValidationErrors(frame_.Device()).empty());

    ASSERT_EQ(image.width, kWidth);
    ASSERT_EQ(image.height, kHeight);
    size_t wrong = 0;
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) {
            uint32_t actual;
            std::memcpy(&actual, &image.bytes[(size_t(y) * kWidth + x) * 4], 4);
            const bool inside = x >= x0 && x < x0 + kQuadWidth && y >= y0 && y < y0 + kQuadHeight;
            const uint32_t expected = inside ? Texel(x - x0, y - y0) : 0xFF102030u;
            if (actual != expected && ++wrong <= 8) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") " << std::hex << actual << " not " << expected;
            }
        }
    }
    EXPECT_EQ(wrong, 0u);
}


// --- a lit scene from a mesh file -------------------------------------------

namespace sh = platform::d3d9::shader;

constexpr uint32_t kSceneWidth = gltest::CLitScene::kWidth, kSceneHeight = gltest::CLitScene::kHeight;
constexpr D3DCOLOR kSceneBackground = gltest::CLitScene::kBackground;

sh::TextureFilter Filter(DWORD f)
{
    return f == D3DTEXF_NONE ? sh::TextureFilter::None
                             : f == D3DTEXF_POINT ? sh::TextureFilter::Point : sh::TextureFilter::Linear;
}

sh::TextureAddress Address(DWORD a)
{
    switch (a) {
    case D3DTADDRESS_MIRROR: return sh::TextureAddress::Mirror;
    case D3DTADDRESS_CLAMP: return sh::TextureAddress::Clamp;
    case D3DTADDRESS_BORDER: return sh::TextureAddress::Border;
    default: return sh::TextureAddress::Wrap;
    }
}

// Repeats the device's last draw in the reference renderer: the programs,
// constants, vertices, indices, textures and states it used.
class DrawMirror {
public:
    explicit DrawMirror(d3d::test::ReferenceRenderer& reference) : reference_(reference) {}

    void Repeat(IDirect3DDevice9* device)
    {
        const std::vector<d3d::DrawSnapshot> draws = d3d::test::Draws(device);
        ASSERT_FALSE(draws.empty());
        const d3d::DrawSnapshot& draw = draws.back();
        ASSERT_TRUE(draw.indexed);
        ASSERT_EQ(draw.type, D3DPT_TRIANGLELIST);

        IDirect3DVertexShader9* vs = nullptr;
        IDirect3DPixelShader9* ps = nullptr;
        ASSERT_EQ(device->GetVertexShader(&vs), D3D_OK);
        ASSERT_EQ(device->GetPixelShader(&ps), D3D_OK);
        ASSERT_TRUE(vs && ps);
        UINT size = 0;
        vs->GetFunction(nullptr, &size);
        std::vector<uint32_t> vertexTokens(size / 4);
        vs->GetFunction(vertexTokens.data(), &size);
        ps->GetFunction(nullptr, &size);
        std::vector<uint32_t> pixelTokens(size / 4);
        ps->GetFunction(pixelTokens.data(), &size);
        vs->Release();
        ps->Release();
        ASSERT_TRUE(reference_.SetShaders(vertexTokens, pixelTokens));

        float constants[256 * 4];
        device->GetVertexShaderConstantF(0, constants, 256);
        reference_.SetVertexConstants(0, constants, 256);
        device->GetPixelShaderConstantF(0, constants, 224);
        reference_.SetPixelConstants(0, constants, 224);

        for (DWORD s = 0; s < 4; ++s) {
            IDirect3DBaseTexture9* base = nullptr;
            device->GetTexture(s, &base);
            if (!base) {
                continue;
            }
            ASSERT_EQ(base->GetType(), D3DRTYPE_TEXTURE);
            auto* texture = static_cast<IDirect3DTexture9*>(base);
            D3DSURFACE_DESC desc;
            ASSERT_EQ(texture->GetLevelDesc(0, &desc), D3D_OK);
            D3DLOCKED_RECT rect;
            ASSERT_EQ(texture->LockRect(0, &rect, nullptr, D3DLOCK_READONLY), D3D_OK);
            textures_.push_back(std::make_unique<d3d::test::CodecTexture>(
                desc.Format, desc.Width, desc.Height, static_cast<const uint8_t*>(rect.pBits), size_t(rect.Pitch)));
            texture->UnlockRect(0);
            base->Release();
            ASSERT_TRUE(textures_.back()->Ok());
            sh::SamplerSettings settings;
            DWORD value = 0;
            device->GetSamplerState(s, D3DSAMP_ADDRESSU, &value);
            settings.addressU = Address(value);
            device->GetSamplerState(s, D3DSAMP_ADDRESSV, &value);
            settings.addressV = Address(value);
            device->GetSamplerState(s, D3DSAMP_MAGFILTER, &value);
            settings.magFilter = Filter(value);
            device->GetSamplerState(s, D3DSAMP_MINFILTER, &value);
            settings.minFilter = Filter(value);
            // One level: the mip filter has nothing to choose from.
            reference_.SetTexture(s, textures_.back().get(), settings);
        }

        DWORD cull = 0, zenable = 0, zwrite = 0, zfunc = 0;
        device->GetRenderState(D3DRS_CULLMODE, &cull);
        device->GetRenderState(D3DRS_ZENABLE, &zenable);
        device->GetRenderState(D3DRS_ZWRITEENABLE, &zwrite);
        device->GetRenderState(D3DRS_ZFUNC, &zfunc);
        reference_.SetCull(D3DCULL(cull));
        reference_.SetDepth(zenable != 0, zwrite != 0, D3DCMPFUNC(zfunc));

        IDirect3DVertexDeclaration9* declaration = nullptr;
        ASSERT_EQ(device->GetVertexDeclaration(&declaration), D3D_OK);
        ASSERT_NE(declaration, nullptr);
        UINT count = 0;
        declaration->GetDeclaration(nullptr, &count);
        std::vector<D3DVERTEXELEMENT9> elements(count);
        declaration->GetDeclaration(elements.data(), &count);
        declaration->Release();
        ASSERT_GE(elements.size(), 1u);
        elements.pop_back();  // the end marker
        for (const D3DVERTEXELEMENT9& e : elements) {
            ASSERT_EQ(e.Stream, 0) << "the scene's vertices are one stream";
        }

        IDirect3DVertexBuffer9* vb = nullptr;
        UINT offset = 0, stride = 0;
        ASSERT_EQ(device->GetStreamSource(0, &vb, &offset, &stride), D3D_OK);
        ASSERT_NE(vb, nullptr);
        D3DVERTEXBUFFER_DESC vbDesc;
        vb->GetDesc(&vbDesc);
        void* vertexBits = nullptr;
        ASSERT_EQ(vb->Lock(0, 0, &vertexBits, D3DLOCK_READONLY), D3D_OK);
        const std::vector<uint8_t> vertexBytes(static_cast<uint8_t*>(vertexBits) + offset,
                                               static_cast<uint8_t*>(vertexBits) + vbDesc.Size);
        vb->Unlock();
        vb->Release();

        IDirect3DIndexBuffer9* ib = nullptr;
        ASSERT_EQ(device->GetIndices(&ib), D3D_OK);
        ASSERT_NE(ib, nullptr);
        D3DINDEXBUFFER_DESC ibDesc;
        ib->GetDesc(&ibDesc);
        void* indexBits = nullptr;
        ASSERT_EQ(ib->Lock(0, 0, &indexBits, D3DLOCK_READONLY), D3D_OK);
        std::vector<uint32_t> indices;
        for (UINT i = draw.start; i < draw.start + draw.primitiveCount * 3; ++i) {
            uint32_t index;
            if (ibDesc.Format == D3DFMT_INDEX16) {
                uint16_t small;
                std::memcpy(&small, static_cast<uint8_t*>(indexBits) + i * 2, 2);
                index = small;
            } else {
                std::memcpy(&index, static_cast<uint8_t*>(indexBits) + i * 4, 4);
            }
            indices.push_back(uint32_t(int64_t(index) + draw.baseVertex));
        }
        ib->Unlock();
        ib->Release();

        reference_.DrawTriangles(elements, vertexBytes.data(), stride, indices);
    }

private:
    d3d::test::ReferenceRenderer& reference_;
    std::vector<std::unique_ptr<d3d::test::CodecTexture>> textures_;
};

class GLSceneTest : public gltest::LitSceneFixture {
protected:
    // Draws the scene, each draw repeated in `reference` when one is given.
    gltest::CapturedImage Draw(bool swapped, d3d::test::ReferenceRenderer* reference)
    {
        if (!reference) {
            return LitSceneFixture::Draw(swapped);
        }
        DrawMirror mirror(*reference);
        return LitSceneFixture::Draw(swapped, [&](IDirect3DDevice9* device) { mirror.Repeat(device); });
    }

    // The frame thresholds, with the reference's edge pixels left out.
    static void ExpectLikeReference(const gltest::CapturedImage& actual, const d3d::test::ReferenceRenderer& r,
                                    const std::string& name)
    {
        ASSERT_EQ(actual.width, kSceneWidth);
        ASSERT_EQ(actual.height, kSceneHeight);
        EXPECT_EQ(r.Skipped(), 0u);
        gltest::CapturedImage expected = actual;
        gltest::CapturedImage masked = actual;
        expected.bytes = r.Pixels();
        size_t edges = 0, background = 0;
        for (size_t i = 0; i < size_t(kSceneWidth) * kSceneHeight; ++i) {
            if (r.Edges()[i]) {
                std::memcpy(&masked.bytes[i * 4], &expected.bytes[i * 4], 4);
                ++edges;
            }
            uint32_t p;
            std::memcpy(&p, &expected.bytes[i * 4], 4);
            background += p == kSceneBackground ? 1 : 0;
        }
        // The scene covers most of the frame and its edges only a little.
        EXPECT_LT(background, size_t(kSceneWidth) * kSceneHeight / 2);
        EXPECT_LT(edges, size_t(kSceneWidth) * kSceneHeight / 8) << edges << " edge pixels";
        const auto comparison = d3d::test::CompareImages(masked, expected, 2, 0.005, ::testing::TempDir(), name);
        EXPECT_TRUE(comparison.passed) << comparison.message << " largest " << comparison.largestDifference
                                       << " share " << comparison.shareBeyondOne;
    }

};

TEST_F(GLSceneTest, AnotherScenesFilesComeAndGoBesideThisOnes)
{
    // As a scene test running meanwhile in another process would.
    {
        gltest::CLitScene other(NewSceneFolder());
    }
    EXPECT_TRUE(std::filesystem::exists(scene_->Folder() / "art" / "crate.dds"));
}

TEST_F(GLSceneTest, ALitMeshFileSceneMatchesTheReferenceRenderer)
{
    GL_REQUIRE_CONTEXT(MakeDisplay());
    ASSERT_TRUE(LoadScene());
    d3d::test::ReferenceRenderer reference(kSceneWidth, kSceneHeight);
    reference.SetSampleOffset((1.0f - d3d::kGLHalfPixelShare) / 2.0f);
    reference.Clear(kSceneBackground, 1.0f);
    const gltest::CapturedImage image = Draw(false, &reference);
    ExpectLikeReference(image, reference, "lit_scene");
}

TEST_F(GLSceneTest, TheSameFrameTwiceIsByteIdenticalAndTheBoxOrderChangesNothing)
{
    GL_REQUIRE_CONTEXT(MakeDisplay());
    ASSERT_TRUE(LoadScene());
    d3d::test::ReferenceRenderer reference(kSceneWidth, kSceneHeight);
    reference.SetSampleOffset((1.0f - d3d::kGLHalfPixelShare) / 2.0f);
    reference.Clear(kSceneBackground, 1.0f);
    const gltest::CapturedImage first = Draw(false, &reference);
    const gltest::CapturedImage second = Draw(false, nullptr);
    ASSERT_FALSE(first.bytes.empty());
    EXPECT_TRUE(first.bytes == second.bytes);
    // The boxes cut through each other: only the depth test decides which
    // shows, whichever is drawn first.
    const gltest::CapturedImage swapped = Draw(true, nullptr);
    ExpectLikeReference(swapped, reference, "lit_scene_swapped");
}

}  // namespace
