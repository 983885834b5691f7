// Shadow maps over the headless device: construction with its textures and
// view, the jitter volume, and the light camera fitted around a frustum.
#include "display/dx9/DspShadowMapDX9.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "../DspTestSupport.h"
#include "base/BaseRandom.h"
#include "display/DspTexture.h"
#include "display/DspView.h"
#include "display/DspViewCamera.h"
#include "materials/DspStdMaterials.h"

namespace {

class DspShadowMaps : public dsptest::DisplayTest {
protected:
    std::unique_ptr<CDspShadowMapDX9> MakeMap(uint32_t width, uint32_t height)
    {
        if (!display_)
            MakeDevice();
        return std::unique_ptr<CDspShadowMapDX9>(display_->CreateShadowMap(width, height));
    }
};

std::vector<uint32_t> ReadVolume(CDspVolumeTexture& texture)
{
    std::vector<uint32_t> texels;
    SDspTextureLock lock;
    if (!texture.Lock(lock, true))
        return texels;
    const auto* bits = static_cast<const uint8_t*>(lock.bits);
    for (uint32_t slice = 0; slice < 4; ++slice)
        for (uint32_t row = 0; row < 32; ++row)
            for (uint32_t column = 0; column < 32; ++column) {
                uint32_t word = 0;
                std::memcpy(&word, bits + slice * lock.slicePitch + row * lock.pitch + column * 4, 4);
                texels.push_back(word);
            }
    texture.Unlock();
    return texels;
}

// The jitter rule worked out here on its own: rand seeded 1, a value of four
// draws modulo 255, four values a texel.
uint32_t ExpectedJitterTexel(uint32_t slice, uint32_t row, uint32_t column)
{
    uint32_t state = 1;
    auto rand = [&state] {
        state = state * 214013u + 2531011u;
        return (state >> 16) & 0x7FFFu;
    };
    auto unit = [&] {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v = v * 256u + rand() % 255u;
        return float(double(v) / 4294967296.0);
    };
    const uint32_t index = (slice * 32 + row) * 32 + column;
    float u[4] = {};
    for (uint32_t t = 0; t <= index; ++t)
        for (float& value : u)
            value = unit();
    const float half = 3.14159265358979f / 2.0f;
    const float a1 = u[0] * half, a2 = u[1] * half;
    const bool odd = slice % 2 == 1;
    const float s[4] = {-1.0f, odd ? 1.0f : -1.0f, 1.0f, odd ? -1.0f : 1.0f};
    auto byte = [](float f) { return uint32_t(128 + int(127.0f * f)); };
    const uint32_t b1 = byte(s[0] * std::sin(a1) * u[2]);
    const uint32_t b2 = byte(s[1] * std::cos(a1) * u[2]);
    const uint32_t b3 = byte(s[2] * std::sin(a2) * u[3]);
    const uint32_t b0 = byte(s[3] * std::cos(a2) * u[3]);
    return b3 << 24 | b2 << 16 | b1 << 8 | b0;
}

TEST_F(DspShadowMaps, AMapOf1024HasItsFieldsTexturesAndView)
{
    auto map = MakeMap(1024, 1024);
    ASSERT_NE(nullptr, map);
    EXPECT_EQ(32u, map->jitterSize);
    EXPECT_EQ(4u, map->jitterDepth);
    EXPECT_FLOAT_EQ(32.0f, map->jitterScale[0]);
    EXPECT_FLOAT_EQ(32.0f, map->jitterScale[1]);
    EXPECT_FLOAT_EQ(5.0f / 1024.0f, map->jitterScale[2]);
    EXPECT_FLOAT_EQ(5.0f / 1024.0f, map->jitterScale[3]);
    EXPECT_EQ(1.0f, map->lightDirection.x);
    EXPECT_EQ(0.0f, map->lightDirection.y);
    EXPECT_EQ(0.0f, map->lightDirection.z);

    CDspTexture* color = map->GetColorTarget();
    CDspTexture* depth = map->GetDepthTexture();
    ASSERT_TRUE(color && depth);
    EXPECT_TRUE(color->IsUsable());
    EXPECT_TRUE(depth->IsUsable());
    EXPECT_EQ(1024u, color->GetWidth());
    EXPECT_EQ(1024u, color->GetHeight());
    EXPECT_EQ(16u, color->GetInfo().format);
    EXPECT_EQ(1024u, depth->GetWidth());
    EXPECT_EQ(uint32_t(kDspTextureDepth), depth->GetInfo().kind);
    ASSERT_NE(nullptr, map->view);
    EXPECT_EQ(1024u, map->view->width);
    EXPECT_EQ(map->view, display_->Views()->Get(map->view->viewIndex));

    map->Setup(CMatFrustum());
    const float offset = 0.5f + 1.0f / 2048.0f;
    EXPECT_FLOAT_EQ(offset, map->biasMatrix.m[3][0]);
    EXPECT_FLOAT_EQ(offset, map->biasMatrix.m[3][1]);
    EXPECT_EQ(0.0f, map->biasMatrix.m[3][2]);
    EXPECT_EQ(1.0f, map->biasMatrix.m[3][3]);
}

TEST_F(DspShadowMaps, TheCasterMaterialComesFromTheRegisteredMaker)
{
    auto without = MakeMap(64, 32);
    EXPECT_EQ(nullptr, without->casterMaterial);
    DspRegisterShadowCasterMaterial(*display_);
    auto map = MakeMap(64, 32);
    ASSERT_NE(nullptr, map->casterMaterial);
    EXPECT_EQ(kDspShadowCasterMaterialCode, map->casterMaterial->GetTypeId());
    EXPECT_EQ(1u, map->casterMaterial->GetLayerMask());
    EXPECT_NE(nullptr, dynamic_cast<CDspShadowCasterMaterial*>(map->casterMaterial.get()));
    // Each map owns its own.
    auto other = MakeMap(64, 32);
    EXPECT_NE(map->casterMaterial.get(), other->casterMaterial.get());
}

TEST_F(DspShadowMaps, DestructionReleasesTheView)
{
    auto map = MakeMap(64, 32);
    ASSERT_NE(nullptr, map->view);
    const int32_t index = map->view->viewIndex;
    map.reset();
    EXPECT_EQ(nullptr, display_->Views()->Get(index));
}

TEST_F(DspShadowMaps, TwoMapsHaveOneJitterAndLeaveTheThreadsRandAlone)
{
    BaseSRand(77);
    const int32_t first = BaseRand();
    const int32_t second = BaseRand();
    BaseSRand(77);
    EXPECT_EQ(first, BaseRand());
    auto a = MakeMap(128, 128);
    auto b = MakeMap(256, 64);
    EXPECT_EQ(second, BaseRand());

    ASSERT_TRUE(a->jitterTexture && b->jitterTexture);
    EXPECT_EQ(4u, a->jitterTexture->GetInfo().depth);
    EXPECT_EQ(0u, a->jitterTexture->GetInfo().format);
    const std::vector<uint32_t> texelsA = ReadVolume(*a->jitterTexture);
    ASSERT_EQ(4096u, texelsA.size());
    EXPECT_EQ(texelsA, ReadVolume(*b->jitterTexture));
    EXPECT_EQ(texelsA, CDspShadowMap::MakeJitterTexels());
}

TEST_F(DspShadowMaps, JitterTexelsFollowTheRuleWithOddSlicesSignsSwapped)
{
    const std::vector<uint32_t> texels = CDspShadowMap::MakeJitterTexels();
    ASSERT_EQ(4096u, texels.size());
    struct Case {
        uint32_t slice, row, column;
    };
    for (const Case c : {Case{0, 0, 0}, Case{0, 0, 1}, Case{1, 5, 7}, Case{3, 31, 31}}) {
        SCOPED_TRACE(testing::Message() << c.slice << " " << c.row << " " << c.column);
        EXPECT_EQ(ExpectedJitterTexel(c.slice, c.row, c.column), texels[(c.slice * 32 + c.row) * 32 + c.column]);
    }
    // An odd slice flips j1.y and j2.y: their bytes sit on the other side of 128.
    const uint32_t odd = texels[1024];
    EXPECT_GE((odd >> 16) & 0xFF, 128u);
    EXPECT_LE(odd & 0xFF, 128u);
    const uint32_t even = texels[0];
    EXPECT_LE((even >> 16) & 0xFF, 128u);
    EXPECT_GE(even & 0xFF, 128u);
}

// A left-handed perspective frustum with w = z, from a camera at eye looking at target.
CMatFrustum CameraFrustum(const CMatVector3& eye, const CMatVector3& target, const CMatVector3& up)
{
    CMatMatrix43 camera;
    MatMatrix43SetLookAt(camera, eye, target, up);
    CMatMatrix43 view;
    MatMatrix43InvertOrthogonal(camera, view);
    CMatMatrix44 view44;
    MatMatrix43ToMatrix44(view, view44);
    const float nearZ = 0.5f, farZ = 40.0f, y = 1.0f / std::tan(0.4f);
    const CMatMatrix44 projection(y / 1.6f, 0, 0, 0, 0, y, 0, 0, 0, 0, farZ / (farZ - nearZ), 1, 0, 0,
                                  -nearZ * farZ / (farZ - nearZ), 0);
    CMatMatrix44 viewProjection;
    DspMultiplyMatrix44(viewProjection, view44, projection);
    return CMatFrustum(viewProjection);
}

struct SetupCase {
    const char* name;
    CMatVector3 eye, target, up, light;
};

class DspShadowMapSetup : public DspShadowMaps, public testing::WithParamInterface<SetupCase> {};

TEST_P(DspShadowMapSetup, EveryCornerLiesInsideTheLightFrustumWithAUnitMargin)
{
    const SetupCase& c = GetParam();
    auto map = MakeMap(512, 256);
    map->lightDirection = c.light.GetNormalized();
    const CMatFrustum frustum = CameraFrustum(c.eye, c.target, c.up);
    map->Setup(frustum);

    CMatMatrix44 viewProjection;
    map->view->camera.GetViewProjection(viewProjection);
    for (const auto& row : viewProjection.m)
        for (float v : row)
            ASSERT_TRUE(std::isfinite(v));
    EXPECT_EQ(0, std::memcmp(&viewProjection, &map->lightFrustum.GetViewProjection(), sizeof(viewProjection)));

    // The light camera is a true frame even with the light along the view.
    CMatMatrix43 lightCamera;
    map->view->camera.GetCameraTransform(lightCamera);
    EXPECT_NEAR(1.0f, lightCamera.row0.Length(), 1e-4f);
    EXPECT_NEAR(1.0f, lightCamera.row1.Length(), 1e-4f);
    EXPECT_NEAR(0.0f, lightCamera.row0.Dot(lightCamera.row2), 1e-4f);
    EXPECT_NEAR(0.0f, lightCamera.row1.Dot(lightCamera.row2), 1e-4f);

    const CMatMatrix44& p = map->view->projection;
    const float nearZ = -p.m[3][2] / p.m[2][2];
    const float farZ = nearZ + 1.0f / p.m[2][2];
    CMatMatrix43 lightView;
    map->view->camera.GetViewMatrix(lightView);
    float least = 1e9f;
    for (int32_t i = 0; i < 8; ++i) {
        const CMatVector3& w = frustum.GetCorners()[i];
        float clip[4];
        for (int32_t k = 0; k < 4; ++k)
            clip[k] = w.x * viewProjection.m[0][k] + w.y * viewProjection.m[1][k] + w.z * viewProjection.m[2][k] +
                      viewProjection.m[3][k];
        EXPECT_NEAR(1.0f, clip[3], 1e-5f);
        EXPECT_LE(std::fabs(clip[0]), 1.0f + 1e-5f) << i;
        EXPECT_LE(std::fabs(clip[1]), 1.0f + 1e-5f) << i;
        EXPECT_GT(clip[2], 0.0f);
        EXPECT_LT(clip[2], 1.0f);
        const float z = w.x * lightView.row0.z + w.y * lightView.row1.z + w.z * lightView.row2.z + lightView.row3.z;
        EXPECT_GE(z - nearZ, 1.0f - 1e-3f);
        EXPECT_GE(farZ - z, 1.0f - 1e-3f);
        least = std::min({least, z - nearZ, farZ - z});

        // The register rows take the corner into the map's texture space.
        float texture[4];
        for (int32_t k = 0; k < 4; ++k)
            texture[k] = map->shadowTextureMatrix[k][0] * w.x + map->shadowTextureMatrix[k][1] * w.y +
                         map->shadowTextureMatrix[k][2] * w.z + map->shadowTextureMatrix[k][3];
        EXPECT_NEAR(0.5f + 0.5f * clip[0] + 0.5f / 512.0f, texture[0], 1e-5f);
        EXPECT_NEAR(0.5f - 0.5f * clip[1] + 0.5f / 256.0f, texture[1], 1e-5f);
        EXPECT_NEAR(clip[2], texture[2], 1e-5f);
    }
    EXPECT_GE(least, 1.0f - 1e-3f);
    // The extremes of the corners' box sit exactly one unit inside both planes.
    CMatBox box;
    box.minimum = box.maximum = frustum.GetCorners()[0];
    for (int32_t i = 1; i < 8; ++i)
        box.Extend(frustum.GetCorners()[i]);
    CMatVector3 boxCorners[8];
    box.GetCorners(boxCorners);
    float nearest = 1e9f, farthest = 1e9f;
    for (const CMatVector3& w : boxCorners) {
        const float z = w.x * lightView.row0.z + w.y * lightView.row1.z + w.z * lightView.row2.z + lightView.row3.z;
        nearest = std::min(nearest, z - nearZ);
        farthest = std::min(farthest, farZ - z);
    }
    EXPECT_NEAR(1.0f, nearest, 1e-3f);
    EXPECT_NEAR(1.0f, farthest, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(
    Views, DspShadowMapSetup,
    testing::Values(SetupCase{"Oblique", {3, 8, -12}, {10, 0, 6}, {0, 1, 0}, {1, -1, 0.5f}},
                    SetupCase{"StraightDown", {2, 30, 5}, {2, 0, 5}, {0, 0, 1}, {0, -1, 0}},
                    SetupCase{"StraightDownAtTheOrigin", {0, 30, 0}, {0, 0, 0}, {0, 0, 1}, {0, -1, 0}},
                    SetupCase{"LightAgainstTheView", {0, 30, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}}),
    [](const testing::TestParamInfo<SetupCase>& info) { return info.param.name; });

}  // namespace
