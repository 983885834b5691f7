/*
 * Prepares what a shadow-map back end samples and renders with: a volume of random offsets and the
 * light's matrices. The fit runs from the camera frustum's corners to a world box, a light-space
 * box and an orthographic projection, which goes into the view. The view's combined matrix is then
 * read back for the light frustum and the texture matrix, so lightDirection and view must be set
 * first.
 */
#include "display/DspShadowMap.h"

#include <cmath>
#include <cstring>

#include "base/BaseCRand.h"
#include "display/DspTexture.h"
#include "display/DspView.h"
#include "display/DspViewCamera.h"
#include "math/MatVolume.h"

// The first two scales are how often the 32-texel jitter tile repeats across the map, the last two
// are five map texels in texture units. A 1024-wide map gives 32 and about 0.0049.
CDspShadowMap::CDspShadowMap(uint32_t mapWidth, uint32_t mapHeight, CDspMaterial* caster,
                             void (*casterDeleter)(CDspMaterial*))
    : width(mapWidth),
      height(mapHeight),
      jitterScale{float(mapWidth) / float(kJitterSize), float(mapHeight) / float(kJitterSize),
                  5.0f / float(mapWidth), 5.0f / float(mapHeight)},
      casterMaterial(caster, SCasterMaterialDelete{casterDeleter})
{
}

CDspShadowMap::~CDspShadowMap() = default;

namespace {

// Maps -1..1 to 1..255 with 128 as zero, truncating toward zero: 0.5 gives 128 + 63 = 191. Input
// outside that range may not fit the byte.
uint8_t JitterByte(float f)
{
    return uint8_t(128 + int32_t(std::trunc(127.0f * f)));
}

}  // namespace

std::vector<uint32_t> CDspShadowMap::MakeJitterTexels()
{
    constexpr float kQuarterTurn = 1.5707963267948966f;
    // Its own generator, seeded 1: the thread's rand sequence stays as it was.
    CBaseCRand random(1);
    std::vector<uint32_t> texels;
    texels.reserve(kJitterSize * kJitterSize * kJitterDepth);
    for (uint32_t slice = 0; slice < kJitterDepth; ++slice) {
        // Each texel holds two offsets in opposite quadrants. Even slices use (-,-) and (+,+), odd
        // slices (-,+) and (+,-), so two neighbouring slices cover all four.
        const float odd = (slice & 1) ? 1.0f : -1.0f;
        const float signs[4] = {-1.0f, odd, 1.0f, -odd};
        for (uint32_t texel = 0; texel < kJitterSize * kJitterSize; ++texel) {
            // The order of these four draws fixes the pattern; swapping any two changes the
            // texels.
            const float a1 = random.NextFloat() * kQuarterTurn;
            const float a2 = random.NextFloat() * kQuarterTurn;
            const float r1 = random.NextFloat();
            const float r2 = random.NextFloat();
            const uint8_t j1x = JitterByte(signs[0] * std::sin(a1) * r1);
            const uint8_t j1y = JitterByte(signs[1] * std::cos(a1) * r1);
            const uint8_t j2x = JitterByte(signs[2] * std::sin(a2) * r2);
            const uint8_t j2y = JitterByte(signs[3] * std::cos(a2) * r2);
            // Alpha holds the second x, red the first y, green the first x and blue the second y;
            // whatever samples the texture must unpack it in this order.
            texels.push_back(uint32_t(j2x) << 24 | uint32_t(j1y) << 16 | uint32_t(j1x) << 8 | j2y);
        }
    }
    return texels;
}

void CDspShadowMap::CreateJitterTexture()
{
    jitterTexture = std::make_unique<CDspVolumeTexture>(kJitterSize, kJitterSize, kJitterDepth, 0, 0);
    SDspTextureLock lock;
    if (!jitterTexture->IsUsable() || !jitterTexture->Lock(lock))
        return;
    const std::vector<uint32_t> texels = MakeJitterTexels();
    auto* bits = static_cast<uint8_t*>(lock.bits);
    for (uint32_t slice = 0; slice < kJitterDepth; ++slice) {
        for (uint32_t row = 0; row < kJitterSize; ++row) {
            // The locked pitches may exceed the 128 bytes of a packed row, so rows are copied
            // singly. Slice 1, row 2 starts at source texel (32 + 2) * 32 = 1088.
            std::memcpy(bits + size_t(slice) * size_t(lock.slicePitch) + size_t(row) * size_t(lock.pitch),
                        &texels[(slice * kJitterSize + row) * kJitterSize], kJitterSize * sizeof(uint32_t));
        }
    }
    jitterTexture->Unlock();
}

void CDspShadowMap::FitLightCamera(const CMatFrustum& cameraFrustum)
{
    const CMatVector3* corners = cameraFrustum.GetCorners();
    CMatBox box;
    box.minimum = box.maximum = corners[0];
    for (int32_t i = 1; i < 8; ++i)
        box.Extend(corners[i]);

    // Averages the four edges that join corners 0-3 to corners 4-7, which gives the viewing axis
    // as the up vector.
    CMatVector3 up;
    for (int32_t i = 0; i < 4; ++i) {
        up.x += (corners[i].x - corners[i + 4].x) * 0.25f;
        up.y += (corners[i].y - corners[i + 4].y) * 0.25f;
        up.z += (corners[i].z - corners[i + 4].z) * 0.25f;
    }
    // A light along the viewing axis leaves the look-at without a frame:
    // the camera's right axis serves as up there.
    const float upLength = up.Length();
    const float lightLength = lightDirection.Length();
    if (upLength > 0.0f && lightLength > 0.0f) {
        // The cross product's length ignores sign, so a light pointing along or against the axis
        // is caught, within about 0.06 degrees.
        const float sine = up.Cross(lightDirection).Length() / (upLength * lightLength);
        if (sine < 1e-3f)
            corners[3].Subtract(corners[0], up);
    }

    // The eye sits at the box centre, so the box is centred on the light's axis and its width and
    // height alone define the projection. Depth therefore starts behind the eye: a range of
    // -10..10 gives planes at -11 and 11.
    CMatVector3 eye = box.minimum;
    eye.Average(box.maximum);
    CMatVector3 target;
    eye.Add(lightDirection, target);
    CMatMatrix43 lightCamera;
    MatMatrix43SetLookAt(lightCamera, eye, target, up);
    CMatMatrix43 lightView;
    MatMatrix43InvertOrthogonal(lightCamera, lightView);

    CMatBox lightBox;
    box.Transform(lightBox, lightView);
    CMatVector3 extent;
    lightBox.maximum.Subtract(lightBox.minimum, extent);
    CMatMatrix44 projection;
    MatMatrix44OrthoLH(projection, extent.x, extent.y, lightBox.minimum.z - 1.0f, lightBox.maximum.z + 1.0f);

    view->SetProjection(lightCamera, projection);
    CMatMatrix44 viewProjection;
    // Must follow SetProjection, since it reads back the camera just set.
    view->camera.GetViewProjection(viewProjection);
    lightFrustum.SetFromMatrix(viewProjection);

    // Takes clip x and y from -1..1 to 0..1 with y flipped, plus half a texel to hit Direct3D 9
    // texel centres. For x = -1 the result is 0.5 / width.
    biasMatrix = CMatMatrix44(0.5f, 0, 0, 0, 0, -0.5f, 0, 0, 0, 0, 1, 0, 0.5f + 0.5f / float(width),
                              0.5f + 0.5f / float(height), 0, 1);
    CMatMatrix44 toTexture;
    DspMultiplyMatrix44(toTexture, viewProjection, biasMatrix);
    // Stored transposed, so each row yields one output coordinate as a dot product with the
    // position.
    for (int32_t row = 0; row < 4; ++row)
        for (int32_t column = 0; column < 4; ++column)
            shadowTextureMatrix[row][column] = toTexture.m[column][row];
}
