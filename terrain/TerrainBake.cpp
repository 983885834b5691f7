/*
 * Bakes the blended ground patterns and decals of terrain patches into colour and normal regions
 * of a texture atlas. CTextureBake::Bake frees stale regions, allocates missing ones and builds
 * one job per patch, then runs the colour baker and the normal baker over the same jobs. For each
 * job RunJobs draws the patch into a shared bake target, and Copy carries it to its atlas page
 * with a ring of repeated edge texels before the next job draws over it. Texel sizes, transforms
 * and sorted decals must be in the job before a run. If either run fails, the regions of the whole
 * bake list are given up.
 */
#include "terrain/TerrainBake.h"

#include "ShdFamilies.h"
#include "display/DspEngine.h"
#include "display/DspIndices.h"
#include "display/DspMain.h"
#include "display/DspScreenQuad.h"
#include "display/DspTexture.h"
#include "display/DspVertices.h"
#include "display/DspView.h"
#include "display/dx9/DspStateCacheDX9.h"
#include "materials/DspMaterialDraw.h"
#include "scene/DspMeshGrid.h"
#include "terrain/TerrainBuffer.h"
#include "terrain/TerrainDecal.h"
#include "terrain/TerrainDynamicDecal.h"
#include "terrain/TerrainLayerMask.h"
#include "terrain/TerrainPatch.h"
#include "terrain/TerrainPattern.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace PatchGround {

namespace {

constexpr uint32_t kTriangleList = 0;
constexpr uint32_t kFilterLinear = 0;
constexpr uint32_t kFilterPoint = 1;
constexpr uint32_t kAddressWrap = 0;
constexpr uint32_t kAddressClamp = 1;
constexpr uint32_t kCullNone = 0;
constexpr uint32_t kCullCounterClockwise = 2;
constexpr uint32_t kDepthStandard = 3;
constexpr uint32_t kDepthAlwaysNoWrite = 6;
constexpr uint32_t kBlendOff = 0;
constexpr uint32_t kBlendAlpha = 5;
constexpr uint32_t kWriteAll = 15;
constexpr uint32_t kWriteColour = 14;
constexpr uint32_t kWriteAlpha = 1;
constexpr uint32_t kTargetFormat = 0;  // A8R8G8B8
constexpr uint32_t kViewFlags = 0x40;
constexpr uint32_t kOffScreenMode = 1;
constexpr float kTexel = 1.0f / 1024.0f;
constexpr float kHalfTexel = 0.5f / 1024.0f;
constexpr float kHardEdge = 1048576.0f;  // 2^20

void SetVertexConstants(int32_t reg, const float* values, uint32_t count)
{
    DspSetVertexConstants(reg, values, count);
}

void SetPixelConstant(int32_t reg, float x, float y, float z, float w)
{
    DspSetPixelConstant(reg, x, y, z, w);
}

void SetSampler(int32_t sampler, CDspTexture* texture, uint32_t filter, uint32_t address)
{
    DspSetMaterialSampler(sampler, filter, address);
    DspBindOrClearMaterialTexture(sampler, texture);
}

void SetColourWrites(uint32_t mask)
{
    // Without a state cache this does nothing, and SetBlend behaves the same way.
    if (CDspRenderStateCacheDX9* states = DspMaterialStates())
        states->SetColorWriteMask(mask);
}

void SetBlend(uint32_t preset)
{
    if (CDspRenderStateCacheDX9* states = DspMaterialStates())
        states->SetBlendMode(preset, 0, 0.5f);
}

// Compares draw order first, then the second key, then height, so a decal of order 1 is drawn
// before one of order 2 however high it lies. Decals are blended in list order, which puts the
// later one on top. Full ties return false both ways, and the sort then keeps their order of
// arrival.
bool DecalBefore(const SBakeDecal& a, const SBakeDecal& b)
{
    if (a.drawOrder != b.drawOrder)
        return a.drawOrder < b.drawOrder;
    if (a.secondKey != b.secondKey)
        return a.secondKey < b.secondKey;
    return a.sortHeight < b.sortHeight;
}

// Fills what both kinds of decal share; textures, rect, pass and secondKey are left to the caller.
// Offsets are world distances from the box's low x edge and its high z edge: with x from 100 to
// 116 and a top z of 50, a decal at (104, 44) gets offsets 4 and 6. BakeDecalPlacement relies on z
// being measured downwards from the maximum.
void FillCommon(SBakeDecal& out, const CBaseDecal& decal, const CMatBox& box, float width, float depth)
{
    out.xOffset = decal.positionX - box.minimum.x;
    out.zOffset = box.maximum.z - decal.positionZ;
    out.halfWidth = width * 0.5f * decal.scaleX;
    out.halfDepth = depth * 0.5f * decal.scaleZ;
    BakeRotation(-decal.angle, out.rotation);
    out.opacity = decal.opacity;
    out.sortHeight = decal.topY;
    out.rampCentre = decal.rampCentre;
    out.rampWidth = decal.rampWidth;
    out.drawOrder = decal.drawOrder;
}

}  // namespace

// Writes a 2x2 matrix as cosine, sine, minus sine, cosine, with the angle in radians. A quarter
// turn gives 0, 1, -1, 0.
void BakeRotation(float angle, float (&out)[4])
{
    const float c = std::cos(angle), s = std::sin(angle);
    out[0] = c, out[1] = s, out[2] = -s, out[3] = c;
}

// Levels 0, 1 and 2 divide the full size by 4, 3 and 2, and higher levels keep it. With 8 texels
// per cell and 16 cells the full width is 128, so the levels give 32, 42, 64 and 128 before the
// kBlockTexels minimum, which applies to the divided sizes. Products are held in 16 bits, so a
// full side has to stay below 65536 texels.
void BakeRegionSize(uint16_t texelsPerCell, uint32_t width, uint32_t height, uint8_t level, uint32_t& outWidth,
                    uint32_t& outHeight)
{
    uint16_t w = uint16_t(texelsPerCell * width);
    uint16_t h = uint16_t(texelsPerCell * height);
    if (level < 3) {
        w = uint16_t(std::max<uint32_t>(w / (4u - level), CBakeAtlasPage::kBlockTexels));
        h = uint16_t(std::max<uint32_t>(h / (4u - level), CBakeAtlasPage::kBlockTexels));
    }
    outWidth = w;
    outHeight = h;
}

void SortBakeDecals(SBakeJob& job)
{
    // A patch has a handful of decals: an insertion sort keeps them stable
    // without the buffer a stable sort takes from the heap.
    auto& decals = job.decals;
    // Insertion costs grow with the square of the count, so long lists go to the library sort.
    // Both branches are stable and use the same comparison, so the result does not depend on which
    // one ran.
    if (decals.size() > 32) {
        std::stable_sort(decals.begin(), decals.end(), DecalBefore);
        return;
    }
    for (size_t i = 1; i < decals.size(); ++i) {
        const SBakeDecal moved = decals[i];
        size_t at = i;
        // Shifting stops at the first decal that does not sort after the moved one. As equal
        // decals compare false, the moved one stays behind them.
        for (; at > 0 && DecalBefore(moved, decals[at - 1]); --at)
            decals[at] = decals[at - 1];
        decals[at] = moved;
    }
}

// A ramp of zero width would divide by zero, so a very steep finite slope takes its place and the
// edge becomes practically a step.
float BakeRampInverse(float rampWidth)
{
    return rampWidth == 0.0f ? kHardEdge : 1.0f / rampWidth;
}

// Yields the start of the ramp and the inverse of its width. Centre 0.5 and width 0.2 give 0.4 and
// 5; width 0 gives 0.5 and 1048576.
void BakeRampConstants(const SBakeDecal& decal, float (&out)[2])
{
    out[0] = decal.rampCentre - decal.rampWidth / 2.0f;
    out[1] = BakeRampInverse(decal.rampWidth);
}

// Falls back to the role's substitute when the pattern has no texture for the role or has one that
// is not usable yet. A null pattern is passed on to the manager as it is. Without a manager the
// result is null, and the sampler is then cleared.
CDspTexture* BakeRoleTexture(const CTextureManager* textures, const SPattern* pattern, ETextureRole role)
{
    if (textures == nullptr)
        return nullptr;
    CDspStdTexture* texture = textures->GetPatternTexture(pattern, role);
    if (texture == nullptr || !texture->IsUsable())
        texture = textures->GetFallback(role);
    return texture;
}

// Turns a decal's world offsets into a clip-space scale and centre inside the region r; the
// inverse sizes are one over the patch's world width and depth. For u0 0.25, du 0.125, a patch 16
// wide, xOffset 4 and halfWidth 2, the centre lies at u 0.28125, so out[2] is -0.4375 and out[0]
// is 0.03125.
void BakeDecalPlacement(const SBakeDecal& decal, const SBakeRect& r, float inverseWidth, float inverseDepth,
                        float (&out)[4])
{
    const float a = r.u0 + r.du * (decal.xOffset * inverseWidth);
    // zOffset counts down from the patch's high z edge, so offset 0 lands on the region's bottom,
    // v0 + dv, and a full depth on v0.
    const float b = r.v0 + r.dv * (1.0f - decal.zOffset * inverseDepth);
    const float hx = r.du * decal.halfWidth * inverseWidth;
    const float hy = r.dv * decal.halfDepth * inverseDepth;
    out[0] = 2.0f * hx;
    out[1] = 2.0f * hy;
    out[2] = 2.0f * a - 1.0f;
    // Clip y points up while v points down, hence the reversed sign compared with x.
    out[3] = 1.0f - 2.0f * b;
}

// Fills the four pattern slots and their texture transforms. The instance and texelSize must be
// set beforehand, since the transforms are built from both.
void FillBakeJob(SBakeJob& job, const CPatternManager* patterns, float cellSize)
{
    const CPatch& patch = *job.instance->GetPatch();
    const float tu = job.texelSize[0], tv = job.texelSize[1];
    const float h = float(patch.GetHeightCells());
    const CMatVector3& origin = patch.GetOrigin();
    for (uint32_t i = 0; i < 4; ++i) {
        const SPattern* pattern = patterns ? patterns->GetPattern(patch.GetPatternIndex(i)) : nullptr;
        job.patterns[i] = pattern;
        // An empty slot gets scale 1 and no rotation, so the constants uploaded for it are always
        // defined.
        const float su = pattern ? pattern->scaleU : 1.0f;
        const float sv = pattern ? pattern->scaleV : 1.0f;
        if (pattern != nullptr) {
            BakeRotation(pattern->angle, job.rotations[i]);
        } else {
            const float identity[4] = {1.0f, 0.0f, 0.0f, 1.0f};
            std::memcpy(job.rotations[i], identity, sizeof identity);
        }
        // The first pair is scale and the second offset. The scale grows by two texels while the
        // offset backs up by one, so an input from 0 to 1 covers -tu to 1 + tu, times su.
        job.transforms[i][0] = su * (1.0f + 2.0f * tu);
        job.transforms[i][1] = sv * (1.0f + 2.0f * tv);
        // The patch origin, in cells, is part of the offset, so the pattern is tied to world
        // position and runs on across neighbouring patches. With origin.x 32, cellSize 2 and su
        // 0.25 the offset is 4, less a quarter of tu.
        job.transforms[i][2] = su * (origin.x / cellSize) - su * tu;
        // v runs against z, so the offset starts at the patch's far z edge, negated. With 8 cells
        // of size 2 and origin.z 16 that is -(16 + 16) / 2 = -16, before the scale and the texel
        // step.
        job.transforms[i][3] = sv * (-(h * cellSize + origin.z) / cellSize) - sv * tv;
    }
}

void AddTerrainDecals(SBakeJob& job, CDecalManager& decals, uint32_t variantIndex)
{
    const CMatBox& box = job.instance->GetPatch()->GetBox();
    std::vector<CDecal*> found;
    decals.QueryBox(box, found);
    job.decals.reserve(job.decals.size() + found.size());
    // Masking with 31 keeps the shift in range; variant 33 therefore shares bit 1 with variant 1.
    const uint32_t bit = 1u << (variantIndex & 31);
    for (const CDecal* decal : found) {
        const CDecalTemplate* t = decal->GetTemplate();
        const SDecalTextures* textures = t ? decals.FindTextures(t->textureId) : nullptr;
        // textures can be non-null only when the template was, so this test also covers the uses
        // of t below.
        if (textures == nullptr || textures->colour == nullptr || (decal->variantMask & bit) == 0)
            continue;
        SBakeDecal out;
        out.colour = textures->colour;
        // A null normal keeps the decal out of the normal overlay; it can still be drawn in the
        // colour bake.
        out.normal = t->normalFlag == 1 ? textures->normal : nullptr;
        FillCommon(out, *decal, box, t->width, t->depth);
        out.rect[0] = t->u1 - t->u0;
        // Scale and offset flip v: with v0 0.25 and v1 0.75 they are -0.5 and 0.75, so 0 maps to
        // 0.75 and 1 maps to 0.25.
        out.rect[1] = -(t->v1 - t->v0);
        out.rect[2] = t->u0;
        out.rect[3] = t->v1;
        out.pass = t->pass;
        out.secondKey = 0;
        job.decals.push_back(out);
    }
}

// Returns false, with out untouched, when there is no template or no colour texture. Otherwise the
// decal shows one sprite cut out of its texture, with the pixel rectangle turned into texture
// coordinates.
bool MakeDynamicBakeDecal(const CDynamicDecal& decal, const CMatBox& box, SBakeDecal& out)
{
    const SDynamicDecalTemplate* t = decal.GetTemplate();
    if (t == nullptr || t->colourTexture == nullptr)
        return false;
    out.colour = t->colourTexture;
    // Any non-zero flag turns the normal map on here, whereas terrain decals need exactly 1.
    out.normal = t->normalFlag != 0 ? t->normalTexture : nullptr;
    FillCommon(out, decal, box, t->worldWidth, t->worldDepth);
    // A texture of no size (not loaded) maps the whole texture rather than
    // dividing by zero.
    const float tw = float(t->colourTexture->GetWidth());
    const float th = float(t->colourTexture->GetHeight());
    if (tw > 0.0f && th > 0.0f) {
        // A sprite 64 wide at x 128 of a 256-wide texture gives scale 0.25 and offset 0.5. v is
        // flipped as for terrain decals, which is why the offset is taken from the sprite's bottom
        // edge.
        out.rect[0] = float(t->spriteWidth) / tw;
        out.rect[1] = -float(t->spriteHeight) / th;
        out.rect[2] = float(t->spriteX) / tw;
        // The sum is made in 64 bits so that two large 32-bit values cannot wrap before the
        // division.
        out.rect[3] = float(uint64_t(t->spriteY) + t->spriteHeight) / th;
    }
    out.pass = t->pass;
    out.secondKey = decal.secondKey;
    return true;
}

void AddDynamicDecals(SBakeJob& job, const CDynamicDecalList& decals)
{
    const CMatBox& box = job.instance->GetPatch()->GetBox();
    std::vector<CDynamicDecal*> found;
    decals.CollectOverlapping(box, found);
    job.decals.reserve(job.decals.size() + found.size());
    for (const CDynamicDecal* decal : found) {
        SBakeDecal out;
        if (MakeDynamicBakeDecal(*decal, box, out))
            job.decals.push_back(out);
    }
}

void CollectBakeDecals(SBakeJob& job, CDecalManager* decals, const CDynamicDecalList* dynamicDecals,
                       uint32_t variantIndex)
{
    // Terrain decals go in first, so on a full tie they are drawn beneath the dynamic ones.
    if (decals != nullptr)
        AddTerrainDecals(job, *decals, variantIndex);
    if (dynamicDecals != nullptr)
        AddDynamicDecals(job, *dynamicDecals);
    // One sort over both: a stable sort of the whole list orders ties the
    // same as sorting each part first.
    SortBakeDecals(job);
}

// ---------------------------------------------------------------------------
// The bake target

const uint16_t CBakeTarget::kIndices[kDilationIndices] = {
    4, 5, 15, 5, 0, 15, 5, 6, 0,  6, 1, 0,  6,  7, 1,  7, 8, 1,  15, 0, 14, 0, 2,  14, 0, 1,  2,  1,  3,  2,
    1, 8, 3,  8, 9, 3,  14, 2, 13, 2, 12, 13, 2, 3,  12, 3, 11, 12, 3,  9, 11, 9, 10, 11};

// Builds the offscreen texture and its view, together with the fixed vertices and indices of the
// dilation mesh. If there is no display or the texture is not usable, the view stays null,
// SetActive(true) has no effect and RunJobs reports failure.
CBakeTarget::CBakeTarget(uint32_t size)
    : texture(new CDspRendertargetTexture(size, size, kTargetFormat, false, false)),
      dilationVS(std::make_unique<CShdVS_BakeEdgeDilation>()),
      dilationPS(std::make_unique<CShdPS_BakeEdgeDilation>())
{
    CDspMain* display = DspEngine().display;
    if (display != nullptr && texture->IsUsable())
        view = display->CreateTextureViewWithDepth(texture, kViewFlags, nullptr, 1);
    dilationVertices = new CDspColorVertices(kDilationPoints);
    if (auto* bytes = static_cast<uint8_t*>(dilationVertices->Lock())) {
        // Each vertex is four bytes, all set to its own number, so vertex 5 is 05 05 05 05. The
        // number picks one of the 16 points uploaded as shader constants, and with equal bytes the
        // channel order cannot matter.
        for (uint32_t i = 0; i < kDilationPoints; ++i)
            std::memset(bytes + 4 * i, int(i), 4);
        dilationVertices->Unlock();
    }
    dilationIndices = new CDspStdIndices(kDilationIndices);
    if (void* data = dilationIndices->Lock()) {
        std::memcpy(data, kIndices, sizeof kIndices);
        dilationIndices->Unlock();
    }
    if (display != nullptr)
        display->GetVertexDeclarationForFormat(CDspColorVertices::kFormat, dilationDeclaration);
}

// A view still open is ended before it is released, and the texture it was created on goes last.
// Copies still queued are dropped, not drawn.
CBakeTarget::~CBakeTarget()
{
    if (active && view != nullptr)
        view->End(nullptr, false);
    delete dilationIndices;
    delete dilationVertices;
    if (view != nullptr)
        view->Release();
    delete texture;
}

// Turning on may fail, so callers have to ask IsActive afterwards; turning on twice does not begin
// the view again. Turning off goes through Flush, which also draws queued copies.
void CBakeTarget::SetActive(bool on)
{
    if (on) {
        if (!active && view != nullptr && view->Begin(kOffScreenMode, false, true))
            active = 1;
    } else {
        Flush();
    }
}

// Queues one copy and draws it at once, because the next job draws over the same target. Flush has
// to close the target to sample it, so it is opened again here; false means that it was not
// active, had no page view or could not be reopened.
bool CBakeTarget::Copy(CDspView* pageView, const SBakeRect& destination, const SBakeRect& source)
{
    if (!active || pageView == nullptr)
        return false;
    pending.push_back({pageView, destination, source});
    Flush();
    SetActive(true);
    return active != 0;
}

// Computes the 16 points of a 3 by 3 block of quads, which kIndices draws as 18 triangles: the
// region d in the middle and, out to the edges of s, a ring of four sides and four corners. Each
// point holds clip x and y, then u and v. The ring keeps filtered lookups near the region's border
// from picking up a neighbour.
void CBakeTarget::DilationPoints(const SBakeRect& d, const SBakeRect& s, float (&out)[16][4])
{
    // The region's corners on the centres of its first and last texels:
    // the inner quad then maps every pixel to its own texel, and the edge
    // column and row its right and bottom edges leave out are drawn by the
    // ring, which repeats exactly those texels.
    const float dx0 = d.u0, dx1 = d.u0 + d.du - kTexel, dy0 = d.v0, dy1 = d.v0 + d.dv - kTexel;
    const float sx0 = s.u0, sx1 = s.u0 + s.du, sy0 = s.v0, sy1 = s.v0 + s.dv;
    const float points[16][2] = {
        {dx0, dy0}, {dx1, dy0}, {dx0, dy1}, {dx1, dy1},                      // the region's corners
        {sx0, sy0}, {dx0, sy0}, {dx1, sy0}, {sx1, sy0},                      // the ring's top
        {sx1, dy0}, {sx1, dy1}, {sx1, sy1}, {dx1, sy1},                      // right, bottom right
        {dx0, sy1}, {sx0, sy1}, {sx0, dy1}, {sx0, dy0}};                     // bottom left, left
    // Texture coordinates stay on the centres of the region's own texels.
    const float u0 = dx0, u1 = dx1, v0 = dy0, v1 = dy1;
    for (int i = 0; i < 16; ++i) {
        const float x = points[i][0], y = points[i][1];
        // Direct3D 9 has pixel centres on whole coordinates, hence the half-texel shift. On a 1024
        // target x = 256/1024 lands at 255.5, so pixel 256 reads u = 256.5/1024, the centre of
        // texel 256.
        out[i][0] = 2.0f * (x - kHalfTexel) - 1.0f;
        out[i][1] = 1.0f - 2.0f * (y - kHalfTexel);
        // Ring points lie outside the region, so clamping gives them the coordinates of its
        // nearest edge, and the edge texels are stretched outwards.
        out[i][2] = std::clamp(x, u0, u1);
        out[i][3] = std::clamp(y, v0, v1);
    }
}

void CBakeTarget::Flush()
{
    // The target's texture is sampled below, and Direct3D 9 does not allow reading a texture while
    // rendering into it, so its view is ended first.
    if (active) {
        view->End(nullptr, false);
        active = 0;
    }
    if (pending.empty())
        return;
    // The first entry's page view serves the whole queue. Copy flushes after each entry it adds;
    // code that queued several would have to keep them on one page.
    CDspView* pageView = pending.front().pageView;
    if (pageView->Begin(kOffScreenMode, false, true)) {
        pageView->SetVertexDeclaration(dilationDeclaration);
        pageView->SetStream(0, dilationVertices->BufferId(), 0, dilationVertices->Stride());
        pageView->SetIndices(dilationIndices->BufferId());
        dilationVS->SelectVariant(0);
        dilationPS->Select(0, nullptr);
        // Point sampling keeps the copy exact, texel for texel, where a linear filter could blur
        // it.
        SetSampler(dilationPS->GetEntry(CShdPS_BakeEdgeDilation::kSource), texture, kFilterPoint, kAddressClamp);
        for (const SCopy& copy : pending) {
            float points[16][4];
            DilationPoints(copy.destination, copy.source, points);
            // The 16 points fill 16 registers of four floats, indexed by the number stored in each
            // vertex.
            SetVertexConstants(dilationVS->GetEntry(CShdVS_BakeEdgeDilation::kPoints), &points[0][0], 16);
            pageView->DrawIndexed(kDilationPoints, kDilationIndices / 3, 0, 0, 0, kTriangleList);
        }
        // The page will be sampled; the bake target is drawn into next.
        DspBindOrClearMaterialTexture(dilationPS->GetEntry(CShdPS_BakeEdgeDilation::kSource), nullptr);
        pageView->End(nullptr, false);
    }
    pending.clear();
}

// ---------------------------------------------------------------------------
// Decal overlays

CBakeOverlayShaders::CBakeOverlayShaders()
    : colourVS(std::make_unique<CShdVS_BakeOverlayColor>()),
      normalVS(std::make_unique<CShdVS_BakeOverlayNormal>()),
      colourPS(std::make_unique<CShdPS_BakeOverlayColor>()),
      normalPS(std::make_unique<CShdPS_BakeOverlayNormal>()),
      lightScalePS(std::make_unique<CShdPS_BakeOverlayDirectLightScale>())
{
}

CBakeOverlayShaders::~CBakeOverlayShaders() = default;

// Selects the shaders for a series of Draw calls: pass 0 colour, pass 1 normal, any other value
// direct light scale. It must come before Draw, which reads pass to choose registers and does not
// select shaders itself. Colour and light scale share one vertex shader.
void CBakeOverlayShaders::SetPass(uint32_t value)
{
    pass = value;
    if (pass == 1) {
        normalVS->SelectVariant(0);
        normalPS->Select(0, nullptr);
    } else {
        colourVS->SelectVariant(0);
        if (pass == 0)
            colourPS->Select(0, nullptr);
        else
            lightScalePS->Select(0, nullptr);
    }
}

// Places one decal in region r and draws it as a quad with the shaders chosen by SetPass. Blending
// and the write mask are left to the caller, because the passes need different ones. Without a
// screen quad the constants are set but nothing is drawn.
void CBakeOverlayShaders::Draw(const SBakeDecal& decal, const SBakeRect& r, float inverseWidth, float inverseDepth,
                               CBuffer& buffer)
{
    // Both overlay vertex families share one table layout.
    const CDspGeneratedShader& vs = pass == 1 ? static_cast<const CDspGeneratedShader&>(*normalVS) : *colourVS;
    float placement[4];
    BakeDecalPlacement(decal, r, inverseWidth, inverseDepth, placement);
    SetVertexConstants(vs.GetEntry(CShdVS_BakeOverlayColor::kRotation), decal.rotation, 1);
    SetVertexConstants(vs.GetEntry(CShdVS_BakeOverlayColor::kPlacement), placement, 1);
    SetVertexConstants(vs.GetEntry(CShdVS_BakeOverlayColor::kRectangle), decal.rect, 1);
    if (pass == 0) {
        SetPixelConstant(colourPS->GetEntry(CShdPS_BakeOverlayColor::kOpacity), decal.opacity, 0, 0, 0);
        SetSampler(colourPS->GetEntry(CShdPS_BakeOverlayColor::kColour), decal.colour, kFilterLinear, kAddressClamp);
    } else if (pass == 1) {
        SetPixelConstant(normalPS->GetEntry(CShdPS_BakeOverlayNormal::kOpacity), decal.opacity, 0, 0, 0);
        SetSampler(normalPS->GetEntry(CShdPS_BakeOverlayNormal::kColour), decal.colour, kFilterLinear, kAddressClamp);
        // The normal pass samples the colour texture as well as the normal map, so both are bound.
        SetSampler(normalPS->GetEntry(CShdPS_BakeOverlayNormal::kNormal), decal.normal, kFilterLinear, kAddressClamp);
    } else {
        SetPixelConstant(lightScalePS->GetEntry(CShdPS_BakeOverlayDirectLightScale::kOpacity), decal.opacity, 0, 0, 0);
        float ramp[2];
        BakeRampConstants(decal, ramp);
        SetPixelConstant(lightScalePS->GetEntry(CShdPS_BakeOverlayDirectLightScale::kRamp), ramp[0], ramp[1], 0, 0);
        SetSampler(lightScalePS->GetEntry(CShdPS_BakeOverlayDirectLightScale::kColour), decal.colour, kFilterLinear,
                   kAddressClamp);
    }
    if (CDspScreenQuad* quad = buffer.GetScreenQuad())
        quad->Draw(true);
}

// ---------------------------------------------------------------------------
// The bakers

bool CBaker::BindIndices(CDspView& view, const CPatchInstance& instance)
{
    CDspMeshGrids* grids = buffer->GetMeshGrids();
    if (grids == nullptr)
        return false;
    const CPatch& patch = *instance.GetPatch();
    CDspStdIndices* indices = grids->FindGrid(patch.GetWidth(), patch.GetHeightCells());
    // Index buffers are kept per patch size, so the first patch of a size builds one and later
    // patches find it. The second lookup tells whether that worked.
    if (indices == nullptr) {
        grids->EnsureGrid(patch.GetWidth(), patch.GetHeightCells());
        indices = grids->FindGrid(patch.GetWidth(), patch.GetHeightCells());
    }
    if (indices == nullptr)
        return false;
    view.SetIndices(indices->BufferId());
    return true;
}

// Uploads the vertex constants that place one patch: pattern transforms and rotations, grid
// spacing, layer mask mapping and position in the target. It also picks the layer mask texture and
// passes it back in layerTexture for the caller to bind, with maskFallback standing in when there
// is no mask manager.
void CBaker::UploadJobConstants(const SBakeJob& job, int32_t transforms, int32_t rotations, int32_t grid, int32_t mask,
                                int32_t placement, const CLayerMaskManager* layerMasks, CDspTexture* maskFallback,
                                CDspTexture*& layerTexture)
{
    const CPatch& patch = *job.instance->GetPatch();
    const float w = float(patch.GetWidth()), h = float(patch.GetHeightCells());
    SetVertexConstants(transforms, &job.transforms[0][0], 4);
    SetVertexConstants(rotations, &job.rotations[0][0], 4);
    // The last value is the number of vertices in a grid row, one more than the cells: 17 for a
    // patch of 16.
    const float gridValues[4] = {cellSize, 0.0f, -cellSize, w + 1.0f};
    SetVertexConstants(grid, gridValues, 1);
    SMaskRect rect;
    layerTexture = layerMasks ? layerMasks->GetMask(patch.GetLayerMaskEntry(),
                                                   static_cast<CDspStdTexture*>(maskFallback), rect)
                              : maskFallback;
    // Dividing by the patch size makes the scale one per cell, so w cells span exactly the mask's
    // rectangle.
    const float maskValues[4] = {rect.scaleU / w, rect.scaleV / h, rect.offsetU, rect.offsetV};
    SetVertexConstants(mask, maskValues, 1);
    const SBakeRect r = atlas->GetRect(job.instance->region, false, false);
    // Start and step per cell in clip space, beginning at the region's bottom left. With u0 and v0
    // 0, du and dv 0.125 and 16 by 16 cells, the start is (-1, 0.75) and the step 0.015625, so the
    // last corner is (-0.75, 1).
    const float placementValues[4] = {2.0f * r.u0 - 1.0f, 1.0f - 2.0f * (r.v0 + r.dv), 2.0f * r.du / w,
                                      2.0f * r.dv / h};
    SetVertexConstants(placement, placementValues, 1);
}

void CBaker::DrawGrid(CDspView& view, const CPatchInstance& instance)
{
    const uint32_t w = instance.GetPatch()->GetWidth(), h = instance.GetPatch()->GetHeightCells();
    // Each cell is two triangles: 16 by 16 cells make 289 vertices and 512 triangles.
    view.DrawIndexed((w + 1) * (h + 1), 2 * w * h, 0, 0, 0, kTriangleList);
}

void CBaker::SetStates()
{
    if (CDspRenderStateCacheDX9* states = DspMaterialStates()) {
        // Alpha is written too, since the normal bake keeps its direct light scale there. Depth is
        // neither tested nor written, so later draws simply cover earlier ones.
        states->SetColorWriteMask(kWriteAll);
        states->SetCullMode(kCullNone);
        states->SetDepthMode(kDepthAlwaysNoWrite);
        states->SetBlendMode(kBlendOff, 0, 0.5f);
    }
}

// Sets fixed values instead of ones saved by SetStates, so a caller that had other states must set
// them again after a bake. Note that alpha writes end up off.
void CBaker::RestoreStates()
{
    if (CDspRenderStateCacheDX9* states = DspMaterialStates()) {
        states->SetCullMode(kCullCounterClockwise);
        states->SetDepthMode(kDepthStandard);
        states->SetBlendMode(kBlendOff, 0, 0.5f);
        states->SetColorWriteMask(kWriteColour);
    }
}

CColorBaker::CColorBaker(CBakeAtlas* atlas, CBakeOverlayShaders* overlay, CBuffer* buffer, float cellSize)
    : CBaker(atlas, overlay, buffer, cellSize),
      vs(std::make_unique<CShdVS_BakeColor>()),
      ps(std::make_unique<CShdPS_BakeColor>()),
      singleLayerPS(std::make_unique<CShdPS_BakeSingleLayerColor>())
{
}

CColorBaker::~CColorBaker() = default;

void CColorBaker::BindShaders()
{
    vs->SelectVariant(0);
    // 255 stands for the full blend. Any other value is a bit mask of the four layers: 5 becomes
    // 1, 0, 1, 0. Pixel makes the same test and has to agree, as RunJobs takes its sampler
    // registers from there.
    if (layerFilter == 255) {
        ps->Select(0, nullptr);
    } else {
        singleLayerPS->Select(0, nullptr);
        SetPixelConstant(singleLayerPS->GetEntry(CShdPS_BakeSingleLayerColor::kFilter), float(layerFilter & 1),
                         float((layerFilter >> 1) & 1), float((layerFilter >> 2) & 1), float((layerFilter >> 3) & 1));
    }
}

// The loop shared by both bakers; the virtual calls supply shaders, streams, page view, texture
// role and decal passes. Each patch is drawn into the target and copied out before the next one
// starts. On a failed copy it restores the states, closes the target and returns false, leaving
// the remaining jobs undone.
bool CBaker::RunJobs(const std::vector<SBakeJob*>& jobs, const CLayerMaskManager* layerMasks,
                     const CTextureManager* textures, CBakeTarget& target)
{
    target.SetActive(true);
    if (!target.IsActive()) {
        target.SetActive(false);
        return false;
    }
    CDspView& view = *target.GetView();
    SetStates();
    CDspTexture* maskFallback = textures ? textures->GetFallback(ETextureRole::Mask) : nullptr;
    for (const SBakeJob* job : jobs) {
        // Also after the previous job's copy, which bound the dilation's.
        BindShaders();
        // The colour and normal families share their table layouts.
        const CDspGeneratedShader& vs = Vertex();
        const CDspGeneratedShader& ps = Pixel();
        CPatchInstance& instance = *job->instance;
        CDspView* pageView = PageView(instance.region);
        const bool indexed = BindIndices(view, instance);
        BindStreams(view, instance);
        CDspTexture* layerTexture = nullptr;
        UploadJobConstants(*job, vs.GetEntry(CShdVS_BakeColor::kTransforms), vs.GetEntry(CShdVS_BakeColor::kRotations),
                           vs.GetEntry(CShdVS_BakeColor::kGrid), vs.GetEntry(CShdVS_BakeColor::kMask),
                           vs.GetEntry(CShdVS_BakeColor::kPlacement), layerMasks, maskFallback, layerTexture);
        // Patterns repeat over the patch, so they wrap; the layer mask below is one piece
        // stretched over it and is clamped.
        for (uint32_t i = 0; i < 4; ++i)
            SetSampler(ps.GetEntry(CShdPS_BakeColor::kPattern0 + i),
                       BakeRoleTexture(textures, job->patterns[i], Role()), kFilterPoint, kAddressWrap);
        // Masks start at pattern 1, so pattern i goes with register kMask1 + i - 1 and pattern 0
        // has no mask sampler.
        for (uint32_t i = 1; i < 4; ++i)
            SetSampler(ps.GetEntry(CShdPS_BakeColor::kMask1 + i - 1),
                       BakeRoleTexture(textures, job->patterns[i], ETextureRole::Mask), kFilterPoint, kAddressWrap);
        SetSampler(ps.GetEntry(CShdPS_BakeColor::kLayer), layerTexture, kFilterLinear, kAddressClamp);
        if (indexed)
            DrawGrid(view, instance);
        if (!job->decals.empty()) {
            const CPatch& patch = *instance.GetPatch();
            // Decal offsets are in world units, so they are scaled by one over the patch's world
            // size: 16 cells of size 2 give 1/32.
            DrawDecals(*job, atlas->GetRect(instance.region, false, false),
                       1.0f / (float(patch.GetWidth()) * cellSize), 1.0f / (float(patch.GetHeightCells()) * cellSize));
            // Blending must be off again, or the next patch's grid would mix with what this one
            // left in the target.
            SetBlend(kBlendOff);
        }
        if (!target.Copy(pageView, atlas->GetRect(instance.region, true, false),
                         atlas->GetRect(instance.region, true, true))) {
            // The early way out has to restore the states as well, or later drawing would run
            // without culling or depth tests.
            RestoreStates();
            target.SetActive(false);
            return false;
        }
    }
    RestoreStates();
    target.SetActive(false);
    return true;
}

bool CColorBaker::Run(const std::vector<SBakeJob*>& jobs, const CLayerMaskManager* layerMasks,
                      const CTextureManager* textures, CBakeTarget& target)
{
    return RunJobs(jobs, layerMasks, textures, target);
}

const CDspGeneratedShader& CColorBaker::Vertex() const
{
    return *vs;
}

const CDspGeneratedShader& CColorBaker::Pixel() const
{
    return layerFilter == 255 ? static_cast<const CDspGeneratedShader&>(*ps) : *singleLayerPS;
}

CDspView* CColorBaker::PageView(int32_t region) const
{
    return atlas->GetColourView(region);
}

void CColorBaker::BindStreams(CDspView& view, CPatchInstance&)
{
    // Colour needs no heights, so the shared grid is enough, whereas the normal bake binds
    // vertices of the patch itself.
    buffer->BindGrid(view);
}

// Draws the decals of pass 0 over the ground colour, in the order SortBakeDecals left them. Decals
// of other passes have no part in the colour page.
void CColorBaker::DrawDecals(const SBakeJob& job, const SBakeRect& r, float inverseWidth, float inverseDepth)
{
    overlay->SetPass(0);
    SetBlend(kBlendAlpha);
    for (const SBakeDecal& decal : job.decals)
        if (decal.pass == 0)
            overlay->Draw(decal, r, inverseWidth, inverseDepth, *buffer);
}

CNormalBaker::CNormalBaker(CBakeAtlas* atlas, CBakeOverlayShaders* overlay, CBuffer* buffer, float cellSize)
    : CBaker(atlas, overlay, buffer, cellSize),
      vs(std::make_unique<CShdVS_BakeNormal>()),
      ps(std::make_unique<CShdPS_BakeNormal>())
{
}

CNormalBaker::~CNormalBaker() = default;

void CNormalBaker::BindShaders()
{
    vs->SelectVariant(0);
    ps->Select(0, nullptr);
}

bool CNormalBaker::Run(const std::vector<SBakeJob*>& jobs, const CLayerMaskManager* layerMasks,
                       const CTextureManager* textures, float scale, CBakeTarget& target)
{
    // Stored before the run because BindStreams reads it for each patch.
    heightScale = scale;
    return RunJobs(jobs, layerMasks, textures, target);
}

const CDspGeneratedShader& CNormalBaker::Vertex() const
{
    return *vs;
}

const CDspGeneratedShader& CNormalBaker::Pixel() const
{
    return *ps;
}

CDspView* CNormalBaker::PageView(int32_t region) const
{
    return atlas->GetNormalView(region);
}

void CNormalBaker::BindStreams(CDspView& view, CPatchInstance& instance)
{
    buffer->BindBakeVertices(view, instance, cellSize, heightScale);
}

void CNormalBaker::DrawDecals(const SBakeJob& job, const SBakeRect& r, float inverseWidth, float inverseDepth)
{
    // Normal decals replace the terrain's normal by their alpha; the
    // direct-light-scale pass writes the alpha channel alone.
    // The colour pass's overlays leave the write mask alone; these put
    // back the grid's before they return.
    bool heldBack = false;
    overlay->SetPass(1);
    // With alpha masked out, the value the grid wrote there survives the normal overlays.
    SetColourWrites(kWriteColour);
    SetBlend(kBlendAlpha);
    for (const SBakeDecal& decal : job.decals) {
        if (decal.pass == 0 && decal.normal != nullptr)
            overlay->Draw(decal, r, inverseWidth, inverseDepth, *buffer);
        else
            heldBack = true;
    }
    if (heldBack) {
        overlay->SetPass(2);
        // Writing alpha alone leaves the normals just blended in the colour channels untouched.
        SetColourWrites(kWriteAlpha);
        for (const SBakeDecal& decal : job.decals)
            if (decal.pass == 1)
                overlay->Draw(decal, r, inverseWidth, inverseDepth, *buffer);
    }
    SetColourWrites(kWriteAll);
}

// ---------------------------------------------------------------------------
// The frame's bake

CTextureBake::CTextureBake(CBakeAtlas* atlas, CBuffer* buffer, float cellSize, float heightScale,
                           uint16_t texelsPerCell)
    : cellSize(cellSize),
      heightScale(heightScale),
      texelsPerCell(texelsPerCell),
      buffer(buffer),
      target(kTargetSize),
      colourBaker(new CColorBaker(atlas, &overlayShaders, buffer, cellSize)),
      normalBaker(new CNormalBaker(atlas, &overlayShaders, buffer, cellSize)),
      atlas(atlas)
{
}

// Both bakers hold a pointer to the overlayShaders member, so they are deleted here in the body,
// before the members are destroyed.
CTextureBake::~CTextureBake()
{
    delete normalBaker;
    delete colourBaker;
}

// Runs one round of baking: frees stale regions, makes sure the listed patches have regions,
// builds their jobs and runs both bakers. A false result means that none of the patches in
// bakeList holds a region any more, so their old texture coordinates must not be used.
bool CTextureBake::Bake(const CLayerMaskManager* layerMasks, const CTextureManager* textures,
                        const CPatternManager* patterns, CDecalManager* decalManager,
                        const CDynamicDecalList* dynamicDecals, const std::vector<CPatchInstance*>& bakeList,
                        const std::vector<CPatchInstance*>& staleList, uint8_t layerFilter, uint32_t variantIndex)
{
    // Stale regions are freed first so that their space can serve the allocations below.
    for (CPatchInstance* instance : staleList) {
        atlas->Free(instance->region);
        instance->region = -1;
    }
    std::vector<SBakeJob*> jobs;
    jobs.reserve(bakeList.size());
    for (CPatchInstance* instance : bakeList) {
        const CPatch& patch = *instance->GetPatch();
        // A patch that still holds a region is baked again in place, and its size is not worked
        // out anew.
        if (instance->region < 0) {
            uint32_t width = 0, height = 0;
            BakeRegionSize(texelsPerCell, patch.GetWidth(), patch.GetHeightCells(), patch.GetBakeLevel(), width,
                           height);
            instance->region = atlas->Allocate(width, height);
        }
        // No region could be had, so the patch is skipped for now. Its rebake mark is not cleared
        // and its region stays negative, so a later call can try again.
        if (instance->region < 0)
            continue;
        const SBakeRect r = atlas->GetRect(instance->region, true, false);
        auto* job = new SBakeJob();
        job->instance = instance;
        // du times 1024 is the region's width in texels, so du 0.125 means 128 texels and a texel
        // size of 1/128. This has to precede FillBakeJob, which uses it in the transforms.
        job->texelSize[0] = 1.0f / (r.du * 1024.0f);
        job->texelSize[1] = 1.0f / (r.dv * 1024.0f);
        FillBakeJob(*job, patterns, cellSize);
        CollectBakeDecals(*job, decalManager, dynamicDecals, variantIndex);
        jobs.push_back(job);
        // The start moves in by half a texel and the extent shrinks by a whole one, so both ends
        // fall on texel centres. For u0 0.25 and du 0.125 the range goes from 256.5/1024 to
        // 383.5/1024.
        instance->textureRect[0] = r.u0 + 1.0f / 2048.0f;
        instance->textureRect[1] = r.v0 + 1.0f / 2048.0f;
        instance->textureRect[2] = r.du - 1.0f / 1024.0f;
        instance->textureRect[3] = r.dv - 1.0f / 1024.0f;
        instance->rebake = 0;
    }
    // Both bakers get the jobs in order of region number, independent of the order in bakeList.
    std::stable_sort(jobs.begin(), jobs.end(),
                     [](const SBakeJob* a, const SBakeJob* b) { return a->instance->region < b->instance->region; });
    // The filter affects the colour bake alone; normals are baked from all layers.
    colourBaker->layerFilter = layerFilter;
    const bool colourOk = colourBaker->Run(jobs, layerMasks, textures, target);
    const bool normalOk = normalBaker->Run(jobs, layerMasks, textures, heightScale, target);
    if (keepJobs) {
        // The kept jobs are copies, as the originals are deleted below. Their instance, pattern
        // and texture pointers are still borrowed and are good only while those objects live.
        lastJobs.clear();
        for (const SBakeJob* job : jobs)
            lastJobs.push_back(*job);
    }
    for (SBakeJob* job : jobs)
        delete job;
    // A run that stopped halfway leaves regions half baked: all of them go
    // and are baked whole in a later frame.
    if (!colourOk || !normalOk) {
        // This covers the whole list, including patches that held a region before this call.
        // Setting the region to -1 makes the next bake allocate a new one.
        for (CPatchInstance* instance : bakeList) {
            if (instance->region >= 0)
                atlas->Free(instance->region);
            instance->region = -1;
        }
        return false;
    }
    return true;
}

}  // namespace PatchGround
