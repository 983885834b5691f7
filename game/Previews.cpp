/*
 * Draws the previews shown in the world: a route's markers, a curved ribbon, an aiming band, a
 * sight fan and an arrow. The setters work out the geometry on the processor, and Render later
 * only binds it and draws. The route and the fan rewrite their vertex buffers; the ribbon, band
 * and arrow keep fixed buffers and move them through shader constants. Four of them draw between
 * BeginPreviewPass and EndPreviewPass, which change and restore the render states they share with
 * other items, while the fan goes through the mesh renderer and handles its culling itself.
 */
#include "game/Previews.h"

#include "ShdFamilies.h"
#include "display/DspEngine.h"
#include "display/DspIndices.h"
#include "display/DspMain.h"
#include "display/DspTexture.h"
#include "display/DspView.h"
#include "display/dx9/DspStateCacheDX9.h"
#include "game/SightConeDesc.h"
#include "logic/tactical/Raycast.h"
#include "materials/DspMaterialDraw.h"
#include "materials/DspStaticMesh.h"
#include "materials/DspStdMaterials.h"
#include "math/MatFrustum.h"
#include "math/MatVolume.h"
#include "physics/PskMain.h"
#include "visual/VisSightCone.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Game::Kv {

namespace {

// The render-state cache's codes.
constexpr uint32_t kBlendOff = 0;
constexpr uint32_t kBlendSourceAlpha = 5;
constexpr uint32_t kAlphaTestOff = 0;
constexpr uint32_t kAlphaTestGreater = 1;
// Read as floor(0.25 x 255) = 63 by the cache.
constexpr float kStencilAlphaReference = 0.25f;
constexpr uint32_t kStencilKeep = 0;
constexpr uint32_t kStencilReplace = 2;
constexpr uint32_t kCompareAlways = 7;
constexpr uint32_t kDepthLessEqualNoWrite = 8;
constexpr uint32_t kFilterLinear = 0;
constexpr uint32_t kAddressClamp = 1;
constexpr uint32_t kTriangleList = 0;
constexpr float kNearZero = 1.1920929e-7f;

// Corners run from -1 to 1, so sizes are half an edge: a marker is 4 units wide and its dark
// underlay 2 x 2.0 x 1.15 = 4.6.
constexpr float kUnderlayScale = 1.15f;
constexpr float kMarkerSize = 2.0f;
constexpr float kMarkerLift = 4.0f;
constexpr float kDestinationLift = 2.0f;
constexpr uint8_t kUnderlayAlpha = 80;
constexpr uint32_t kQuadVertices = 6;

// Stays 0 without a display. The constructors keep the result, so the display has to exist before
// a preview is made.
uint32_t FormatDeclaration(uint32_t format)
{
    uint32_t id = 0;
    if (CDspMain* display = DspEngine().display)
        display->GetVertexDeclarationForFormat(format, id);
    return id;
}

// Clamps first, because converting a float outside the byte's range is undefined, then cuts the
// fraction: 0.5 gives 127.
uint8_t ChannelByte(float value)
{
    return uint8_t(std::clamp(value, 0.0f, 1.0f) * 255.0f);
}

// Position, colour as blue, green, red, alpha, then the coordinates.
void WriteColoredVertex(uint8_t* out, float x, float y, float z, uint8_t red, uint8_t green, uint8_t blue,
                        uint8_t alpha, float u, float v)
{
    // Fills 24 bytes: 12 of position, 4 of colour and 8 of coordinates. Copying bytes puts no
    // alignment demand on the locked buffer.
    const float position[3] = {x, y, z};
    std::memcpy(out, position, 12);
    out[12] = blue;
    out[13] = green;
    out[14] = red;
    out[15] = alpha;
    const float uv[2] = {u, v};
    std::memcpy(out + 16, uv, 8);
}

// The corners go round the square in one direction, and both triangles of kQuadOrder keep that
// turning, so culling treats them alike.
constexpr float kCorners[4][2] = {{-1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, -1.0f}, {-1.0f, -1.0f}};
// Corners 0, 1, 3 and 1, 2, 3.
constexpr int kQuadOrder[kQuadVertices] = {0, 1, 3, 1, 2, 3};

// The side of a ground direction: d x (0, 1, 0).
CMatVector3 GroundSide(const CMatVector3& d)
{
    // The length is that of the ground part of d: (1, 0, 0) gives (0, 0, 1), but the sloping unit
    // vector (0.6, 0.8, 0) gives a side only 0.6 long.
    return CMatVector3(-d.z, 0.0f, d.x);
}

// Coinciding points give a vector of no length, which is returned as it is and not divided by
// zero.
CMatVector3 NormalisedAboveEpsilon(const CMatVector3& v)
{
    return v.Length() > kNearZero ? v.GetNormalized() : v;
}

// The ribbon's and the arrow's textures clamp across the band and wrap
// along it.
void BindBandTexture(int32_t sampler, CDspTexture* texture)
{
    DspBindMaterialTexture(sampler, texture);
    // A negative entry has no sampler to set, and the cast below would turn it into a huge index.
    if (CDspRenderStateCacheDX9* states = DspMaterialStates(); states != nullptr && sampler >= 0) {
        states->SetSamplerFilter(uint32_t(sampler), kFilterLinear);
        states->SetSamplerClampUWrapV(uint32_t(sampler));
    }
}

}  // namespace

// ---- the base ----

CPlayerPreview::CPlayerPreview(bool planLayer, bool stencil, int32_t cull)
    : planModeLayer(planLayer ? 1 : 0), stencilMask(stencil ? 1 : 0), cullMode(cull)
{
}

// Returns true when the caller should draw, and then EndPreviewPass must follow. False comes
// before any state is changed, so the caller can simply return. In the stencil pass a preview
// without the mask still draws, with the blend and stencil states it finds there.
bool CPlayerPreview::BeginPreviewPass(CDspView& view) const
{
    if (visible == 0)
        return false;
    CDspRenderStateCacheDX9* states = DspMaterialStates();
    const uint32_t mode = view.renderMode;
    if (mode != kStencilMode) {
        if (mode != ColourPass())
            return false;
        if (states != nullptr)
            states->SetBlendMode(kBlendSourceAlpha, kAlphaTestOff, 0.0f);
    } else if (stencilMask != 0) {
        // Clears the covered pixels in the stencil without drawing colour.
        if (states != nullptr) {
            // The alpha test limits the mask to the texture's visible shape; without it the whole
            // quad would be marked.
            states->SetBlendMode(kBlendOff, kAlphaTestGreater, kStencilAlphaReference);
            states->SetStencilOps(kStencilReplace, kStencilKeep, kStencilKeep);
            // The reference of 0 is the value that the replace operation writes, and that is what
            // clears the pixel.
            states->SetStencilFunc(0, kCompareAlways);
            states->SetColorWriteMask(0);
        }
    }
    if (states != nullptr) {
        states->SetCullMode(uint32_t(cullMode));
        states->SetDepthMode(kDepthLessEqualNoWrite);
    }
    return true;
}

// The mask branch of BeginPreviewPass overrode blending, stencil and colour writing, so the mode
// is set again for the items that follow. Culling goes back to counter-clockwise, but only for
// previews that changed it.
void CPlayerPreview::EndPreviewPass(CDspView& view) const
{
    if (view.renderMode == kStencilMode && stencilMask != 0)
        view.SetRenderMode(kStencilMode, true);
    if (cullMode != CULL_COUNTER_CLOCKWISE) {
        if (CDspRenderStateCacheDX9* states = DspMaterialStates())
            states->SetCullMode(CULL_COUNTER_CLOCKWISE);
    }
}

// The callers' positions are already in world space, whether in the buffer or in constants, so the
// world matrix is a default one. Callers that draw without indices pass null.
void CPlayerPreview::BindBuffers(CDspView& view, uint32_t declaration, const CDspVertices& vertices,
                                 const CDspStdIndices* indices)
{
    view.SetWorldMatrix(CMatMatrix43());
    view.SetVertexDeclaration(declaration);
    view.SetStream(0, vertices.BufferId(), 0, vertices.Stride());
    if (indices != nullptr)
        view.SetIndices(indices->BufferId());
}

// Vertices come in pairs across the band, and segment i joins pair i to pair i + 1: segment 1
// gives 2, 3, 5 and 2, 5, 4. The output needs room for six indices per segment, and with 16-bit
// indices at most 32767 segments can be addressed.
void FillRibbonIndices(uint16_t* out, int32_t segments)
{
    for (int32_t i = 0; i < segments; ++i) {
        const uint16_t a = uint16_t(2 * i);
        const uint16_t quad[6] = {a, uint16_t(a + 1), uint16_t(a + 3), a, uint16_t(a + 3), uint16_t(a + 2)};
        std::memcpy(out + 6 * i, quad, sizeof(quad));
    }
}

// ---- the route ----

CPlayerPathPreview::CPlayerPathPreview()
    : CPlayerPreview(true, true, CULL_COUNTER_CLOCKWISE),
      texture(std::make_unique<CDspStdTexture>("path_cursor.dds", 0)),
      pixelShader(std::make_unique<CShdPS_WorldCursor>()),
      vertexShader(std::make_unique<CShdVS_WorldCursor>()),
      vertices(std::make_unique<CDspStdColoredVertices>(kVertexCapacity)),
      declaration(FormatDeclaration(CDspStdColoredVertices::kFormat))
{
}

CPlayerPathPreview::~CPlayerPathPreview() = default;

// Rewrites the whole buffer: two quads for each marker, then one for the destination. The pulse is
// computed from the time here and stored in the vertices, so it moves only when the route is set
// again.
void CPlayerPathPreview::SetRoute(const SRoute& route)
{
    // Reset before the lock, so that a failed lock leaves nothing to draw.
    triangleCount = 0;
    auto* data = static_cast<uint8_t*>(vertices->Lock());
    if (data == nullptr)
        return;
    const uint32_t stride = vertices->Stride();
    uint32_t free = kVertexCapacity;
    uint32_t written = 0;
    // Writes one quad of six vertices through the given corner function and keeps the room left
    // and the triangle count in step with it.
    auto quad = [&](auto corner) {
        for (int k : kQuadOrder) {
            corner(kCorners[k][0], kCorners[k][1], data + size_t(written) * stride);
            ++written;
        }
        free -= kQuadVertices;
        triangleCount += 2;
    };
    float phase = 0.0f;
    for (const SRouteMarker& marker : route.markers) {
        // Room for both quads of a marker.
        if (free <= 11)
            break;
        // The brightness swings between 0.8 and 1.1, and the products are capped at 1 below. The
        // phase grows from marker to marker, so the pulse runs along the route.
        const float g = (std::sin(time + phase) + 1.0f) * 0.5f * 0.3f + 0.8f;
        const float s = std::sin(marker.heading), c = std::cos(marker.heading);
        const CMatVector3& p = marker.position;
        // Turns a corner by the heading: cy points along (cos, sin) and cx across it. At heading 0
        // the corner's cy moves it along x. A pure rotation keeps the quad's turning, which the
        // culling depends on.
        auto place = [&](float size, float cx, float cy, float& x, float& z) {
            x = p.x + size * (cx * s + cy * c);
            z = p.z + size * (cy * s - cx * c);
        };
        // Written before the coloured quad because triangles blend in buffer order: the other way
        // round the dark one would cover it. Its coordinates run from 0.5 to 1 both ways, one
        // quarter of the texture.
        quad([&](float cx, float cy, uint8_t* out) {
            float x, z;
            place(kMarkerSize * kUnderlayScale, cx, cy, x, z);
            WriteColoredVertex(out, x, p.y + kMarkerLift, z, 0, 0, 0, kUnderlayAlpha, (cx + 1.0f) / 4.0f + 0.5f,
                               0.75f - cy / 4.0f);
        });
        // Takes the quarter of the texture from 0 to 0.5 both ways.
        quad([&](float cx, float cy, uint8_t* out) {
            float x, z;
            place(kMarkerSize, cx, cy, x, z);
            WriteColoredVertex(out, x, p.y + kMarkerLift, z, ChannelByte(std::min(colour[0] * g, 1.0f)),
                               ChannelByte(std::min(colour[1] * g, 1.0f)), ChannelByte(std::min(colour[2] * g, 1.0f)),
                               alpha, (cx + 1.0f) / 4.0f, 0.25f - cy / 4.0f);
        });
        phase += kPhaseStep;
    }
    // The destination comes last and needs six vertices, so it is left out when the markers have
    // used up the buffer.
    if (free > 5) {
        // Half the edge, swinging between 2.5 and 3.5.
        const float s = (std::sin(time) + 1.0f) * 0.5f + 2.5f;
        const CMatVector3& d = route.destination;
        // Added as a wider integer so that it is capped and does not wrap: an alpha of 230 gives
        // 255, not 24.
        const uint8_t destinationAlpha = uint8_t(std::min(int32_t(alpha) + 50, 255));
        quad([&](float cx, float cy, uint8_t* out) {
            WriteColoredVertex(out, d.x + cx * s, d.y + kDestinationLift, d.z + cy * s, ChannelByte(colour[0]),
                               ChannelByte(colour[1]), ChannelByte(colour[2]), destinationAlpha,
                               (cx + 1.0f) / 4.0f + 0.5f, 0.25f - cy / 4.0f);
        });
    }
    vertices->Unlock();
}

void CPlayerPathPreview::Render(CDspView& view, CDspContext& /*context*/)
{
    if (!BeginPreviewPass(view))
        return;
    BindBuffers(view, declaration, *vertices, nullptr);
    vertexShader->SelectVariant(0);
    pixelShader->Select(0, nullptr);
    const int32_t sampler = pixelShader->GetEntry(CShdPS_WorldCursor::kCursor);
    DspSetMaterialSampler(sampler, kFilterLinear, kAddressClamp);
    DspBindMaterialTexture(sampler, texture.get());
    // With nothing to draw the call is skipped, but the pass must still be closed below.
    if (triangleCount > 0)
        view.Draw(uint32_t(triangleCount), 0, kTriangleList);
    EndPreviewPass(view);
}

// ---- the ribbon ----

CPlayerCurvePreview::CPlayerCurvePreview(bool planLayer)
    : CPlayerPreview(planLayer, planLayer, CULL_NONE),
      texture(std::make_unique<CDspStdTexture>("curve_display.dds", 0)),
      pixelShader(std::make_unique<CShdPS_CurveDisplay>()),
      vertexShader(std::make_unique<CShdVS_CurveDisplay>()),
      vertices(std::make_unique<CCurveVertices>(kVertexCount)),
      indices(std::make_unique<CDspStdIndices>(kTriangleCount * 3)),
      declaration(FormatDeclaration(CCurveVertices::kFormat))
{
    // The vertices hold no positions, only where they lie on the curve: the fraction of a segment,
    // the segment's number and the side. One buffer thus serves every curve, and the control
    // points sent at draw time give the shape.
    if (auto* data = static_cast<uint8_t*>(vertices->Lock())) {
        // Fractions 0, 1/3, 2/3 of every segment: bytes 0, 85, 170.
        int32_t segment = 0;
        float fraction = 0.0f;
        // One pair more than there are subdivided segments, since the last one needs an end. A
        // segment's end is stored as fraction 0 of the next: pair 3 is segment 1 at 0, pair 4 is
        // segment 1 at 1/3.
        for (int32_t pair = 0; pair <= kSegmentCapacity; ++pair) {
            for (int32_t side = 0; side < 2; ++side) {
                uint8_t* v = data + (pair * 2 + side) * 4;
                v[0] = uint8_t(fraction * 255.0f);  // blue
                v[1] = uint8_t(segment);            // green
                v[2] = uint8_t(side * 255);         // red
                v[3] = 0;
            }
            fraction += 1.0f / float(kSubdivisions);
            if (fraction >= 1.0f) {
                fraction -= 1.0f;
                ++segment;
            }
        }
        vertices->Unlock();
    }
    if (auto* data = static_cast<uint16_t*>(indices->Lock())) {
        FillRibbonIndices(data, kSegmentCapacity);
        indices->Unlock();
    }
}

CPlayerCurvePreview::~CPlayerCurvePreview() = default;

void CPlayerCurvePreview::SetColour(float red, float green, float blue, float alphaValue)
{
    colour = {red, green, blue, alphaValue};
}

// Turns each point into three shader constants of four floats: position with the texture's v,
// tangent with 0, and side with the half width. Points beyond kMaxPoints are dropped. The scroll
// is worked into v here, so a new scroll shows only after the points are set again.
void CPlayerCurvePreview::SetPoints(const std::vector<CMatVector3>& points)
{
    // Stored even when it is too small, which is how an empty or single-point list makes Render
    // draw nothing.
    pointCount = std::min<int32_t>(int32_t(points.size()), kMaxPoints);
    if (pointCount < 2)
        return;
    // First the distance along the curve into each point's v, scaled once
    // the whole length is known: no room to ask for on every new arc.
    float along = 0.0f;
    for (int32_t i = 0; i < pointCount; ++i) {
        const CMatVector3& p = points[size_t(i)];
        // At the ends the missing neighbour is the point itself, which keeps the index in range
        // and halves the one-sided difference. Points at x = 0, 2 and 6 get tangents of 1, 3 and
        // 2.
        const CMatVector3& next = points[size_t(std::min(i + 1, pointCount - 1))];
        const CMatVector3& previous = points[size_t(std::max(i - 1, 0))];
        const CMatVector3 tangent((next.x - previous.x) * 0.5f, (next.y - previous.y) * 0.5f,
                                  (next.z - previous.z) * 0.5f);
        // The last point takes the last segment's direction.
        CMatVector3 d;
        if (i + 1 < pointCount)
            next.Subtract(p, d);
        else
            p.Subtract(previous, d);
        const CMatVector3 sideVector = GroundSide(NormalisedAboveEpsilon(d));
        controlPoints[size_t(i)] = {p.x,         p.y,           p.z,           along,
                                    tangent.x,   tangent.y,     tangent.z,     0.0f,
                                    sideVector.x, sideVector.y, sideVector.z, kHalfWidth};
        // Adds the straight distance after storing this point, so each point holds the length
        // before it: 0, 2 and 6 in the same example.
        if (i + 1 < pointCount)
            along += next.Distance(p);
    }
    // A whole number of repeats; coinciding points have no length to cover.
    const float k = along > 0.0f ? std::ceil(along * kRepeatsPerUnit) / along : 0.0f;
    // If the length comes to 2.3 repeats, it is rounded up to 3, so v runs from -scroll to -3 -
    // scroll and the pattern ends on a whole repeat.
    for (int32_t i = 0; i < pointCount; ++i) {
        float& v = controlPoints[size_t(i)][3];
        v = -v * k - scroll;
    }
}

void CPlayerCurvePreview::Render(CDspView& view, CDspContext& /*context*/)
{
    // The point count is tested first, so that returning for it leaves no pass open.
    if (pointCount <= 1 || !BeginPreviewPass(view))
        return;
    BindBuffers(view, declaration, *vertices, indices.get());
    vertexShader->SelectVariant(0);
    // The basis's columns.
    static constexpr float kBasisColumns[16] = {2, -3, 0, 1, -2, 3, 0, 0, 1, -2, 1, 0, 1, -1, 0, 0};
    // The cubic Hermite basis. Each group of four holds the weights of t cubed, t squared, t and
    // 1, for the start point, end point, start tangent and end tangent in turn. At t = 0 only the
    // start point has weight 1; at t = 1 the second group sums to 1 and the others to 0, so the
    // ribbon passes through its points.
    DspSetVertexConstants(vertexShader->GetEntry(CShdVS_CurveDisplay::kBasis), kBasisColumns, 4);
    // Sends all points in one call from the first one's address, which relies on the constants
    // lying one after another in memory.
    DspSetVertexConstants(vertexShader->GetEntry(CShdVS_CurveDisplay::kPoints), controlPoints[0].data(),
                          uint32_t(pointCount) * 3);
    pixelShader->Select(0, nullptr);
    BindBandTexture(pixelShader->GetEntry(CShdPS_CurveDisplay::kRibbon), texture.get());
    DspSetPixelConstant(pixelShader->GetEntry(CShdPS_CurveDisplay::kColour), colour[0], colour[1], colour[2],
                        colour[3]);
    // Four points make 3 curve segments, hence 9 subdivided ones: 18 triangles over 20 vertices.
    // Only this first part of the fixed index buffer is drawn.
    const uint32_t segments = uint32_t(pointCount - 1) * kSubdivisions;
    view.DrawIndexed(segments * 2 + 2, segments * 2, 0, 0, 0, kTriangleList);
    EndPreviewPass(view);
}

// ---- the band ----

CPlayerAimingPreview::CPlayerAimingPreview(float halfWidth)
    : CPlayerPreview(true, true, CULL_NONE),
      halfWidth(halfWidth),
      pixelShader(std::make_unique<CShdPS_Aiming>()),
      vertexShader(std::make_unique<CShdVS_Aiming>()),
      vertices(std::make_unique<CDspSimpleVertices>(6)),
      declaration(FormatDeclaration(CDspSimpleVertices::kFormat))
{
    if (auto* data = static_cast<float*>(vertices->Lock())) {
        // Two triangles in a unit square: x is -1 or 1 for the two edges, and z is 0 or 1 for the
        // two ends. The buffer is never written again, since SetLine supplies the real ends and
        // width as constants.
        static constexpr float kBand[18] = {-1, 0, 1, 1, 0, 1, -1, 0, 0, 1, 0, 1, 1, 0, 0, -1, 0, 0};
        std::memcpy(data, kBand, sizeof(kBand));
        vertices->Unlock();
    }
}

CPlayerAimingPreview::~CPlayerAimingPreview() = default;

// Index 0 sets the colour of the start, and any other value that of the end.
void CPlayerAimingPreview::SetColour(int32_t index, float red, float green, float blue, float alphaValue)
{
    (index == 0 ? startColour : endColour) = {red, green, blue, alphaValue};
}

void CPlayerAimingPreview::SetLine(const CMatVector3& from, const CMatVector3& to)
{
    start = {from.x, from.y, from.z, 0.0f};
    end = {to.x, to.y, to.z, 0.0f};
    CMatVector3 d;
    to.Subtract(from, d);
    d = NormalisedAboveEpsilon(d);
    // Normalised a second time because the side of a sloping line is shorter than 1; otherwise the
    // band would narrow as the aim tilts. A vertical line has no ground side, so the band's width
    // becomes zero.
    const CMatVector3 s = NormalisedAboveEpsilon(GroundSide(d));
    side = {s.x * halfWidth, s.y * halfWidth, s.z * halfWidth, 0.0f};
}

void CPlayerAimingPreview::Render(CDspView& view, CDspContext& /*context*/)
{
    if (!BeginPreviewPass(view))
        return;
    BindBuffers(view, declaration, *vertices, nullptr);
    vertexShader->SelectVariant(0);
    pixelShader->Select(0, nullptr);
    DspSetVertexConstants(vertexShader->GetEntry(CShdVS_Aiming::kStart), start.data(), 1);
    DspSetVertexConstants(vertexShader->GetEntry(CShdVS_Aiming::kEnd), end.data(), 1);
    DspSetVertexConstants(vertexShader->GetEntry(CShdVS_Aiming::kStartcolour), startColour.data(), 1);
    DspSetVertexConstants(vertexShader->GetEntry(CShdVS_Aiming::kEndcolour), endColour.data(), 1);
    DspSetVertexConstants(vertexShader->GetEntry(CShdVS_Aiming::kSide), side.data(), 1);
    // Two triangles from the six vertices in order, without indices.
    view.Draw(2, 0, kTriangleList);
    EndPreviewPass(view);
}

// ---- the fan ----

CPlayerSightPreview::CPlayerSightPreview()
    : CPlayerPreview(true, true, CULL_COUNTER_CLOCKWISE),
      material(std::make_unique<CDspMonoColorMaterial>(SDspRgb{0.5f, 0.1f, 0.0f}, 0.25f))
{
    // The fan is see-through, so its material is put in the alpha-blended class.
    material->blendClass = kDspBlendAlpha;
}

CPlayerSightPreview::~CPlayerSightPreview() = default;

// Rebuilds the fan in world space and copies it into the mesh, which is made on the first call.
// Until then Render has nothing to draw.
void CPlayerSightPreview::SetSight(const CMatVector3& origin, float heading, float range, float angle)
{
    this->origin = origin;
    this->heading = heading;
    this->range = range;
    // The angle comes in degrees to either side of the heading, and the full opening is kept in
    // radians: 30 becomes about 1.047. The description below takes half of that again.
    coneAngle = 2.0f * angle * 0.017453292f;
    const CMatVector3 direction(std::cos(heading), 0.0f, std::sin(heading));
    const float options[SSightConeDesc::kMaterialOffsetCount] = {};
    const SSightConeDesc desc =
        MakeSightConeDesc(origin, direction, CMatVector3(0.0f, 1.0f, 0.0f), coneAngle * 0.5f, 1.0f, range, options);
    Visual::CSightFan fan(desc, kRays);
    fan.BuildMesh(fanVertices, fanIndices);
    // The fan's counts never change: its buffers are made once and only its
    // positions rewritten, since the plan mode sets the fan every frame.
    const uint32_t vertexCount = std::min<uint32_t>(uint32_t(fanVertices.size()), fan.GetVertexCount());
    // Later calls reuse the index buffer, which holds only as long as the number of rays is the
    // same for every fan.
    if (mesh == nullptr) {
        auto* indexBuffer = new CDspStdIndices(fan.GetIndexCount());
        if (auto* data = static_cast<uint16_t*>(indexBuffer->Lock())) {
            // Takes the smaller of the two counts, so that the copy neither reads past the list
            // nor writes past the buffer.
            std::copy_n(fanIndices.begin(), std::min<size_t>(fanIndices.size(), fan.GetIndexCount()), data);
            indexBuffer->Unlock();
        }
        mesh = std::make_unique<CDspStaticMesh>(int32_t(fan.GetIndexCount()), CMatBox(), indexBuffer,
                                                new CDspSimpleVertices(fan.GetVertexCount()),
                                                int32_t(fan.GetVertexCount()), true);
    }
    CDspVertices* vertexBuffer = mesh->GetVertices(0);
    // The positions are packed as three floats per vertex, with nothing between them.
    if (auto* data = static_cast<float*>(vertexBuffer->Lock())) {
        for (uint32_t i = 0; i < vertexCount; ++i) {
            data[i * 3 + 0] = fanVertices[i].x;
            data[i * 3 + 1] = fanVertices[i].y;
            data[i * 3 + 2] = fanVertices[i].z;
        }
        vertexBuffer->Unlock();
    }
    // The first ray's end, the last one's and the middle one's.
    CMatBox bounds(origin, origin);
    // With no vertices, vertexCount - 1 wraps round to the largest unsigned value; the test in the
    // loop rejects it along with the other two.
    for (uint32_t index : {1u, vertexCount - 1, vertexCount / 2})
        if (index < vertexCount)
            bounds.Extend(fanVertices[index]);
    mesh->boundsMin = bounds.minimum;
    mesh->boundsMax = bounds.maximum;
}

void CPlayerSightPreview::Render(CDspView& view, CDspContext& context)
{
    if (mesh == nullptr || material == nullptr)
        return;
    // The world view calls its items in every pass: the see-through fan
    // drawn in each would darken eight times over, so it draws in its own.
    if (view.renderMode != ColourPass())
        return;
    // A sphere of the fan's range around its origin holds the whole fan, so when it is outside the
    // view nothing of the fan can be seen.
    if (view.frustum.ClassifySphere(CMatSphere(origin, range)) == MatOutside)
        return;
    // The fan turns counter-clockwise seen from above, where the camera
    // looks from, which the passes' culling would remove.
    CDspRenderStateCacheDX9* states = DspMaterialStates();
    // Changed only after all the early returns, so none of them can leave culling switched off for
    // the next item.
    if (states != nullptr)
        states->SetCullMode(CULL_NONE);
    DspRenderMesh(*mesh, view, CMatMatrix43(), context, *material, nullptr);
    if (states != nullptr)
        states->SetCullMode(CULL_COUNTER_CLOCKWISE);
}

// ---- the arrow ----

CPlayerArrowPreview::CPlayerArrowPreview(bool planLayer, int32_t capacity)
    : CPlayerPreview(planLayer, planLayer, CULL_NONE),
      capacity(std::max(capacity, 1)),
      texture(std::make_unique<CDspStdTexture>("curve_arrow_display.dds", 0)),
      pixelShader(std::make_unique<CShdPS_ArrowDisplay>()),
      vertexShader(std::make_unique<CShdVS_ArrowDisplay>()),
      vertices(std::make_unique<CArrowVertices>(uint32_t(this->capacity) * 2 + 2)),
      indices(std::make_unique<CDspStdIndices>(uint32_t(this->capacity) * 6)),
      declaration(FormatDeclaration(CArrowVertices::kFormat)),
      points(size_t(this->capacity) + 1)
{
    // The parameter hides the member of the same name, and only the member was raised to at least
    // 1, hence this-> throughout. The buffers are sized from it too, so it must be declared ahead
    // of them in the class.
    pathPoints.reserve(size_t(this->capacity));
    if (auto* data = static_cast<uint8_t*>(vertices->Lock())) {
        // The loop includes the capacity itself, because that many segments need one more pair of
        // vertices.
        for (int32_t i = 0; i <= this->capacity; ++i) {
            for (int32_t s = 0; s < 2; ++s) {
                uint8_t* v = data + (i * 2 + s) * 4;
                // The first point at half opacity.
                v[0] = i == 0 ? 128 : 255;
                // The point's number, by which the vertex finds its position among the constants.
                // It is a single byte, so a capacity above 255 would wrap.
                v[1] = uint8_t(i);
                v[2] = uint8_t(s * 255);
                v[3] = 0;
            }
        }
        vertices->Unlock();
    }
    if (auto* data = static_cast<uint16_t*>(indices->Lock())) {
        FillRibbonIndices(data, this->capacity);
        indices->Unlock();
    }
}

CPlayerArrowPreview::~CPlayerArrowPreview() = default;

void CPlayerArrowPreview::SetColour(float red, float green, float blue, float alphaValue)
{
    colour = {red, green, blue, alphaValue};
}

// Lays points at even steps from one end towards the other and rests each on the ground below it,
// then passes them to SetPoints. The last point lies one step short of the target, because the
// points start at 0 and the length is divided by their count.
void CPlayerArrowPreview::SetPath(const CMatVector3& from, const CMatVector3& to, float segmentLength, float height)
{
    // A length of 0 or less would divide into the point count.
    if (!(segmentLength > 0.0f)) {
        // Makes Render draw nothing. The negated test above also catches a length that is not a
        // number.
        segmentsInUse = 0;
        return;
    }
    // Height is left out, so steps are measured on the ground and slopes do not stretch them.
    CMatVector3 d(to.x - from.x, 0.0f, to.z - from.z);
    const float length = d.Length();
    d = NormalisedAboveEpsilon(d);
    const CMatVector3 sideVector = GroundSide(d);
    // A length of 10 with segments of 2 gives 5 + 3 = 8 points, 1.25 apart.
    const float steps = std::floor(length / segmentLength) + 3.0f;
    // Compared while still a float, since converting a value too large for an integer is
    // undefined. The count is at least 1, so the division below is always by a positive number.
    const int32_t count = steps >= float(capacity) ? capacity : int32_t(steps);
    const float step = length / float(count);
    pathPoints.clear();
    CMatVector3 q(from.x, from.y + height, from.z);
    for (int32_t i = 0; i < count; ++i) {
        // The ray starts twice the height above the current point, which itself floats one height
        // above the last ground found. Ground rising by less than three heights within a step is
        // therefore still met from above.
        const CPskRaycastHit hit = Logic::Kv::CRaycast::TypedRaycast(
            Logic::Kv::CRaycast::TYPE_MUZZLE, {0, Logic::Kv::CRaycast::SENDER_NONE},
            CMatVector3(q.x, q.y + 2.0f * height, q.z), CMatVector3(0.0f, -1.0f, 0.0f), kRayLength);
        // Where the ray finds nothing, the point keeps the height of the one before.
        if (hit.hit)
            q.y = hit.position.y + height;
        pathPoints.push_back(q);
        q = CMatVector3(q.x + d.x * step, q.y + d.y * step, q.z + d.z * step);
    }
    // Half to each side, so the arrow is as wide as the segment length asked for.
    const float half = segmentLength * 0.5f;
    SetPoints(pathPoints, CMatVector3(sideVector.x * half, sideVector.y * half, sideVector.z * half));
}

// Takes positions in order from tail to tip. Segments beyond the capacity are cut off, and the
// point where the cut falls becomes the tip. Fewer than two positions leave the previous path as
// it was.
void CPlayerArrowPreview::SetPoints(const std::vector<CMatVector3>& positions, const CMatVector3& sideVector)
{
    if (positions.size() < 2)
        return;
    segmentsInUse = std::min<int32_t>(int32_t(positions.size()) - 1, capacity);
    const int32_t e = segmentsInUse;
    for (int32_t i = 0; i <= e; ++i) {
        // The texture's v swings between 0.05 and 0.45 along the shaft, and the final segment
        // alone runs from 0.5 to 0.91. Four segments give 0.05, 0.45, 0.05, 0.5 and 0.91.
        float v = i % 2 == 0 ? 0.05f : 0.45f;
        if (i == e)
            v = 0.91f;
        else if (i == e - 1)
            v = 0.5f;
        const CMatVector3& p = positions[size_t(i)];
        points[size_t(i)] = {p.x, p.y, p.z, v};
    }
    side = {sideVector.x, sideVector.y, sideVector.z, 1.0f};
}

void CPlayerArrowPreview::Render(CDspView& view, CDspContext& /*context*/)
{
    // A single segment is not drawn either; an arrow needs at least two.
    if (segmentsInUse <= 1 || !BeginPreviewPass(view))
        return;
    BindBuffers(view, declaration, *vertices, indices.get());
    vertexShader->SelectVariant(0);
    // One constant per point, which is one more than the number of segments.
    DspSetVertexConstants(vertexShader->GetEntry(CShdVS_ArrowDisplay::kPoints), points[0].data(),
                          uint32_t(segmentsInUse) + 1);
    DspSetVertexConstants(vertexShader->GetEntry(CShdVS_ArrowDisplay::kSide), side.data(), 1);
    DspSetVertexConstants(vertexShader->GetEntry(CShdVS_ArrowDisplay::kColour), colour.data(), 1);
    pixelShader->Select(0, nullptr);
    BindBandTexture(pixelShader->GetEntry(CShdPS_ArrowDisplay::kArrow), texture.get());
    const uint32_t e = uint32_t(segmentsInUse);
    // Four segments use 10 vertices and 8 triangles, the first part of buffers built for the full
    // capacity.
    view.DrawIndexed(2 * e + 2, 2 * e, 0, 0, 0, kTriangleList);
    EndPreviewPass(view);
}

}  // namespace Game::Kv
