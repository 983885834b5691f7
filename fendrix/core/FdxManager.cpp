/*
 * Builds and owns what effects share: a random particle table, the host's vertex and index
 * buffers, the camera, range and fog values, and a counted texture cache. Construction follows a
 * fixed order: settle the flag word, derive the vertex strides from it, draw the particle table,
 * build the vertex and index data in memory, then create and fill the host buffers. One random
 * generator feeds both the table and the corner vertices, so the order of draws is part of the
 * result. Setters store ranges in precomputed form, so readers need no division. The host layer is
 * kept as a pointer that the destructor still uses, so it must outlive the manager.
 */
#include "fendrix/core/FdxManager.h"

#include "base/BaseString.h"
#include "fendrix/core/FdxEffectTemplate.h"

#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t kRandomSeed = 0xA2F42F08u;
constexpr uint32_t kRandomSecondSeed = 0xEA8965F5u;
// 2^-23: shorter vectors are left as they are.
constexpr float kNormalizeEpsilon = 1.1920929e-7f;
// The smallest channel fraction, so that no channel byte is 0.
constexpr float kMinChannelFraction = 0.003937008f;

// Each layout as six element slots, of which the first n are passed.
constexpr SFdxVertexElement kCornerLayoutFull[6] = {
    {0, 4, FdxTypeColor, FdxUsageColor, 0},
    {4, 8, FdxTypeFloat2, FdxUsageTexCoord, 0},
    {12, 16, FdxTypeFloat4, FdxUsageTexCoord, 1},
    {28, 4, FdxTypeFloat1, FdxUsageTexCoord, 2},
};
// Half the size of the full layout, 16 bytes against 32: the particle colour takes four bytes
// instead of four floats, the corner a byte code instead of two floats, and the particle index
// moves from texture coordinate 2 to 0. These offsets must stay in step with the writes in
// BuildVertexData and the strides set in the constructor.
constexpr SFdxVertexElement kCornerLayoutCompact[6] = {
    {0, 4, FdxTypeColor, FdxUsageColor, 0},
    {4, 4, FdxTypeColor, FdxUsageColor, 1},
    {8, 4, FdxTypeColor, FdxUsageBlendWeight, 0},
    {12, 4, FdxTypeFloat1, FdxUsageTexCoord, 0},
};
// Four floats in one element: the particle's offset in x, y and z, and its phase in w.
constexpr SFdxVertexElement kOffsetLayout[6] = {{0, 16, FdxTypeFloat4, FdxUsagePosition, 0}};
constexpr SFdxVertexElement kDirectionLayout[6] = {{0, 12, FdxTypeFloat3, FdxUsageNormal, 0}};
constexpr SFdxVertexElement kRampLayout[6] = {{0, 4, FdxTypeColor, FdxUsageColor, 0}};

// Corner codes of the compact layout and corner positions of the full one.
constexpr uint8_t kCornerCodes[4][4] = {{0, 255, 0, 0}, {0, 255, 255, 0}, {0, 0, 0, 0}, {0, 0, 255, 0}};
// Row k is the same corner in both tables: code byte 1 is 255 where y is 0.5, and code byte 2 is
// 255 where x is 0.5. Row 1 is therefore {0, 255, 255, 0} and (0.5, 0.5).
constexpr float kCornerPositions[4][2] = {{-0.5f, 0.5f}, {0.5f, 0.5f}, {-0.5f, -0.5f}, {0.5f, -0.5f}};

// Copies the bytes instead of storing through a float pointer, which the aliasing rules do not
// allow on a byte buffer.
void PutFloat(uint8_t* at, float value)
{
    std::memcpy(at, &value, sizeof value);
}

void PutBytes(uint8_t* at, uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3)
{
    at[0] = b0;
    at[1] = b1;
    at[2] = b2;
    at[3] = b3;
}

float Length3(const CMatVector3& v)
{
    return MatSqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

}  // namespace

FdxManager::FdxManager() = default;
FdxManager::FdxManager(const FdxManager&) = default;
FdxManager::~FdxManager() = default;

FdxManager& FdxManager::operator=(const FdxManager&)
{
    return *this;
}

// The caller owns the result and ends it with Release. Null means that memory ran out; a buffer
// the host could not create does not make this fail, but leaves its handle at -1.
FdxManager* FdxManager::Create(FdxSystemLayer& layer, uint32_t flags, float scale)
{
    // The constructor allocates everything before its first host call, so a
    // failed allocation leaves nothing behind in the host.
    try {
        return new CFdxManager(layer, flags, scale);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

CFdxManager::CFdxManager(FdxSystemLayer& layer, uint32_t flags, float scale)
    : statistics{},
      flags(flags),
      scale(scale),
      distanceNear(200.0f),
      distanceFar(1000.0f),
      distanceInvRange(1.0f / (1000.0f - 200.0f)),
      fogStart(250.0f),
      fogEnd(1000.0f),
      fog{CMatVector4(0, 0, 0, 0), CMatVector4(0, 0, 0, 0)},
      fadeRange(1000.0f, 1000.0f, 0.0f, 0.0f),
      distanceScale(1.0f),
      layer(&layer),
      cameraTransform(CMatMatrix43::Identity),
      cameraPosition(CMatVector3::Zero),
      viewProjectionT(CMatMatrix44::Identity),
      vertexStrides{},
      randomParticles(new SFdxRandomParticle[kRandomParticleCount]),
      vertexBuffers{-1, -1, -1, -1},
      indexBuffers{-1, -1}
{
    // Seeding comes before any draw. Both FillRandomParticles and BuildVertexData draw from this
    // generator, so an added, removed or moved draw changes the values that follow it.
    random.Seed(kRandomSeed, kRandomSecondSeed);
    for (uint32_t i = 0; i < kRandomParticleCount; ++i) {
        SFdxRandomParticle& particle = randomParticles[i];
        particle.color = SMatColorBytes{};
        particle.offset = CMatVector3::Zero;
        particle.phase = 0.0f;
        particle.direction = CMatVector3::Zero;
    }
    effectFileBuffer.reset(new uint8_t[kEffectFileBufferSize]);

    // The two flags exclude each other, and FdxFlagNvVertexProgram wins. This has to be settled
    // before the strides are chosen below, since stride, layout and vertex data each depend on the
    // compact flag.
    if ((this->flags & FdxFlagNvVertexProgram) && (this->flags & FdxFlagCompactVertices))
        this->flags &= ~FdxFlagCompactVertices;
    // Whatever shader versions the caller asked for, the flag word ends up with 3.0 alone of these
    // three versions, for vertex and pixel shaders alike.
    this->flags &= ~(FdxFlagVertexShader11 | FdxFlagVertexShader20 | FdxFlagPixelShader11 | FdxFlagPixelShader20);
    this->flags |= FdxFlagPixelShader30 | FdxFlagVertexShader30;

    // The sums of the element sizes: 4 + 8 + 16 + 4 = 32 for the full corner layout and 4 * 4 = 16
    // for the compact one. BuildVertexData sizes its arrays by these values, so they must be set
    // first.
    vertexStrides[FdxLayoutParticleCorner] = (this->flags & FdxFlagCompactVertices) ? 16 : 32;
    vertexStrides[FdxLayoutParticleOffset] = 16;
    vertexStrides[FdxLayoutParticleDirection] = 12;
    vertexStrides[FdxLayoutRamp] = 4;

    // The table must be complete before BuildVertexData, which copies it into the vertex streams
    // and continues the same random sequence.
    FillRandomParticles();
    // All data is made before the first host call.
    std::vector<uint8_t> vertexData[kLayoutCount];
    std::vector<uint16_t> indexData[kIndexBufferCount];
    BuildVertexData(vertexData);
    BuildIndexData(indexData);
    UploadVertexBuffers(vertexData);
    UploadIndexBuffers(indexData);
    // Replaces the 250 and 1000 given in the initializer list, so a new manager starts with fog
    // from 10000 to 20000 and a ramp of (-0.0001, 2).
    SetFog(10000.0f, 20000.0f, CMatColor(0.0f, 0.0f, 0.5f));
}

CFdxManager::~CFdxManager()
{
    effectFileBuffer.reset();
    for (int32_t handle : vertexBuffers)
        if (handle != -1)
            layer->ReleaseVertexBuffer(handle);
    for (int32_t handle : indexBuffers)
        if (handle != -1)
            layer->ReleaseIndexBuffer(handle);
    // By now every template has released its textures; what is left is
    // dropped without asking the host.
}

// Tests the same flag as the stride choice in the constructor, so elements and stride agree. An
// unknown layout gives null and a count of 0.
const SFdxVertexElement* CFdxManager::GetLayout(uint32_t layout, uint32_t& elementCount) const
{
    elementCount = 1;
    switch (layout) {
    case FdxLayoutParticleCorner:
        elementCount = 4;
        return (flags & FdxFlagCompactVertices) ? kCornerLayoutCompact : kCornerLayoutFull;
    case FdxLayoutParticleOffset:
        return kOffsetLayout;
    case FdxLayoutParticleDirection:
        return kDirectionLayout;
    case FdxLayoutRamp:
        return kRampLayout;
    default:
        elementCount = 0;
        return nullptr;
    }
}

void CFdxManager::FillRandomParticles()
{
    // These three draws are thrown away but still advance the generator, so the table starts at
    // the fourth value.
    for (int i = 0; i < 3; ++i)
        random.GetSignedFraction();
    // Eleven draws per particle in a fixed order: three for the offset, three for the direction,
    // four for the colour, one for the phase.
    for (uint32_t i = 0; i < kRandomParticleCount; ++i) {
        SFdxRandomParticle& particle = randomParticles[i];
        particle.offset.x = random.GetSignedFraction();
        particle.offset.y = random.GetSignedFraction();
        particle.offset.z = random.GetSignedFraction();
        CMatVector3 direction;
        direction.x = random.GetSignedFraction();
        direction.y = random.GetSignedFraction();
        direction.z = random.GetSignedFraction();
        // A vector too short to divide by its length is kept as drawn, which avoids a division by
        // zero.
        const float length = Length3(direction);
        if (length > kNormalizeEpsilon)
            direction.Set(direction.x / length, direction.y / length, direction.z / length);
        particle.direction = direction;
        uint8_t channels[4];
        for (uint8_t& channel : channels) {
            // The lower limit keeps truncation from giving 0: a draw of 0 becomes 0.003937008,
            // times 255 is about 1.004, stored as 1. A draw of 0.5 gives 127.
            float fraction = random.GetFraction();
            if (fraction < kMinChannelFraction)
                fraction = kMinChannelFraction;
            channel = uint8_t(int32_t(fraction * 255.0f));
        }
        // The channels are drawn as red, green, blue, alpha but stored with blue first, so the
        // indices run backwards for the three colours.
        particle.color.b = channels[2];
        particle.color.g = channels[1];
        particle.color.r = channels[0];
        particle.color.a = channels[3];
        particle.phase = random.GetFraction();
    }
}

namespace {

// In the order of ELayout, because the build and upload loops use one index for counts, strides,
// layouts and handles.
constexpr uint32_t kLayoutVertexCounts[CFdxManager::kLayoutCount] = {
    CFdxManager::kParticleVertexCount, CFdxManager::kParticleVertexCount, CFdxManager::kParticleVertexCount,
    CFdxManager::kRampVertexCount};

}  // namespace

void CFdxManager::BuildVertexData(std::vector<uint8_t> (&data)[kLayoutCount])
{
    const uint32_t* counts = kLayoutVertexCounts;
    CMatRandom& draws = random;
    // The zero fill matters for the ramp: just 1000 of its 2000 vertices are written below, and
    // the rest stay 0.
    for (uint32_t j = 0; j < kLayoutCount; ++j)
        data[j].assign(size_t(counts[j]) * vertexStrides[j], 0);

    const bool compact = (flags & FdxFlagCompactVertices) != 0;
    const uint32_t cornerStride = vertexStrides[FdxLayoutParticleCorner];
    for (uint32_t i = 0; i < kRandomParticleCount; ++i) {
        const SFdxRandomParticle& particle = randomParticles[i];
        // The four corners of a particle share one random vector of four components, scaled to
        // unit length, with one component for each corner's alpha.
        float alpha[4];
        for (float& a : alpha)
            a = draws.GetSignedFraction();
        const float length = MatSqrt(alpha[0] * alpha[0] + alpha[1] * alpha[1] + alpha[2] * alpha[2] +
                                     alpha[3] * alpha[3]);
        if (length > kNormalizeEpsilon)
            for (float& a : alpha)
                a /= length;
        for (uint32_t k = 0; k < 4; ++k) {
            uint8_t rgb[3];
            for (uint8_t& channel : rgb)
                channel = uint8_t(draws.GetIntRange(0, 255));
            MatNormalizeColorBytes(rgb, false);
            // Maps a component from -1..1 to a byte: -1 gives 0, 0 gives 127 (127.5 cut off) and 1
            // gives 255.
            const uint8_t cornerAlpha = uint8_t(int32_t(MatAbs(0.5f * alpha[k] + 0.5f) * 255.0f));

            uint8_t* corner = data[FdxLayoutParticleCorner].data() + size_t(4 * i + k) * cornerStride;
            PutBytes(corner, rgb[2], rgb[1], rgb[0], cornerAlpha);
            const SMatColorBytes& c = particle.color;
            if (compact) {
                PutBytes(corner + 4, c.b, c.g, c.r, c.a);
                PutBytes(corner + 8, kCornerCodes[k][0], kCornerCodes[k][1], kCornerCodes[k][2], kCornerCodes[k][3]);
                // The particle's index, the same for its four corners, stored as a float; values
                // up to 1999 are exact.
                PutFloat(corner + 12, float(i));
            } else {
                PutFloat(corner + 4, kCornerPositions[k][0]);
                PutFloat(corner + 8, kCornerPositions[k][1]);
                // The same blue, green, red, alpha order as the bytes of the compact layout,
                // scaled to 0..1.
                PutFloat(corner + 12, float(c.b) / 255.0f);
                PutFloat(corner + 16, float(c.g) / 255.0f);
                PutFloat(corner + 20, float(c.r) / 255.0f);
                PutFloat(corner + 24, float(c.a) / 255.0f);
                PutFloat(corner + 28, float(i));
            }

            // Offset and direction are repeated for the four corners, because the streams are read
            // with one shared vertex index: vertex 4 * i + k must mean the same corner in each of
            // them.
            uint8_t* offset = data[FdxLayoutParticleOffset].data() + size_t(4 * i + k) * 16;
            PutFloat(offset, particle.offset.x);
            PutFloat(offset + 4, particle.offset.y);
            PutFloat(offset + 8, particle.offset.z);
            PutFloat(offset + 12, particle.phase);

            uint8_t* direction = data[FdxLayoutParticleDirection].data() + size_t(4 * i + k) * 12;
            PutFloat(direction, particle.direction.x);
            PutFloat(direction + 4, particle.direction.y);
            PutFloat(direction + 8, particle.direction.z);
        }
    }

    // The ramp: 500 steps of two vertices; byte 0 climbs by a tenth per step
    // and wraps, byte 1 counts the wraps.
    float t = 0.0f;
    // Holds the whole part that t gives up; 500 steps of a tenth make about 50 wraps, well within
    // a byte.
    uint8_t wraps = 0;
    for (uint32_t s = 0; s < kRampFilledVertexCount / 2; ++s) {
        uint8_t* vertex = data[FdxLayoutRamp].data() + size_t(2 * s) * 4;
        const uint8_t level = uint8_t(int32_t(t * 255.0f));
        PutBytes(vertex, level, wraps, 0, 0);
        // The two vertices of a step differ only in byte 2, 0 on one side and 255 on the other.
        // Step 1 has t = 0.1, so its level is 25 (25.5 cut off).
        PutBytes(vertex + 4, level, wraps, 255, 0);
        t += 0.1f;
        if (t >= 1.0f) {
            // Subtracting 1 instead of resetting to 0 carries the remainder into the next round.
            t -= 1.0f;
            ++wraps;
        }
    }

}

void CFdxManager::UploadVertexBuffers(const std::vector<uint8_t> (&data)[kLayoutCount])
{
    for (uint32_t j = 0; j < kLayoutCount; ++j) {
        const uint32_t count = kLayoutVertexCounts[j];
        uint32_t elementCount = 0;
        const SFdxVertexElement* elements = GetLayout(j, elementCount);
        const int32_t handle = layer->CreateVertexBuffer(count, elements, elementCount, false);
        vertexBuffers[j] = handle;
        // A failed creation leaves -1 in the handle table, which the destructor skips, and the
        // counters untouched. The remaining buffers are still tried.
        if (handle == -1)
            continue;
        const uint32_t bytes = count * vertexStrides[j];
        layer->FillVertexBuffer(handle, data[j].data(), bytes);
        ++statistics.vertexBuffers;
        ++statistics.vertexBuffersCreated;
        statistics.vertexBufferBytes += bytes;
    }
}

void CFdxManager::BuildIndexData(std::vector<uint16_t> (&data)[kIndexBufferCount])
{
    for (std::vector<uint16_t>& indices : data)
        indices.resize(kQuadIndexCount);
    for (uint32_t q = 0; q < kQuadIndexCount / 6; ++q) {
        uint16_t* quad = data[kQuadIndexBuffer].data() + 6 * q;
        // Two triangles sharing the edge between the second and third corner. Quad 1 covers
        // vertices 4 to 7 as 4, 5, 6 and 5, 7, 6; the last quad ends at 7999, the last particle
        // vertex.
        const uint16_t a = uint16_t(4 * q);
        const uint16_t quadIndices[6] = {a, uint16_t(a + 1), uint16_t(a + 2), uint16_t(a + 1), uint16_t(a + 3),
                                         uint16_t(a + 2)};
        std::memcpy(quad, quadIndices, sizeof quadIndices);
        uint16_t* strip = data[kStripIndexBuffer].data() + 6 * q;
        // Advances by two, not four, so neighbouring quads share a pair of vertices and form a
        // band. Quad 0 is 2, 1, 0, 2, 3, 1 and quad 1 is 4, 3, 2, 4, 5, 3.
        const uint16_t b = uint16_t(2 * q);
        const uint16_t stripIndices[6] = {uint16_t(b + 2), uint16_t(b + 1), b, uint16_t(b + 2), uint16_t(b + 3),
                                          uint16_t(b + 1)};
        std::memcpy(strip, stripIndices, sizeof stripIndices);
    }

}

void CFdxManager::UploadIndexBuffers(const std::vector<uint16_t> (&data)[kIndexBufferCount])
{
    for (uint32_t which = 0; which < kIndexBufferCount; ++which) {
        const int32_t handle = layer->CreateIndexBuffer(kQuadIndexCount, false);
        indexBuffers[which] = handle;
        if (handle == -1)
            continue;
        layer->FillIndexBuffer(handle, data[which].data(), kQuadIndexCount);
        ++statistics.indexBuffers;
        ++statistics.indexBuffersCreated;
        statistics.indexBufferBytes += kQuadIndexCount * 2;
    }
}

// The manager destroys itself, so the pointer must not be used after this call.
void CFdxManager::Release()
{
    delete this;
}

FdxEffectTemplate* CFdxManager::CreateEffectTemplate(const char* fileName, FdxEffectTemplateResponder* responder)
{
    return CreateEffectTemplate(std::string(fileName ? fileName : ""), responder);
}

FdxEffectTemplate* CFdxManager::CreateEffectTemplate(const std::string& fileName,
                                                     FdxEffectTemplateResponder* responder)
{
    // A template even when the file is missing; null only when it cannot be
    // allocated.
    try {
        return new CFdxEffectTemplate(this, fileName, responder);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void CFdxManager::SetCamera(const CMatVector3& translation, const CMatMatrix33& rotation,
                            const CMatMatrix44& viewProjection)
{
    cameraTransform = CMatMatrix43(rotation, translation);
    // The view transform's inverse applied to the origin; exact for a
    // rotation with one uniform scale.
    const float inverseScale = 1.0f / rotation.row0.Dot(rotation.row0);
    cameraPosition.Set(-translation.Dot(rotation.row0) * inverseScale, -translation.Dot(rotation.row1) * inverseScale,
                       -translation.Dot(rotation.row2) * inverseScale);
    viewProjectionT = viewProjection.GetTransposed();
}

// Signs are dropped, and a far value below near is replaced by twice near: 300 and 100 become 300
// and 600, with an inverse range of 1/300.
void CFdxManager::SetDistanceRange(float near, float far, float distanceScale)
{
    distanceNear = MatAbs(near);
    distanceFar = MatAbs(far);
    if (distanceNear > distanceFar)
        distanceFar = 2.0f * distanceNear;
    distanceInvRange = 1.0f / (distanceFar - distanceNear);
    this->distanceScale = distanceScale;
}

void CFdxManager::SetFadeRange(float start, float end)
{
    // Adding x to a distance and multiplying by y gives its place in the range. For 200 to 1000
    // the pair is -200 and 0.00125, so 600 gives 0.5.
    fadeRange.Set(-start, 1.0f / (end - start), start, end);
}

void CFdxManager::GetFadeRangeVector(CMatVector4& out, bool ignore) const
{
    if (ignore)
        out.Set(3.4028235e38f, 1.0f, 0.0f, 0.0f);
    else
        out = fadeRange;
}

void CFdxManager::SetFog(float start, float end, CMatColor color)
{
    fog[1].Set(color.r, color.g, color.b, 0.0f);
    fogStart = start;
    fogEnd = end;
    float range = MatAbs(end - start);
    // An empty range counts as 1 to avoid dividing by zero.
    if (range == 0.0f)
        range = 1.0f;
    // Distance times x plus y falls from 1 at the start to 0 at the end: for 250 to 1000, a
    // distance of 250 gives (1000 - 250) / 750 = 1.
    fog[0].Set(-1.0f / range, end / range, 0.0f, 0.0f);
}

void CFdxManager::GetStatistics(SFdxStatistics* out)
{
    if (out)
        *out = statistics;
}

int32_t CFdxManager::LoadTexture(const char* name, uint32_t textureFlags)
{
    std::string key(name ? name : "");
    BaseStringToLower(key);
    const auto found = textures.find(key);
    // A hit adds a reference and ignores textureFlags, so the flags of the first load hold for as
    // long as the entry lives. Names that differ only in case share one entry.
    if (found != textures.end()) {
        ++found->second.references;
        return found->second.handle;
    }
    const int32_t handle = layer->LoadTexture(name ? name : "", textureFlags);
    ++statistics.textures;
    textures.emplace(std::move(key), STextureEntry{1, handle});
    return handle;
}

void CFdxManager::ReleaseTexture(int32_t handle)
{
    // A handle of -1 is not looked up, so a name whose load gave -1 keeps its entry, and later
    // loads of it get -1 without asking the host.
    if (handle == -1)
        return;
    // The map is ordered by name, so finding a handle takes a linear search. Erasing inside the
    // loop works because the function returns before the iterator is used again.
    for (auto entry = textures.begin(); entry != textures.end(); ++entry) {
        if (entry->second.handle != handle)
            continue;
        if (--entry->second.references == 0) {
            layer->ReleaseTexture(handle);
            --statistics.textures;
            textures.erase(entry);
        }
        return;
    }
}

int32_t CFdxManager::CreateVertexShader(uint16_t versionToken, const char* text, uint32_t length)
{
    ++statistics.vertexShaders;
    return layer->CreateVertexShader(versionToken, text, length);
}

// Unlike ReleaseTexture, this keeps no references: each call lowers the counter and reaches the
// host, so it must match exactly one create.
void CFdxManager::ReleaseVertexShader(int32_t handle)
{
    --statistics.vertexShaders;
    layer->ReleaseVertexShader(handle);
}

int32_t CFdxManager::CreatePixelShader(uint16_t versionToken, const char* text, uint32_t length)
{
    ++statistics.pixelShaders;
    return layer->CreatePixelShader(versionToken, text, length);
}

void CFdxManager::ReleasePixelShader(int32_t handle)
{
    --statistics.pixelShaders;
    layer->ReleasePixelShader(handle);
}

// With the flag set and a factor of 2, (1, 2, 3) becomes (2, 6, 4).
void CFdxManager::ConvertPosition(CMatVector3& v, float factor) const
{
    if (flags & FdxFlagSwapYZ)
        std::swap(v.y, v.z);
    v.Set(v.x * factor, v.y * factor, v.z * factor);
}

void CFdxManager::ConvertVector4(CMatVector4& v, float factor) const
{
    if (flags & FdxFlagSwapYZ)
        std::swap(v.y, v.z);
    v.Set(v.x * factor, v.y * factor, v.z * factor, v.w);
}

// Exchanging two axes mirrors the space and so reverses the sense of rotation, which is why the
// angles are negated as well as swapped.
void CFdxManager::ConvertAngles(CMatVector3& angles) const
{
    if (flags & FdxFlagSwapYZ)
        angles.Set(-angles.x, -angles.z, -angles.y);
}

void CFdxManager::SwapValues(float& a, float& b) const
{
    if (flags & FdxFlagSwapYZ)
        std::swap(a, b);
}
