#include "visual/VolumeFX.h"

#include "ShdFamilies.h"
#include "base/BaseLog.h"
#include "base/BaseSectionReader.h"
#include "base/BaseSystemInfo.h"
#include "base/BaseStream.h"
#include "display/DspContext.h"
#include "display/DspEngine.h"
#include "display/DspIndices.h"
#include "display/DspMain.h"
#include "display/DspTexture.h"
#include "display/DspView.h"
#include "display/dx9/DspStateCacheDX9.h"
#include "materials/DspMaterialDraw.h"
#include "math/MatScalar.h"
#include "scene/ScnList.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VOLUMEFX_WIDE 1
#endif

namespace Visual::VolumeFX {

namespace {

constexpr uint32_t kBlendOff = 0;
constexpr uint32_t kBlendAlpha = 5;
constexpr uint32_t kAlphaTestOff = 0;
constexpr float kAlphaReference = 0.5f;
constexpr uint32_t kDepthTestNoWrite = 9;
constexpr uint32_t kDepthTestWrite = 3;
constexpr uint32_t kCullNone = 0;
constexpr uint32_t kCullCounterClockwise = 2;
constexpr uint32_t kTriangleList = 0;
constexpr uint32_t kSamplerWrap = 0;
constexpr uint32_t kSamplerLinear = 0;
constexpr uint32_t kTextureFormat = 26;

CMatVector3 Sub(const CMatVector3& a, const CMatVector3& b)
{
    return CMatVector3(a.x - b.x, a.y - b.y, a.z - b.z);
}

CMatVector3 AddScaled(const CMatVector3& a, const CMatVector3& b, float s)
{
    return CMatVector3(a.x + b.x * s, a.y + b.y * s, a.z + b.z * s);
}

CMatVector3 Times(const CMatVector3& a, const CMatVector3& b)
{
    return CMatVector3(a.x * b.x, a.y * b.y, a.z * b.z);
}

float Component(const CMatVector3& v, uint32_t i)
{
    return i == 0 ? v.x : i == 1 ? v.y : v.z;
}

CBaseSectionReader& ReadVector(CBaseSectionReader& in, CMatVector3& v)
{
    return in.Value(v.x).Value(v.y).Value(v.z);
}

// The rows of (M^-1)^T for M with rows a, b, c (the columns of M^-1): each
// is the cross product of the other two rows over the determinant. A
// singular frame gives zero rows.
void InverseTransposeRows(const CMatVector3& a, const CMatVector3& b, const CMatVector3& c, float out[12])
{
    const CMatVector3 bc = b.Cross(c), ca = c.Cross(a), ab = a.Cross(b);
    const float det = a.Dot(bc);
    const float s = det != 0.0f && std::isfinite(det) ? 1.0f / det : 0.0f;
    const CMatVector3* rows[3] = {&bc, &ca, &ab};
    for (int i = 0; i < 3; ++i) {
        out[4 * i + 0] = rows[i]->x * s;
        out[4 * i + 1] = rows[i]->y * s;
        out[4 * i + 2] = rows[i]->z * s;
        out[4 * i + 3] = 0.0f;
    }
}

void SetTextureFrame(int32_t reg, const CMatMatrix33& rotation, const CMatVector3& u, const CMatVector3& v)
{
    const CMatVector3 ru = rotation.TransformVector(u), rv = rotation.TransformVector(v);
    float rows[12];
    InverseTransposeRows(ru, rv, ru.Cross(rv), rows);
    DspSetVertexConstants(reg, rows, 3);
}

void SetSliceStates()
{
    if (CDspRenderStateCacheDX9* states = DspMaterialStates()) {
        states->SetBlendMode(kBlendAlpha, kAlphaTestOff, kAlphaReference);
        states->SetDepthMode(kDepthTestNoWrite);
        states->SetCullMode(kCullNone);
    }
}

void RestoreStates()
{
    if (CDspRenderStateCacheDX9* states = DspMaterialStates()) {
        states->SetBlendMode(kBlendOff, kAlphaTestOff, kAlphaReference);
        states->SetDepthMode(kDepthTestWrite);
        states->SetCullMode(kCullCounterClockwise);
    }
}

void DescribeVector(SMaterialDescription& out, uint32_t index, const char* name, int32_t kind)
{
    out.vectors[index] = {name, kind};
}

}  // namespace

// ---- materials ----

float ColorSliceAlpha(float opacityPerMeter, float thickness, uint32_t slices)
{
    const float b = std::clamp(1.0f - opacityPerMeter * (thickness * 0.1f), 0.000001f, 1.0f);
    return 1.0f - std::pow(b, 1.0f / float(std::max(slices, 1u)));
}

float Texture2DSliceAlpha(float opacity, float thickness, uint32_t slices)
{
    const float n = float(std::max(slices, 1u));
    const float k = opacity * (thickness * 0.1f);
    const float b = std::clamp(1.0f - k, 0.0001f, 1.0f);
    float m = std::pow(b, 1.0f / n);
    if (k > 1.0f)
        m -= (k - 1.0f) / n;
    return 1.0f - m;
}

void CMaterial::AddFogVolume(CScnList&, CDspContext*, const SInstanceFrame&) {}

CColorMaterial::CColorMaterial(const CMaterialProperties& properties)
    : CMaterial(properties), pixelShader_(std::make_unique<CShdPS_VolumeFXColorMaterialPS>()),
      vertexShader_(std::make_unique<CShdVS_VolumeFXColorMaterialVS>())
{
}

CColorMaterial::~CColorMaterial() = default;

bool CColorMaterial::Begin(CDspView&, const CDspContext& context, const SInstanceFrame&, float thickness,
                           uint32_t sliceCount, const CMatVector3&)
{
    vertexShader_->Select(context, 0);
    CDspPixelShaderSelect select(pixelShader_.get(), 0, &context);
    const CMatVector3& colour = properties.vectors[0];
    DspSetPixelConstant(pixelShader_->GetEntry(CShdPS_VolumeFXColorMaterialPS::kColour), colour.x, colour.y,
                        colour.z, ColorSliceAlpha(properties.floats[0], thickness, sliceCount));
    SetSliceStates();
    return true;
}

void CColorMaterial::End()
{
    RestoreStates();
}

void CColorMaterial::Describe(SMaterialDescription& out) const
{
    out.name = "Single color";
    out.typeCode = kColorMaterial;
    DescribeVector(out, 0, "Color", 2);
    out.floats[0] = "Opacity / meter";
}

CTexture2DMaterial::CTexture2DMaterial(const CMaterialProperties& properties)
    : CMaterial(properties), pixelShader_(std::make_unique<CShdPS_VolumeFXTexture2DMaterialPS>()),
      vertexShader_(std::make_unique<CShdVS_VolumeFXTexture2DMaterialVS>()),
      mainTexture_(std::make_unique<CDspStdTexture>(properties.strings[0], 0, 0, kTextureFormat)),
      detailTexture_(std::make_unique<CDspStdTexture>(properties.strings[1], 0, 0, kTextureFormat))
{
}

CTexture2DMaterial::~CTexture2DMaterial() = default;

bool CTexture2DMaterial::Begin(CDspView&, const CDspContext& context, const SInstanceFrame& frame, float thickness,
                               uint32_t sliceCount, const CMatVector3&)
{
    using VS = CShdVS_VolumeFXTexture2DMaterialVS;
    using PS = CShdPS_VolumeFXTexture2DMaterialPS;
    const CMatVector3* v = properties.vectors;
    const float* f = properties.floats;
    vertexShader_->Select(context, 0);
    CDspPixelShaderSelect select(pixelShader_.get(), 0, &context);
    const CMatMatrix33 rotation = frame.transform.GetRotation();
    SetTextureFrame(vertexShader_->GetEntry(VS::kMainframe), rotation, v[1], v[2]);
    SetTextureFrame(vertexShader_->GetEntry(VS::kDetailframe), rotation, v[3], v[4]);
    DspSetVertexConstant(vertexShader_->GetEntry(VS::kMaindepth), v[5].x, v[5].y, v[5].z, 0.0f);
    DspSetVertexConstant(vertexShader_->GetEntry(VS::kDetaildepth), v[6].x, v[6].y, v[6].z, 0.0f);

    auto set = [&](uint32_t entry, const CMatVector3& value, float w) {
        DspSetPixelConstant(pixelShader_->GetEntry(entry), value.x, value.y, value.z, w);
    };
    auto splat = [&](uint32_t entry, float value) {
        DspSetPixelConstant(pixelShader_->GetEntry(entry), value, value, value, value);
    };
    set(PS::kColour, v[0], Texture2DSliceAlpha(f[0], thickness, sliceCount));
    splat(PS::kInfluence, f[1]);
    splat(PS::kContrast, f[2]);
    set(PS::kMainmove, v[7], 0.0f);
    set(PS::kDetailmove, v[8], 0.0f);
    set(PS::kMaindepth, v[5], 0.0f);
    set(PS::kDetaildepth, v[6], 0.0f);
    set(PS::kMainscale, v[11], 0.0f);
    set(PS::kDetailscale, v[12], 0.0f);
    set(PS::kMainwobble, v[9], f[5]);
    set(PS::kDetailwobble, v[10], f[6]);
    DspSetPixelConstant(pixelShader_->GetEntry(PS::kMaintime), context.gameTime * f[3], 0.0f, 0.0f, 0.0f);
    DspSetPixelConstant(pixelShader_->GetEntry(PS::kDetailtime), context.gameTime * f[4], 0.0f, 0.0f, 0.0f);

    const int32_t mainSampler = pixelShader_->GetEntry(PS::kMain);
    const int32_t detailSampler = pixelShader_->GetEntry(PS::kDetail);
    DspBindOrClearMaterialTexture(mainSampler, mainTexture_.get());
    DspSetMaterialSampler(mainSampler, kSamplerLinear, kSamplerWrap);
    DspBindOrClearMaterialTexture(detailSampler, detailTexture_.get());
    DspSetMaterialSampler(detailSampler, kSamplerLinear, kSamplerWrap);
    SetSliceStates();
    return true;
}

void CTexture2DMaterial::End()
{
    RestoreStates();
}

void CTexture2DMaterial::Describe(SMaterialDescription& out) const
{
    out.name = "2D Texture";
    out.typeCode = kTexture2DMaterial;
    DescribeVector(out, 0, "Color", 2);
    DescribeVector(out, 1, "U direction (main texture)", 0);
    DescribeVector(out, 2, "V direction (main texture)", 0);
    DescribeVector(out, 3, "U direction (detail texture)", 0);
    DescribeVector(out, 4, "V direction (detail texture)", 0);
    DescribeVector(out, 5, "Depth UV direction (main texture)", 1);
    DescribeVector(out, 6, "Depth UV direction (detail texture)", 1);
    DescribeVector(out, 7, "Move UV direction (main texture)", 0);
    DescribeVector(out, 8, "Move UV direction (detail texture)", 0);
    DescribeVector(out, 9, "Fluctuate by world pos (main texture)", 0);
    DescribeVector(out, 10, "Fluctuate by world pos (detail texture)", 0);
    DescribeVector(out, 11, "Fluctuate UV scale (main texture)", 1);
    DescribeVector(out, 12, "Fluctuate UV scale (detail texture)", 1);
    out.floats[0] = "Opacity";
    out.floats[1] = "Detail influence";
    out.floats[2] = "Contrast";
    out.floats[3] = "Speed (main texture)";
    out.floats[4] = "Speed (detail texture)";
    out.floats[5] = "Fluctuate move influence (main texture)";
    out.floats[6] = "Fluctuate move influence (detail texture)";
    out.textures[0] = "Main texture";
    out.textures[1] = "Detail texture";
}

float FogHeading(const CMatMatrix33& m)
{
    if (std::fabs(m.row1.x) > 0.999f)
        return std::atan2(m.row0.z, m.row2.z);
    return std::atan2(-m.row2.x, m.row0.x);
}

void CVolumeFogMaterial::AddFogVolume(CScnList& list, CDspContext*, const SInstanceFrame& frame)
{
    SScnFogVolume fog;
    const CMatVector3& t = frame.transform.row3;
    fog.f0 = t.x;
    fog.f1 = t.y;
    fog.f2 = t.z;
    fog.v = frame.size;
    fog.angle = FogHeading(frame.transform.GetRotation());
    fog.offset = properties.floats[0];  // "Distance"
    const CMatVector3& colour = properties.vectors[0];
    fog.color = CMatVector4(colour.x, colour.y, colour.z, 0.0f);
    fog.distance = properties.floats[1];  // "Scale"
    list.AddFogVolume(fog);
}

void CVolumeFogMaterial::Describe(SMaterialDescription& out) const
{
    out.name = "Fog";
    out.typeCode = kFogMaterial;
    DescribeVector(out, 0, "Color", 2);
    out.floats[0] = "Distance";
    out.floats[1] = "Scale";
}

// ---- factory ----

CDefaultMaterialFactory::CDefaultMaterialFactory() : typeCodes_{kColorMaterial, kTexture2DMaterial, kFogMaterial} {}

CMaterialProperties CDefaultMaterialFactory::DefaultProperties(uint16_t typeCode)
{
    CMaterialProperties p;
    if (typeCode == kTexture2DMaterial) {
        p.vectors[0] = CMatVector3(1, 1, 1);
        p.vectors[1] = CMatVector3(20, 0, 20);
        p.vectors[2] = CMatVector3(0, 20, 0);
        p.vectors[3] = CMatVector3(20, 0, 20);
        p.vectors[4] = CMatVector3(0, 20, 0);
        p.vectors[5] = CMatVector3(0.05f, 0.05f, 0);
        p.vectors[6] = CMatVector3(-0.05f, -0.05f, 0);
        p.vectors[9] = CMatVector3(0.01f, 0, 0);
        p.vectors[10] = CMatVector3(0, 0, 0.01f);
        p.vectors[11] = CMatVector3(0.1f, 0.1f, 0);
        p.vectors[12] = CMatVector3(-0.1f, -0.1f, 0);
        const float floats[] = {0.1f, 0.75f, 1.0f, 0.5f, 1.0f, 0.01f, 0.01f};
        std::copy(std::begin(floats), std::end(floats), p.floats);
    } else if (typeCode == kFogMaterial) {
        p.floats[0] = 1.0f;
        p.floats[1] = 1.0f;
    } else {
        p.floats[0] = 0.1f;
    }
    return p;
}

TRef<CMaterial> CDefaultMaterialFactory::CreateDefault(uint16_t typeCode)
{
    return Create(typeCode, DefaultProperties(typeCode));
}

TRef<CMaterial> CDefaultMaterialFactory::Create(uint16_t typeCode, const CMaterialProperties& properties)
{
    if (typeCode == kTexture2DMaterial)
        return TRef<CMaterial>(new CTexture2DMaterial(properties));
    if (typeCode == kFogMaterial)
        return TRef<CMaterial>(new CVolumeFogMaterial(properties));
    return TRef<CMaterial>(new CColorMaterial(properties));
}

// ---- template ----

CTemplate::CTemplate(CBaseStreamIn& stream, CMaterialFactory& factory) : factory_(factory)
{
    failed_ = !Read(stream);
}

CTemplate::~CTemplate() = default;

bool CTemplate::Read(CBaseStreamIn& stream)
{
    CBaseSectionReader in(stream);
    std::string name;
    uint16_t typeCode = 0;
    uint8_t shape = 0;
    uint16_t sliceCount = 0;
    uint32_t variantMask = 0;
    uint32_t vectorCount = 0, floatCount = 0, integerCount = 0, stringCount = 0;
    in.String(name).Value(typeCode).Value(shape).Value(sliceCount).Value(variantMask);
    in.Count(vectorCount, 12).Count(floatCount, 4).Count(integerCount, 4).Count(stringCount, 4);
    // Counts beyond the tables are read and dropped, so that the section
    // stays aligned.
    CMaterialProperties properties;
    CMatVector3 vector;
    for (uint32_t i = 0; i < vectorCount && in.ok; ++i)
        ReadVector(in, i < CMaterialProperties::kVectors ? properties.vectors[i] : vector);
    float scalar = 0.0f;
    for (uint32_t i = 0; i < floatCount && in.ok; ++i)
        in.Value(i < CMaterialProperties::kFloats ? properties.floats[i] : scalar);
    uint32_t integer = 0;
    for (uint32_t i = 0; i < integerCount && in.ok; ++i)
        in.Value(i < CMaterialProperties::kIntegers ? properties.integers[i] : integer);
    std::string text;
    for (uint32_t i = 0; i < stringCount && in.ok; ++i)
        in.String(i < CMaterialProperties::kStrings ? properties.strings[i] : text);
    if (!in.ok)
        return false;

    const uint32_t limit = shape == 3 ? kMaxCameraSlices : kMaxSlices;
    if (sliceCount > limit) {
        BaseLog("VolumeFX template '" + name + "': " + std::to_string(sliceCount) + " slices cut to " +
                std::to_string(limit));
        sliceCount = uint16_t(limit);
    }
    name_ = name;
    typeCode_ = typeCode;
    shape_ = shape;
    sliceCount_ = sliceCount;
    variantMask_ = variantMask;
    properties_ = properties;
    material_ = factory_.Create(typeCode_, properties_);
    CreateRenderMaterial();
    BuildGeometry();
    return true;
}

void CTemplate::CreateRenderMaterial()
{
    if (CDspMain* display = DspEngine().display)
        display->GetVertexDeclarationForFormat(1, declaration_);
}

void CTemplate::BuildGeometry()
{
    vertices_.reset();
    indices_.reset();
    mesh_.vertices = nullptr;
    mesh_.indices = nullptr;
    const uint32_t n = sliceCount_;
    if (n == 0)
        return;
    const bool camera = shape_ == 3;
    vertices_ = std::make_unique<CVertices>(camera ? 6 * n : 4 * n, camera ? 11 : 2);
    indices_ = std::make_unique<CDspStdIndices>(12 * n, 2);
    mesh_.vertices = vertices_.get();
    mesh_.indices = indices_.get();
    mesh_.vertexCount = vertices_->Count();
    mesh_.streamCount = 1;
    mesh_.primitiveCount = camera ? 4 * n : 2 * n;
    auto* v = static_cast<float*>(vertices_->Lock());
    auto* i = static_cast<uint16_t*>(indices_->Lock());
    if (v && i)
        FillGeometry(v, i);
    if (v)
        vertices_->Unlock();
    if (i)
        indices_->Unlock();
}

void CTemplate::FillGeometry(float* vertices, uint16_t* indices) const
{
    const uint32_t n = sliceCount_;
    const float step = 1.0f / float(std::max(n, 2u) - 1);
    if (shape_ <= 2) {
        for (uint32_t i = 0; i < n; ++i) {
            const float x = float(i) * step;
            // (a, b) over the four corners of the slice's two other axes.
            static const float kCorners[3][4][3] = {
                {{0, 1, 0}, {0, 1, 1}, {0, 0, 0}, {0, 0, 1}},
                {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {1, 0, 1}},
                {{0, 1, 0}, {1, 1, 0}, {0, 0, 0}, {1, 0, 0}},
            };
            for (uint32_t k = 0; k < 4; ++k) {
                float* out = vertices + 12 * i + 3 * k;
                for (uint32_t c = 0; c < 3; ++c)
                    out[c] = c == shape_ ? x : kCorners[shape_][k][c];
            }
        }
        for (uint32_t i = 0; i < n; ++i) {
            const uint16_t b = uint16_t(4 * i);
            const uint16_t quad[6] = {b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 1), uint16_t(b + 3),
                                      uint16_t(b + 2)};
            std::copy(std::begin(quad), std::end(quad), indices + 6 * i);
        }
        for (uint32_t r = 0; r < n; ++r) {
            const uint16_t b = uint16_t(4 * (n - 1 - r));
            const uint16_t quad[6] = {b, uint16_t(b + 2), uint16_t(b + 1), uint16_t(b + 1), uint16_t(b + 2),
                                      uint16_t(b + 3)};
            std::copy(std::begin(quad), std::end(quad), indices + 6 * n + 6 * r);
        }
    } else if (shape_ == 3) {
        for (uint32_t r = 0; r < n; ++r) {
            const uint16_t b = uint16_t(6 * (n - 1 - r));
            for (uint16_t t = 0; t < 4; ++t) {
                uint16_t* out = indices + 12 * r + 3 * t;
                out[0] = b;
                out[1] = uint16_t(b + t + 1);
                out[2] = uint16_t(b + t + 2);
            }
        }
    } else {
        std::fill(indices, indices + 12 * n, uint16_t(0));
    }
}

void CTemplate::SortPolygon(CMatVector3* points, uint32_t count, const CMatVector3& reference)
{
    if (count < 3)
        return;
    CMatVector3 g;
    for (uint32_t i = 0; i < count; ++i)
        g = AddScaled(g, points[i], 1.0f / float(count));
    CMatVector3 a1 = Sub(points[1], points[0]).GetNormalized();
    const CMatVector3 a2 = Sub(points[2], points[0]).GetNormalized();
    if (a1.Cross(a2).Dot(reference) < 0.0f)
        a1 = CMatVector3(-a1.x, -a1.y, -a1.z);
    // The angles once, a point of no angle (NaN) at 0, so that the order
    // is one the sort can keep.
    float angles[6];
    uint32_t order[6];
    const uint32_t m = std::min(count, 6u);
    for (uint32_t i = 0; i < m; ++i) {
        const CMatVector3 d = Sub(points[i], g);
        const float a = std::atan2(d.Dot(a2), d.Dot(a1));
        angles[i] = std::isnan(a) ? 0.0f : a;
        order[i] = i;
    }
    // Six points at most: an insertion sort, stable as the library's is for
    // so few.
    for (uint32_t i = 1; i < m; ++i)
        for (uint32_t j = i; j > 0 && angles[order[j]] < angles[order[j - 1]]; --j)
            std::swap(order[j], order[j - 1]);
    CMatVector3 sorted[6];
    for (uint32_t i = 0; i < m; ++i)
        sorted[i] = points[order[i]];
    std::copy(sorted, sorted + m, points);
}

uint32_t CTemplate::WriteSlice(const CMatBox& box, const CMatPlane& plane, const CMatVector3& direction,
                               const CMatVector3& scale, float out[18])
{
    CMatVector3 points[6];
    const uint32_t count = box.IntersectPlane(plane, points);
    if (count > 2)
        SortPolygon(points, count, CMatVector3(-direction.x, -direction.y, -direction.z));
    const CMatVector3 pad = count ? Times(points[0], scale) : CMatVector3();
    for (uint32_t k = 0; k < 6; ++k) {
        const CMatVector3 p = k < count ? Times(points[k], scale) : pad;
        out[3 * k] = p.x;
        out[3 * k + 1] = p.y;
        out[3 * k + 2] = p.z;
    }
    return count;
}

namespace {

// The faces of a box by their corners (GetCorners order), counter-clockwise
// seen from outside.
constexpr int kBoxFaces[6][4] = {{0, 1, 2, 3}, {4, 7, 6, 5}, {0, 4, 5, 1}, {3, 2, 6, 7}, {0, 3, 7, 4}, {1, 5, 6, 2}};

// The cut of a box by a plane that passes clear of every corner, known from
// which corners lie behind the plane.
struct SBoxCut {
    uint32_t count = 0;      // crossed edges: 0, or 3 to 6
    bool usable = true;      // false for corner sets no plane separates
    uint32_t edgeMask = 0;   // bit e: edge e crossed
    uint8_t edges[6] = {};   // the crossed edges as IntersectPlane finds them
    // The ring of crossed edges, counter-clockwise about the back of the
    // plane from IntersectPlane's first: by ring position, the corner each
    // starts from and the axis it runs along.
    alignas(8) uint8_t ringCorner[8] = {};
    alignas(8) uint8_t ringAxis[8] = {};
};

// The corners (GetCorners order) at the largest x, y and z.
constexpr uint32_t kCornerBits[3] = {0xCC, 0x66, 0xF0};

// Corner k (GetCorners order) of the box from the origin to size.
CMatVector3 BoxCorner(const CMatVector3& size, uint32_t k)
{
    return CMatVector3((kCornerBits[0] >> k & 1u) ? size.x : 0.0f, (kCornerBits[1] >> k & 1u) ? size.y : 0.0f,
                       (kCornerBits[2] >> k & 1u) ? size.z : 0.0f);
}

int EdgeBetween(int a, int b)
{
    for (int e = 0; e < 12; ++e)
        if ((kMatBoxEdges[e][0] == a && kMatBoxEdges[e][1] == b) || (kMatBoxEdges[e][0] == b && kMatBoxEdges[e][1] == a))
            return e;
    return -1;
}

struct SBoxCutTable {
    SBoxCut cuts[256];
    uint32_t axisEdges[3] = {};  // bit e: edge e runs along the axis

    SBoxCutTable()
    {
        for (uint32_t behind = 0; behind < 256; ++behind)
            cuts[behind] = Make(behind);
        for (int e = 0; e < 12; ++e)
            axisEdges[EdgeAxis(e)] |= 1u << e;
    }

    static int EdgeAxis(int e)
    {
        const int a = kMatBoxEdges[e][0], b = kMatBoxEdges[e][1];
        return ((kCornerBits[0] >> a ^ kCornerBits[0] >> b) & 1u) ? 0 : ((kCornerBits[1] >> a ^ kCornerBits[1] >> b) & 1u) ? 1 : 2;
    }

    static SBoxCut Make(uint32_t behind)
    {
        SBoxCut cut;
        auto isBehind = [behind](int corner) { return (behind >> corner & 1u) != 0; };
        int index[12];
        for (int e = 0; e < 12; ++e) {
            index[e] = -1;
            if (isBehind(kMatBoxEdges[e][0]) == isBehind(kMatBoxEdges[e][1]))
                continue;
            if (cut.count == 6) {
                cut.usable = false;
                return cut;
            }
            index[e] = int(cut.count);
            cut.edges[cut.count++] = uint8_t(e);
            cut.edgeMask |= 1u << e;
        }
        if (cut.count == 0)
            return cut;
        // On each face the outline runs from the edge where the face's own
        // turn leaves the corners behind to the edge where it comes back:
        // counter-clockwise about the plane's back.
        int next[12];
        std::fill(std::begin(next), std::end(next), -1);
        for (const auto& face : kBoxFaces) {
            int leaving = -1, entering = -1, crossings = 0;
            for (int j = 0; j < 4; ++j) {
                const int a = face[j], b = face[(j + 1) % 4];
                if (isBehind(a) == isBehind(b))
                    continue;
                ++crossings;
                (isBehind(a) ? leaving : entering) = EdgeBetween(a, b);
            }
            if (crossings > 2) {
                cut.usable = false;
                return cut;
            }
            if (crossings == 2)
                next[leaving] = entering;
        }
        int e = cut.edges[0];
        uint32_t seen = 0;
        for (uint32_t k = 0; k < cut.count; ++k) {
            if (e < 0 || index[e] < 0 || (seen >> e & 1u)) {
                cut.usable = false;
                return cut;
            }
            seen |= 1u << e;
            cut.ringCorner[k] = uint8_t(kMatBoxEdges[e][0]);
            cut.ringAxis[k] = uint8_t(EdgeAxis(e));
            e = next[e];
        }
        cut.usable = cut.count >= 3 && e == cut.edges[0];
        return cut;
    }
};

const SBoxCutTable& BoxCuts()
{
    static const SBoxCutTable table;
    return table;
}

// Where each of a slice's 18 floats comes from, for a ring of m points:
// float 3j + c is component c of ring point j, the pad past m repeating
// the first point.
struct SliceOrder {
    struct SGather {
        alignas(32) int32_t lane[3][8] = {};
    };
    SGather gather[7];

    SliceOrder()
    {
        for (uint32_t m = 1; m <= 6; ++m)
            for (uint32_t f = 0; f < 24; ++f) {
                const uint32_t j = std::min(f / 3, 5u);
                gather[m].lane[f / 8][f % 8] = int32_t(j < m ? j : 0);
            }
    }
};

const SliceOrder& SliceOrders()
{
    static const SliceOrder orders;
    return orders;
}

// By a slice's float f (in three registers of eight): its component f mod 3
// and the corners whose coordinate in that component is the largest.
struct SliceLayout {
    alignas(32) int32_t component[3][8] = {};
    alignas(32) int32_t cornerBits[3][8] = {};

    SliceLayout()
    {
        for (uint32_t f = 0; f < 24; ++f) {
            component[f / 8][f % 8] = int32_t(f % 3);
            cornerBits[f / 8][f % 8] = int32_t(kCornerBits[f % 3]);
        }
    }
};

const SliceLayout& SliceLayouts()
{
    static const SliceLayout layout;
    return layout;
}

// The slices of one volume: all cut the box with planes of one normal, so
// what the cuts share is found once. A slice whose plane passes near a
// corner is cut and sorted on its own. The others are the cut table's ring,
// started at the cut's first point: the slices are drawn as fans from their
// first vertex, and a convex ring fanned from any of its points covers the
// same polygon with the same winding.
class CCameraSlicer {
public:
    CCameraSlicer(const CMatBox& box, const CMatVector3& normal, const CMatVector3& scale)
        : box_(box), normal_(normal), scale_(scale), scales_{scale.x, scale.y, scale.z}, cuts_(BoxCuts())
    {
        const CMatVector3 size = box.GetSize();
        size_ = size;
        // A box of positive sides: its edges run along the axes, so each
        // edge's direction (IntersectPlane normalises it) is exactly a unit
        // axis or its negative, and the plane meets it at the corner's
        // distance over the normal's component along that axis.
        quick_ = std::isfinite(size.x + size.y + size.z + normal.x + normal.y + normal.z) &&
                 std::min({size.x, size.y, size.z}) >= kClear;
        if (!quick_)
            return;
        // The box runs from the origin to its size: GetCorners' corners,
        // and each one's distance along the normal as Dot works it out.
#if defined(__SSE2__)
        for (uint32_t half = 0; half < 8; half += 4) {
            const __m128 x = _mm_and_ps(CornerMask(0, half), _mm_set1_ps(size.x));
            const __m128 y = _mm_and_ps(CornerMask(1, half), _mm_set1_ps(size.y));
            const __m128 z = _mm_and_ps(CornerMask(2, half), _mm_set1_ps(size.z));
            _mm_store_ps(cornerX_ + half, x);
            _mm_store_ps(cornerY_ + half, y);
            _mm_store_ps(cornerZ_ + half, z);
            _mm_store_ps(along_ + half, _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(normal.x), x),
                                                              _mm_mul_ps(_mm_set1_ps(normal.y), y)),
                                                   _mm_mul_ps(_mm_set1_ps(normal.z), z)));
        }
#else
        for (uint32_t k = 0; k < 8; ++k) {
            const CMatVector3 c = BoxCorner(size, k);
            cornerX_[k] = c.x;
            cornerY_[k] = c.y;
            cornerZ_[k] = c.z;
            along_[k] = normal.Dot(Corner(k));
        }
#endif
        const float components[3] = {normal.x, normal.y, normal.z};
        for (int axis = 0; axis < 3; ++axis) {
            // Edges IntersectPlane passes over as parallel to the plane.
            if (std::fabs(components[axis]) > 1.0e-5f)
                axisStep_[axis] = -1.0f / components[axis];
            else
                parallel_ |= cuts_.axisEdges[axis];
        }
        // Points of different edges lie at least this far apart along
        // their edges (so IntersectPlane merges none of them) and clear of
        // its end tolerances, with room for rounding.
        const float reach = std::fabs(normal.x) + std::fabs(normal.y) + std::fabs(normal.z);
        margin_ = (kClear + 1.0e-5f * (size.x + size.y + size.z)) * std::max(1.0f, reach);
    }

    // The n slices from near to near + span, each on the plane through its
    // point with the normal.
    void Write(const CMatVector3& near, const CMatVector3& span, uint32_t n, float* out, bool wide)
    {
#if VOLUMEFX_WIDE
        if (wide && quick_ && HasWideRegisters()) {
            WriteAllWide(near, span, n, out);
            return;
        }
#else
        (void)wide;
#endif
        for (uint32_t i = 0; i < n; ++i) {
            const CMatPlane plane = Plane(near, span, i, n);
            if (!quick_ || !WriteQuick(plane.d, out + 18 * i))
                CTemplate::WriteSlice(box_, plane, normal_, scale_, out + 18 * i);
        }
    }

    // Slice i's plane: at t = (i / max(n - 1, 1)) x 0.98 + 0.01 of the span.
    CMatPlane Plane(const CMatVector3& near, const CMatVector3& span, uint32_t i, uint32_t n) const
    {
        const float step = 1.0f / float(std::max(n, 2u) - 1);
        const float t = float(i) * step * 0.98f + 0.01f;
        CMatPlane plane;
        plane.SetNormalPoint(normal_, AddScaled(near, span, t));
        return plane;
    }

private:
    static constexpr float kClear = 1.0e-3f;

    // Slice i cut and sorted on its own.
    void WriteAlone(const CMatVector3& near, const CMatVector3& span, uint32_t i, uint32_t n, float* out) const
    {
        CTemplate::WriteSlice(box_, Plane(near, span, i, n), normal_, scale_, out + 18 * i);
    }

    CMatVector3 Corner(uint32_t k) const { return CMatVector3(cornerX_[k], cornerY_[k], cornerZ_[k]); }

#if defined(__SSE2__)
    // All bits set in the lanes of corners half to half + 3 at the largest
    // coordinate c.
    static __m128 CornerMask(uint32_t c, uint32_t half)
    {
        const uint32_t bits = kCornerBits[c] >> half;
        return _mm_castsi128_ps(_mm_setr_epi32(-int32_t(bits & 1u), -int32_t(bits >> 1 & 1u),
                                               -int32_t(bits >> 2 & 1u), -int32_t(bits >> 3 & 1u)));
    }
#endif

    // The slice of d from the cut table; false when it is to be cut on its
    // own.
    bool WriteQuick(float d, float out[18])
    {
        alignas(16) float distance[8];
        uint32_t behind = 0;
        bool clear = true;
#if defined(__SSE2__)
        const __m128 shift = _mm_set1_ps(d);
        const __m128 low = _mm_add_ps(_mm_load_ps(along_), shift);
        const __m128 high = _mm_add_ps(_mm_load_ps(along_ + 4), shift);
        _mm_store_ps(distance, low);
        _mm_store_ps(distance + 4, high);
        const __m128 zero = _mm_setzero_ps();
        behind = uint32_t(_mm_movemask_ps(_mm_cmplt_ps(low, zero)) | _mm_movemask_ps(_mm_cmplt_ps(high, zero)) << 4);
        const __m128 sign = _mm_set1_ps(-0.0f);
        const __m128 margin = _mm_set1_ps(margin_);
        clear = _mm_movemask_ps(_mm_and_ps(_mm_cmpge_ps(_mm_andnot_ps(sign, low), margin),
                                           _mm_cmpge_ps(_mm_andnot_ps(sign, high), margin))) == 15;
#else
        for (int k = 0; k < 8; ++k) {
            distance[k] = along_[k] + d;
            behind |= uint32_t(distance[k] < 0.0f) << k;
            clear &= std::fabs(distance[k]) >= margin_;
        }
#endif
        if (!clear)
            return false;
        if (behind != ring_.behind && !TakeCut(behind))
            return false;
        const SRing& r = ring_;
        const uint32_t m = r.count;
        if (m == 0) {
            std::fill(out, out + 18, 0.0f);
            return true;
        }
        // Each point is its edge's first corner moved along the edge by
        // its distance from the plane.
        for (uint32_t j = 0; j < m; ++j) {
            float* o = out + 3 * j;
            o[0] = r.scaled[j][0];
            o[1] = r.scaled[j][1];
            o[2] = r.scaled[j][2];
            const uint32_t c = r.axis[j];
            const float along = distance[r.corner[j]] * r.step[j];
            o[c] = (r.base[j][c] + along) * scales_[c];
        }
        for (uint32_t j = m; j < 6; ++j)
            std::copy(out, out + 3, out + 3 * j);
        return true;
    }

#if VOLUMEFX_WIDE
    static bool HasWideRegisters() { return BaseCpuHasAvx2(); }

    // Plane's d for slices i to i + 7, by the same operations in the same
    // order (lanes past the last slice are worked out and unused).
    __attribute__((target("avx2"), always_inline)) inline __m256 SliceDistances(const CMatVector3& near,
                                                                                const CMatVector3& span, uint32_t i,
                                                                                uint32_t n) const
    {
        const float step = 1.0f / float(std::max(n, 2u) - 1);
        const __m256 t = _mm256_add_ps(
            _mm256_mul_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(int32_t(i)),
                                                                            _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7))),
                                        _mm256_set1_ps(step)),
                          _mm256_set1_ps(0.98f)),
            _mm256_set1_ps(0.01f));
        const __m256 px = _mm256_add_ps(_mm256_set1_ps(near.x), _mm256_mul_ps(_mm256_set1_ps(span.x), t));
        const __m256 py = _mm256_add_ps(_mm256_set1_ps(near.y), _mm256_mul_ps(_mm256_set1_ps(span.y), t));
        const __m256 pz = _mm256_add_ps(_mm256_set1_ps(near.z), _mm256_mul_ps(_mm256_set1_ps(span.z), t));
        return _mm256_xor_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(normal_.x), px),
                                                         _mm256_mul_ps(_mm256_set1_ps(normal_.y), py)),
                                           _mm256_mul_ps(_mm256_set1_ps(normal_.z), pz)),
                             _mm256_set1_ps(-0.0f));
    }

    // The slices whose d lies between the planes through two corners next
    // to each other along the normal, farther than the margin from both:
    // one corner set, so one ring of crossed edges.
    struct SGap {
        float low = 1.0f;  // the d it takes (empty until the first slice)
        float high = 0.0f;
        const SBoxCut* cut = nullptr;
        bool quick = false;  // false: each slice cut on its own
    };

    // WriteQuick by runs of slices. A corner k lies behind slice d exactly
    // when d < -along_k (a rounded sum keeps the sign of the exact one): the
    // slices of a gap share its corner set, so its ring and one layout.
    __attribute__((target("avx2"))) void WriteAllWide(const CMatVector3& near, const CMatVector3& span, uint32_t n,
                                                      float* out)
    {
        // What depends on the volume alone, in the order of a slice's 18
        // floats (component c at float 3j + c).
        const SliceLayout& layout = SliceLayouts();
        const __m256 steps = _mm256_setr_ps(axisStep_[0], axisStep_[1], axisStep_[2], 0, 0, 0, 0, 0);
        const __m256 sizes = _mm256_setr_ps(size_.x, size_.y, size_.z, 0, 0, 0, 0, 0);
        const __m256 scales = _mm256_setr_ps(scales_[0], scales_[1], scales_[2], 0, 0, 0, 0, 0);
        for (int v = 0; v < 3; ++v) {
            const __m256i component = _mm256_load_si256(reinterpret_cast<const __m256i*>(layout.component[v]));
            _mm256_store_ps(stepByFloat_ + 8 * v, _mm256_permutevar8x32_ps(steps, component));
            _mm256_store_ps(sizeByFloat_ + 8 * v, _mm256_permutevar8x32_ps(sizes, component));
            _mm256_store_ps(scaleByFloat_ + 8 * v, _mm256_permutevar8x32_ps(scales, component));
        }
        // The slices kSegment at a time, their d in distances_; a run ends
        // with its segment.
        for (uint32_t base = 0; base < n; base += kSegment) {
            const uint32_t count = std::min(n - base, kSegment);
            uint32_t i = 0;
            for (; i < count; i += 8)
                _mm256_store_ps(distances_ + i, SliceDistances(near, span, base + i, n));
            // Read past the last block, never used.
            _mm256_store_ps(distances_ + i, _mm256_setzero_ps());
            for (i = 0; i < count;) {
                if (!TakeGap(distances_[i])) {
                    WriteAlone(near, span, base + i, n, out);
                    ++i;
                    continue;
                }
                // The run ends at the first slice out of the gap, found
                // eight at a time (lanes past the segment's last slice do
                // not count).
                const __m256 low = _mm256_set1_ps(gap_.low), high = _mm256_set1_ps(gap_.high);
                uint32_t end = i + 1;
                for (;; end += 8) {
                    const __m256 eight = _mm256_loadu_ps(distances_ + end);
                    const uint32_t outside = ~uint32_t(_mm256_movemask_ps(_mm256_and_ps(
                        _mm256_cmp_ps(eight, low, _CMP_GE_OQ), _mm256_cmp_ps(eight, high, _CMP_LE_OQ))));
                    if ((outside & 0xFFu) != 0 || end + 8 >= count) {
                        end += uint32_t(__builtin_ctz(outside | 0x100u));
                        break;
                    }
                }
                end = std::min(end, count);
                WriteRunWide(near, span, n, base, i, end, out);
                i = end;
            }
        }
    }

    // Slices base + a to base + b - 1, all in the gap.
    __attribute__((target("avx2"))) void WriteRunWide(const CMatVector3& near, const CMatVector3& span, uint32_t n,
                                                      uint32_t base, uint32_t a, uint32_t b, float* out)
    {
        const SGap& g = gap_;
        if (!g.quick) {
            for (uint32_t i = a; i < b; ++i)
                WriteAlone(near, span, base + i, n, out);
            return;
        }
        if (g.cut->count == 0) {
            std::fill(out + 18 * (base + a), out + 18 * (base + b), 0.0f);
            return;
        }
        for (uint32_t i = a; i < b; ++i)
            WriteLaidOut(_mm256_broadcast_ss(distances_ + i), out + 18 * (base + i));
    }

    // The gap of a slice of d, its ring laid out; false when the slice lies
    // too near a corner.
    __attribute__((target("avx2"))) bool TakeGap(float d)
    {
        const __m256 sign = _mm256_set1_ps(-0.0f);
        const __m256 corners = _mm256_load_ps(along_);
        const __m256 distance = _mm256_add_ps(corners, _mm256_set1_ps(d));
        const uint32_t clear = uint32_t(
            _mm256_movemask_ps(_mm256_cmp_ps(_mm256_andnot_ps(sign, distance), _mm256_set1_ps(margin_), _CMP_GE_OQ)));
        if (clear != 0xFF)
            return false;
        const __m256 behindWide = _mm256_cmp_ps(distance, _mm256_setzero_ps(), _CMP_LT_OQ);
        const uint32_t behind = uint32_t(_mm256_movemask_ps(behindWide));
        // The nearest corner planes on either side (d < plane exactly for
        // the corners behind), the margin off each.
        const float infinity = std::numeric_limits<float>::infinity();
        const __m256 planes = _mm256_xor_ps(corners, sign);
        const float below = HorizontalMax(_mm256_blendv_ps(planes, _mm256_set1_ps(-infinity), behindWide));
        const float above = HorizontalMin(_mm256_blendv_ps(_mm256_set1_ps(infinity), planes, behindWide));
        SGap& g = gap_;
        g.low = below == -infinity ? -infinity : Up(below + margin_);
        g.high = above == infinity ? infinity : Down(above - margin_);
        if (!(g.low <= d && d <= g.high))
            g.low = g.high = d;
        g.cut = &cuts_.cuts[behind];
        g.quick = g.cut->usable && (g.cut->edgeMask & parallel_) == 0;
        if (g.quick && g.cut->count != 0)
            LayOut(*g.cut);
        return true;
    }

    // The next float up and down from a finite x.
    static float Up(float x)
    {
        uint32_t bits;
        std::memcpy(&bits, &x, 4);
        bits = x == 0.0f ? 1u : (x > 0.0f ? bits + 1 : bits - 1);
        std::memcpy(&x, &bits, 4);
        return x;
    }
    static float Down(float x) { return -Up(-x); }

    __attribute__((target("avx2"), always_inline)) static inline float HorizontalMax(__m256 v)
    {
        __m128 h = _mm_max_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
        h = _mm_max_ps(h, _mm_movehl_ps(h, h));
        return _mm_cvtss_f32(_mm_max_ss(h, _mm_shuffle_ps(h, h, 1)));
    }

    __attribute__((target("avx2"), always_inline)) static inline float HorizontalMin(__m256 v)
    {
        __m128 h = _mm_min_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
        h = _mm_min_ps(h, _mm_movehl_ps(h, h));
        return _mm_cvtss_f32(_mm_min_ss(h, _mm_shuffle_ps(h, h, 1)));
    }

    // The layout of a slice's 18 floats for the cut's ring: float f =
    // ((corner distance + d) x step + base) x scale, with step 0 (and the
    // corner distance 0) where the float does not move along its point's
    // edge, so that it stays the corner's scaled coordinate.
    __attribute__((target("avx2"))) void LayOut(const SBoxCut& cut)
    {
        const SliceLayout& layout = SliceLayouts();
        const __m256 corners = _mm256_load_ps(along_);
        const __m256i ringCorner = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cut.ringCorner)));
        const __m256i ringAxis = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cut.ringAxis)));
        const __m256i one = _mm256_set1_epi32(1);
        const SliceOrder::SGather& g = orders_.gather[cut.count];
        for (int v = 0; v < 3; ++v) {
            const __m256i point = _mm256_load_si256(reinterpret_cast<const __m256i*>(g.lane[v]));
            const __m256i corner = _mm256_permutevar8x32_epi32(ringCorner, point);
            const __m256i moves =
                _mm256_cmpeq_epi32(_mm256_permutevar8x32_epi32(ringAxis, point),
                                   _mm256_load_si256(reinterpret_cast<const __m256i*>(layout.component[v])));
            const __m256i high = _mm256_cmpeq_epi32(
                _mm256_and_si256(
                    _mm256_srlv_epi32(_mm256_load_si256(reinterpret_cast<const __m256i*>(layout.cornerBits[v])), corner),
                    one),
                one);
            _mm256_store_ps(laidDistance_ + 8 * v,
                            _mm256_and_ps(_mm256_castsi256_ps(moves), _mm256_permutevar8x32_ps(corners, corner)));
            _mm256_store_ps(laidStep_ + 8 * v,
                            _mm256_and_ps(_mm256_castsi256_ps(moves), _mm256_load_ps(stepByFloat_ + 8 * v)));
            _mm256_store_ps(laidBase_ + 8 * v,
                            _mm256_and_ps(_mm256_castsi256_ps(high), _mm256_load_ps(sizeByFloat_ + 8 * v)));
        }
    }

    // Floats 8v to 8v + 7 of a slice of d (in every lane) by the layout.
    __attribute__((target("avx2"), always_inline)) inline __m256 LaidOutFloats(__m256 d, int v) const
    {
        return _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_add_ps(_mm256_load_ps(laidDistance_ + 8 * v), d),
                                                         _mm256_load_ps(laidStep_ + 8 * v)),
                                           _mm256_load_ps(laidBase_ + 8 * v)),
                             _mm256_load_ps(scaleByFloat_ + 8 * v));
    }

    __attribute__((target("avx2"), always_inline)) inline void WriteLaidOut(__m256 d, float* slice) const
    {
        _mm256_storeu_ps(slice, LaidOutFloats(d, 0));
        _mm256_storeu_ps(slice + 8, LaidOutFloats(d, 1));
        _mm_storel_pi(reinterpret_cast<__m64*>(slice + 16), _mm256_castps256_ps128(LaidOutFloats(d, 2)));
    }

#endif

    // The cut's points in ring order: the corner each starts from, its
    // axis, and what the volume adds.
    struct SRing {
        uint32_t behind = 256;
        uint32_t count = 0;
        uint32_t corner[6];
        uint32_t axis[6];
        float step[6];
        float base[6][3];
        float scaled[6][3];
    };

    bool TakeCut(uint32_t behind)
    {
        const SBoxCut& cut = cuts_.cuts[behind];
        if (!cut.usable || (cut.edgeMask & parallel_))
            return false;
        SRing& r = ring_;
        r.behind = behind;
        r.count = cut.count;
        const float* scale = scales_;
        for (uint32_t j = 0; j < cut.count; ++j) {
            r.corner[j] = cut.ringCorner[j];
            r.axis[j] = cut.ringAxis[j];
            r.step[j] = axisStep_[r.axis[j]];
            const CMatVector3 p = Corner(r.corner[j]);
            const float base[3] = {p.x, p.y, p.z};
            for (int c = 0; c < 3; ++c) {
                r.base[j][c] = base[c];
                r.scaled[j][c] = base[c] * scale[c];
            }
        }
        return true;
    }

    const CMatBox& box_;
    CMatVector3 normal_;
    CMatVector3 scale_;
    float scales_[3];
    const SBoxCutTable& cuts_;
    const SliceOrder& orders_ = SliceOrders();
    // Filled by the constructor for a box the quick cut takes; the rest by
    // whoever uses them first.
    alignas(32) float cornerX_[8];
    alignas(32) float cornerY_[8];
    alignas(32) float cornerZ_[8];
    alignas(32) float along_[8];
    float axisStep_[3] = {};  // by axis: how far along an edge of that axis per unit of plane distance
    CMatVector3 size_;
    // By a slice's float (WriteAllWide): its component's step, side and scale.
    alignas(32) float stepByFloat_[24];
    alignas(32) float sizeByFloat_[24];
    alignas(32) float scaleByFloat_[24];
    // The layout WriteLaidOut writes slices by (LayOut).
    alignas(32) float laidDistance_[24];
    alignas(32) float laidStep_[24];
    alignas(32) float laidBase_[24];
#if VOLUMEFX_WIDE
    SGap gap_;
    static constexpr uint32_t kSegment = 256;
    alignas(32) float distances_[kSegment + 8];  // by slice of the segment, its plane's d; eight more read past the last
#endif
    uint32_t parallel_ = 0;
    float margin_ = 0.0f;
    SRing ring_;
    bool quick_ = false;
};

}  // namespace

namespace {

// The first corner of the least and of the greatest v.Dot(f) for v = u with
// the corner's signs, all eight at once: (-u.x) f.x is -(u.x f.x) exactly, so
// the sums are Dot's. False when a sum is not a number (the plain loop
// decides).
bool NearestAndFarthest(const CMatVector3& u, const CMatVector3& f, uint32_t& nearest, uint32_t& farthest)
{
#if defined(__SSE2__)
    const __m128 x = _mm_set1_ps(u.x * f.x), y = _mm_set1_ps(u.y * f.y), z = _mm_set1_ps(u.z * f.z);
    __m128 d[2];
    for (uint32_t half = 0; half < 2; ++half) {
        // The sign bit where the corner lies at the smallest coordinate.
        const auto flip = [half](uint32_t bits) {
            const uint32_t b = ~bits >> (4 * half);
            return _mm_castsi128_ps(_mm_setr_epi32(int32_t((b & 1u) << 31), int32_t((b >> 1 & 1u) << 31),
                                                   int32_t((b >> 2 & 1u) << 31), int32_t((b >> 3 & 1u) << 31)));
        };
        d[half] = _mm_add_ps(_mm_add_ps(_mm_xor_ps(x, flip(kCornerBits[0])), _mm_xor_ps(y, flip(kCornerBits[1]))),
                             _mm_xor_ps(z, flip(kCornerBits[2])));
    }
    if (_mm_movemask_ps(_mm_cmpunord_ps(d[0], d[1])) != 0)
        return false;
    const auto first = [&d](__m128 m) {
        m = _mm_shuffle_ps(m, m, 0);
        return uint32_t(__builtin_ctz(uint32_t(_mm_movemask_ps(_mm_cmpeq_ps(d[0], m))) |
                                      uint32_t(_mm_movemask_ps(_mm_cmpeq_ps(d[1], m))) << 4));
    };
    __m128 low = _mm_min_ps(d[0], d[1]), high = _mm_max_ps(d[0], d[1]);
    low = _mm_min_ps(low, _mm_movehl_ps(low, low));
    low = _mm_min_ss(low, _mm_shuffle_ps(low, low, 1));
    high = _mm_max_ps(high, _mm_movehl_ps(high, high));
    high = _mm_max_ss(high, _mm_shuffle_ps(high, high, 1));
    nearest = first(low);
    farthest = first(high);
    return true;
#else
    (void)u;
    (void)f;
    (void)nearest;
    (void)farthest;
    return false;
#endif
}

}  // namespace

float CTemplate::FillCameraSlices(const CMatVector3& size, const CMatVector3& f, uint32_t n, float* out,
                                  ESliceBuild build)
{
    const CMatBox box(CMatVector3(), size);
    auto inverse = [](float s) { return s != 0.0f ? 1.0f / s : 0.0f; };
    const CMatVector3 scale(inverse(size.x), inverse(size.y), inverse(size.z));
    // Every corner lies as far from the centre, so one length normalises
    // them all; only the signs differ (corners 2, 3, 6, 7 at the largest x,
    // 1, 2, 5, 6 at the largest y, 4 to 7 at the largest z). The first
    // corner of the least and of the greatest distance along f.
    const CMatVector3 u = Sub(BoxCorner(size, 6), box.GetCenter()).GetNormalized();
    uint32_t nearest = 0, farthest = 0;
    if (!NearestAndFarthest(u, f, nearest, farthest)) {
        float low = 0.0f, high = 0.0f;
        for (uint32_t k = 0; k < 8; ++k) {
            const CMatVector3 v((kCornerBits[0] >> k & 1u) ? u.x : -u.x, (kCornerBits[1] >> k & 1u) ? u.y : -u.y,
                                (kCornerBits[2] >> k & 1u) ? u.z : -u.z);
            const float d = v.Dot(f);
            if (k == 0 || d < low) {
                low = d;
                nearest = k;
            }
            if (k == 0 || d > high) {
                high = d;
                farthest = k;
            }
        }
    }
    const CMatVector3 near = BoxCorner(size, nearest);
    const CMatVector3 span = Sub(BoxCorner(size, farthest), near);
    CCameraSlicer slicer(box, f, scale);
    if (build != ESliceBuild::OneByOne) {
        slicer.Write(near, span, n, out, build == ESliceBuild::Quick);
    } else {
        for (uint32_t i = 0; i < n; ++i)
            WriteSlice(box, slicer.Plane(near, span, i, n), f, scale, out + 18 * i);
    }
    return span.Length();
}

float CTemplate::BuildCameraSlices(const CMatVector3& size, const CMatVector3& f)
{
    if (!vertices_)
        return 0.0f;
    auto* out = static_cast<float*>(vertices_->Lock());
    if (!out)
        return 0.0f;
    const float thickness = FillCameraSlices(size, f, sliceCount_, out);
    vertices_->Unlock();
    return thickness;
}

CMatMatrix43 CTemplate::DrawMatrix(const SInstanceFrame& frame)
{
    const CMatMatrix33 r = frame.transform.GetRotation();
    const CMatVector3& s = frame.size;
    return CMatMatrix43(CMatVector3(r.row0.x * s.x, r.row0.y * s.x, r.row0.z * s.x),
                        CMatVector3(r.row1.x * s.y, r.row1.y * s.y, r.row1.z * s.y),
                        CMatVector3(r.row2.x * s.z, r.row2.y * s.z, r.row2.z * s.z), frame.transform.row3);
}

void CTemplate::Draw(CDspView& view, CDspContext& context, const SInstanceFrame& frame)
{
    lastDraw_ = SDrawRecord();
    const uint32_t n = sliceCount_;
    if (shape_ > 3 || n == 0 || !vertices_ || !material_)
        return;
    view.SetVertexDeclaration(declaration_);
    view.SetStream(0, vertices_->BufferId(), vertices_->Offset(), vertices_->Stride());
    view.SetIndices(indices_->BufferId());
    view.SetWorldMatrix(frame.transform);

    const CMatMatrix33 rotation = frame.transform.GetRotation();
    const CMatVector3 f = rotation.InverseTransformVector(view.camera.camera.row2);
    const CMatVector3 axis = shape_ == 3 ? f : shape_ == 0 ? CMatVector3(1, 0, 0)
                                           : shape_ == 1   ? CMatVector3(0, 1, 0)
                                                           : CMatVector3(0, 0, 1);
    const uint32_t start = f.Dot(axis) > 0.0f ? 6 * n : 0;
    const float thickness = shape_ == 3 ? BuildCameraSlices(frame.size, f) : Component(frame.size, shape_);

    const CMatMatrix43 drawMatrix = DrawMatrix(frame);
    if (!material_->Begin(view, context, frame, thickness, n, CMatVector3(1, 1, 1)))
        return;
    view.UpdateShaderConstants();
    view.SetWorldMatrix(drawMatrix);
    if (shape_ == 3)
        view.DrawIndexed(6 * n, 4 * n, 0, 0, 0, kTriangleList);
    else
        view.DrawIndexed(4 * n, 2 * n, 0, 0, start, kTriangleList);
    material_->End();
    lastDraw_ = {shape_ == 3 ? 0 : start, thickness, true};
}

void CTemplate::AddFogVolume(CScnList& list, CDspContext* context, const SInstanceFrame& frame)
{
    if (material_)
        material_->AddFogVolume(list, context, frame);
}

// ---- instance ----

CInstance::CInstance(CBaseStreamIn& stream, TRef<CTemplate> volumeTemplate) : template_(std::move(volumeTemplate))
{
    flags = kScnNodeDrawn | kScnNodeDrawsItself;
    failed_ = !Read(stream);
}

CInstance::CInstance(TRef<CTemplate> volumeTemplate, uint32_t id) : id(id), template_(std::move(volumeTemplate))
{
    flags = kScnNodeDrawn | kScnNodeDrawsItself;
    RefreshBounds();
}

bool CInstance::Read(CBaseStreamIn& stream)
{
    CBaseSectionReader in(stream);
    uint32_t readId = 0;
    std::string readName;
    CMatMatrix43 readTransform;
    CMatVector3 readSize;
    in.Value(readId).String(readName);
    ReadVector(in, readTransform.row3);
    ReadVector(in, readTransform.row0);
    ReadVector(in, readTransform.row1);
    ReadVector(in, readTransform.row2);
    ReadVector(in, readSize);
    if (!in.ok)
        return false;
    id = readId;
    name = std::move(readName);
    size = readSize;
    SetTransform(readTransform, false);
    RefreshBounds();
    return true;
}

bool CInstance::GetViewDistance(const CMatVector3& viewPosition, float, float& distance)
{
    distance = localBounds.DistanceToPoint(transform.InverseTransformPoint(viewPosition));
    return true;
}

void CInstance::Update(float, float)
{
    OnTransformChanged();
}

void CInstance::UpdateLocalBounds()
{
    SetLocalBounds(CMatBox(CMatVector3(), size));
    frame_.transform = transform;
    frame_.size = size;
}

void CInstance::OnTransformChanged()
{
    // The world box follows too, so that a moved or resized instance is
    // culled where it now is.
    RefreshBounds();
}

void CInstance::AddRenderItems(CScnList& list, CDspContext* lightContext, SScnRenderItem* item)
{
    if (!template_)
        return;
    list.AddMaterialItem(template_->GetRenderMaterial(), item, template_->GetRenderMesh(), nullptr, nullptr);
    template_->AddFogVolume(list, lightContext, frame_);
}

void CInstance::Draw(CDspView& view, CDspContext& lightContext)
{
    if (template_)
        template_->Draw(view, lightContext, frame_);
}

TRef<CInstance> CInstance::Clone() const
{
    TRef<CInstance> copy(new CInstance(template_, id));
    copy->size = size;
    copy->CopyNodeState(*this);
    return copy;
}

// ---- scene ----

CScene::~CScene()
{
    instances_.clear();
    instancesById_.clear();
    templates_.clear();
}

bool CScene::Load(CBaseStreamIn& stream, uint32_t variant)
{
    variant_ = variant;
    return Read(stream);
}

bool CScene::Read(CBaseStreamIn& stream)
{
    CBaseSectionReader in(stream);
    uint32_t templateCount = 0, instanceCount = 0;
    in.Value(templateCount).Value(instanceCount);
    readFailed_ = !in.ok;
    for (uint32_t i = 0; i < templateCount && !readFailed_; ++i) {
        TRef<CTemplate> read = ReadTemplate(stream);
        if (read)
            AddTemplate(read);
        else
            readFailed_ = true;
    }
    for (uint32_t i = 0; i < instanceCount && !readFailed_; ++i) {
        TRef<CInstance> read = ReadInstance(stream);
        if (read)
            AddInstance(read);
    }
    return !readFailed_;
}

TRef<CTemplate> CScene::ReadTemplate(CBaseStreamIn& stream)
{
    TRef<CTemplate> read(new CTemplate(stream, factory_));
    return read->Failed() ? TRef<CTemplate>() : read;
}

TRef<CInstance> CScene::ReadInstance(CBaseStreamIn& stream)
{
    std::string templateName;
    if (!BaseReadCheckedString(stream, templateName)) {
        readFailed_ = true;
        return {};
    }
    TRef<CInstance> read(new CInstance(stream, FindTemplate(templateName)));
    if (read->Failed()) {
        readFailed_ = true;
        return {};
    }
    if (!read->GetTemplate()) {
        BaseLog("VolumeFX instance '" + read->name + "' names no template '" + templateName + "'; dropped");
        return {};
    }
    return read;
}

TRef<CTemplate> CScene::FindTemplate(const std::string& name) const
{
    const auto it = templates_.find(name);
    return it == templates_.end() ? TRef<CTemplate>() : it->second;
}

void CScene::AddTemplate(TRef<CTemplate> volumeTemplate)
{
    const std::string key = volumeTemplate->Name();
    templates_[key] = std::move(volumeTemplate);
}

void CScene::AddInstance(TRef<CInstance> instance)
{
    instancesById_[instance->id] = instance;
    instances_.push_back(std::move(instance));
}

void CScene::AddRenderItems(uint32_t, CScnList& list)
{
    const uint32_t bit = 1u << (variant_ & 31);
    for (const TRef<CInstance>& instance : instances_) {
        const TRef<CTemplate> volumeTemplate = instance->GetTemplate();
        if (volumeTemplate && (volumeTemplate->VariantMask() & bit))
            list.AddNode(*instance, nullptr);
    }
}

}  // namespace Visual::VolumeFX
