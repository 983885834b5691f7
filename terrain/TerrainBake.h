// Texture baking: every patch that comes into view without baked texels is
// drawn once, its patterns blended by the layer mask and its decals laid
// over them, into a region of a bake atlas page: its colour into the page's
// colour texture, its normals into the normal texture. Every job draws into
// one shared 1024 x 1024 target first; the copy into the page repeats the
// region's border texels 3 texels outward so that filtering at the edge
// never reads a neighbouring region.
#pragma once

#include "base/BaseSmallObject.h"
#include "math/MatVolume.h"
#include "terrain/TerrainBakeAtlas.h"
#include "terrain/TerrainPattern.h"

#include <cstdint>
#include <memory>
#include <vector>

class CDspColorVertices;
class CDspGeneratedShader;
class CDspRendertargetTexture;
class CDspStdIndices;
class CDspTexture;
class CDspView;
class CShdPS_BakeColor;
class CShdPS_BakeEdgeDilation;
class CShdPS_BakeNormal;
class CShdPS_BakeOverlayColor;
class CShdPS_BakeOverlayDirectLightScale;
class CShdPS_BakeOverlayNormal;
class CShdPS_BakeSingleLayerColor;
class CShdVS_BakeColor;
class CShdVS_BakeEdgeDilation;
class CShdVS_BakeNormal;
class CShdVS_BakeOverlayColor;
class CShdVS_BakeOverlayNormal;

namespace PatchGround {

class CBuffer;
class CDecalManager;
class CDynamicDecal;
class CDynamicDecalList;
class CLayerMaskManager;
class CPatchInstance;
class CPatternManager;
class CTextureManager;
struct SPattern;


// One decal drawn into one job.
struct SBakeDecal {
    CDspTexture* colour = nullptr;
    CDspTexture* normal = nullptr;  // null: the decal has none
    float xOffset = 0.0f;           // decal x - patch box minimum x
    float zOffset = 0.0f;           // patch box maximum z - decal z
    float halfWidth = 0.0f;
    float halfDepth = 0.0f;
    float rotation[4] = {1.0f, 0.0f, 0.0f, 1.0f};  // of minus the decal's angle
    float opacity = 1.0f;
    // Width, negated height, u of the left edge, v of the bottom edge.
    float rect[4] = {1.0f, -1.0f, 0.0f, 1.0f};
    float sortHeight = 0.0f;  // the decal's top y
    uint32_t pass = 0;        // 0 colour and normal, 1 direct light scale
    float rampCentre = 0.0f;
    float rampWidth = 0.0f;
    uint32_t drawOrder = 0;
    uint32_t secondKey = 0;
};

struct SBakeJob : public CBaseSmallObject<> {
    CPatchInstance* instance = nullptr;
    const SPattern* patterns[4] = {};
    float texelSize[2] = {0.0f, 0.0f};
    // {scale u, scale v, offset u, offset v} per slot.
    float transforms[4][4] = {};
    // 2 x 2 rotation of each pattern's angle, row by row.
    float rotations[4][4] = {};
    std::vector<SBakeDecal, CBaseSmallObjStdAllocator<SBakeDecal>> decals;
};

// A 2 x 2 rotation of an angle, row by row, in the row-vector convention
// of the shaders: (cos, sin, -sin, cos).
void BakeRotation(float angle, float (&out)[4]);
// The texel size of the region the instance asks for: texels per cell
// times the cells, divided by (4 - level) below resolution level 3 and
// raised to at least one block.
void BakeRegionSize(uint16_t texelsPerCell, uint32_t width, uint32_t height, uint8_t level, uint32_t& outWidth,
                    uint32_t& outHeight);
// Stable: draw order, then second key, then top y, each ascending.
void SortBakeDecals(SBakeJob& job);
// Fills the job's patterns, transforms and rotations for its instance.
void FillBakeJob(SBakeJob& job, const CPatternManager* patterns, float cellSize);
// Append the decals over the job's patch, unsorted.
void AddTerrainDecals(SBakeJob& job, CDecalManager& decals, uint32_t variantIndex);
void AddDynamicDecals(SBakeJob& job, const CDynamicDecalList& decals);
// Both kinds of decal over the job's patch (either list may be null),
// sorted once.
void CollectBakeDecals(SBakeJob& job, CDecalManager* decals, const CDynamicDecalList* dynamicDecals,
                       uint32_t variantIndex);
// The decal of a dynamic decal over a patch box; false when it has no
// colour texture.
bool MakeDynamicBakeDecal(const CDynamicDecal& decal, const CMatBox& patchBox, SBakeDecal& out);
// 1 / ramp width; a width of 0 is a hard edge, 2^20.
float BakeRampInverse(float rampWidth);
// The direct-light-scale overlay's ramp constant: where the ramp starts and
// BakeRampInverse of its width.
void BakeRampConstants(const SBakeDecal& decal, float (&out)[2]);
// The overlay quad's placement in the target for a decal drawn into the
// region r of a patch of the given inverse extents: {2 hx, 2 hy, 2a - 1,
// 1 - 2b} for its half sizes and centre in texture coordinates.
void BakeDecalPlacement(const SBakeDecal& decal, const SBakeRect& r, float inverseWidth, float inverseDepth,
                        float (&out)[4]);
// The pattern's texture of the role, or the role's fallback where it has
// none or none usable; null without a texture manager.
CDspTexture* BakeRoleTexture(const CTextureManager* textures, const SPattern* pattern, ETextureRole role);

class CBakeTarget {
public:
    static constexpr uint32_t kDilationPoints = 16;
    static constexpr uint32_t kDilationIndices = 54;
    static const uint16_t kIndices[kDilationIndices];

    explicit CBakeTarget(uint32_t size);
    ~CBakeTarget();
    CBakeTarget(const CBakeTarget&) = delete;
    CBakeTarget& operator=(const CBakeTarget&) = delete;

    // Opening a closed target begins its off-screen pass (quietly nothing
    // when that fails); closing flushes the pending copies.
    void SetActive(bool on);
    // Queues the copy, flushes it and reopens the pass; the reopening's
    // result. Needs an open pass.
    bool Copy(CDspView* pageView, const SBakeRect& destination, const SBakeRect& source);
    void Flush();
    bool IsActive() const { return active != 0; }

    // The 16 points of a copy: position (x, y in clip space) and texture
    // coordinate (u, v) each.
    static void DilationPoints(const SBakeRect& destination, const SBakeRect& source, float (&out)[16][4]);

    CDspView* GetView() const { return view; }
    CDspRendertargetTexture* GetTexture() const { return texture; }

private:
    struct SCopy {
        CDspView* pageView;
        SBakeRect destination;
        SBakeRect source;
    };

    uint8_t active = 0;
    CDspRendertargetTexture* texture = nullptr;
    CDspView* view = nullptr;
    std::vector<SCopy> pending;
    CDspColorVertices* dilationVertices = nullptr;
    CDspStdIndices* dilationIndices = nullptr;
    uint32_t dilationDeclaration = 0;
    std::unique_ptr<CShdVS_BakeEdgeDilation> dilationVS;
    std::unique_ptr<CShdPS_BakeEdgeDilation> dilationPS;
};

class CBakeOverlayShaders {
public:
    CBakeOverlayShaders();
    ~CBakeOverlayShaders();
    CBakeOverlayShaders(const CBakeOverlayShaders&) = delete;
    CBakeOverlayShaders& operator=(const CBakeOverlayShaders&) = delete;

    // 0 colour, 1 normal, 2 direct light scale: binds the pass's shaders.
    void SetPass(uint32_t pass);
    // The decal's quad over the destination rectangle (u0, v0, du, dv) of
    // a patch of inverse size (1 / (w c), 1 / (h c)).
    void Draw(const SBakeDecal& decal, const SBakeRect& destination, float inverseWidth, float inverseDepth,
              CBuffer& buffer);
    uint32_t GetPass() const { return pass; }

private:
    uint32_t pass = 0;
    std::unique_ptr<CShdVS_BakeOverlayColor> colourVS;
    std::unique_ptr<CShdVS_BakeOverlayNormal> normalVS;
    std::unique_ptr<CShdPS_BakeOverlayColor> colourPS;
    std::unique_ptr<CShdPS_BakeOverlayNormal> normalPS;
    std::unique_ptr<CShdPS_BakeOverlayDirectLightScale> lightScalePS;
};

// What both bakers share: per job the grid drawn with the baker's shaders
// into the bake target, its decals laid over it and the copy into the page.
class CBaker {
public:
    CBaker(CBakeAtlas* atlas, CBakeOverlayShaders* overlay, CBuffer* buffer, float cellSize)
        : atlas(atlas), overlay(overlay), buffer(buffer), cellSize(cellSize)
    {
    }
    virtual ~CBaker() = default;
    CBaker(const CBaker&) = delete;
    CBaker& operator=(const CBaker&) = delete;

protected:
    // False when the target cannot open its pass or a copy cannot reopen it.
    bool RunJobs(const std::vector<SBakeJob*>& jobs, const CLayerMaskManager* layerMasks,
                 const CTextureManager* textures, CBakeTarget& target);
    virtual void BindShaders() = 0;
    virtual const CDspGeneratedShader& Vertex() const = 0;
    virtual const CDspGeneratedShader& Pixel() const = 0;
    virtual CDspView* PageView(int32_t region) const = 0;
    virtual void BindStreams(CDspView& view, CPatchInstance& instance) = 0;
    virtual ETextureRole Role() const = 0;
    virtual void DrawDecals(const SBakeJob& job, const SBakeRect& region, float inverseWidth, float inverseDepth) = 0;

    // Binds the mesh grid of the patch's size; false when it has none.
    bool BindIndices(CDspView& view, const CPatchInstance& instance);
    void UploadJobConstants(const SBakeJob& job, int32_t transforms, int32_t rotations, int32_t grid, int32_t mask,
                            int32_t placement, const CLayerMaskManager* layerMasks, CDspTexture* maskFallback,
                            CDspTexture*& layerTexture);
    void DrawGrid(CDspView& view, const CPatchInstance& instance);
    static void SetStates();
    static void RestoreStates();

    CBakeAtlas* atlas;
    CBakeOverlayShaders* overlay;
    CBuffer* buffer;
    float cellSize;
};

class CColorBaker : public CBaker {
public:
    CColorBaker(CBakeAtlas* atlas, CBakeOverlayShaders* overlay, CBuffer* buffer, float cellSize);
    ~CColorBaker() override;

    bool Run(const std::vector<SBakeJob*>& jobs, const CLayerMaskManager* layerMasks, const CTextureManager* textures,
             CBakeTarget& target);
    // 255: every layer; otherwise bit i shows layer i alone.
    uint8_t layerFilter = 255;

private:
    void BindShaders() override;
    const CDspGeneratedShader& Vertex() const override;
    const CDspGeneratedShader& Pixel() const override;
    CDspView* PageView(int32_t region) const override;
    void BindStreams(CDspView& view, CPatchInstance& instance) override;
    ETextureRole Role() const override { return ETextureRole::Colour; }
    void DrawDecals(const SBakeJob& job, const SBakeRect& region, float inverseWidth, float inverseDepth) override;

    std::unique_ptr<CShdVS_BakeColor> vs;
    std::unique_ptr<CShdPS_BakeColor> ps;
    std::unique_ptr<CShdPS_BakeSingleLayerColor> singleLayerPS;
};

class CNormalBaker : public CBaker {
public:
    CNormalBaker(CBakeAtlas* atlas, CBakeOverlayShaders* overlay, CBuffer* buffer, float cellSize);
    ~CNormalBaker() override;

    bool Run(const std::vector<SBakeJob*>& jobs, const CLayerMaskManager* layerMasks, const CTextureManager* textures,
             float heightScale, CBakeTarget& target);

private:
    void BindShaders() override;
    const CDspGeneratedShader& Vertex() const override;
    const CDspGeneratedShader& Pixel() const override;
    CDspView* PageView(int32_t region) const override;
    void BindStreams(CDspView& view, CPatchInstance& instance) override;
    ETextureRole Role() const override { return ETextureRole::Normal; }
    void DrawDecals(const SBakeJob& job, const SBakeRect& region, float inverseWidth, float inverseDepth) override;

    std::unique_ptr<CShdVS_BakeNormal> vs;
    std::unique_ptr<CShdPS_BakeNormal> ps;
    float heightScale = 0.0f;
};

class CTextureBake {
public:
    static constexpr uint32_t kTargetSize = 1024;

    CTextureBake(CBakeAtlas* atlas, CBuffer* buffer, float cellSize, float heightScale, uint16_t texelsPerCell);
    virtual ~CTextureBake();
    CTextureBake(const CTextureBake&) = delete;
    CTextureBake& operator=(const CTextureBake&) = delete;

    void SetTexelsPerCell(uint16_t value) { texelsPerCell = value; }
    uint16_t GetTexelsPerCell() const { return texelsPerCell; }
    // The frame's bake; false when a baker failed (every region of the
    // bake list is then freed, to be baked again later).
    bool Bake(const CLayerMaskManager* layerMasks, const CTextureManager* textures, const CPatternManager* patterns,
              CDecalManager* decalManager, const CDynamicDecalList* dynamicDecals,
              const std::vector<CPatchInstance*>& bakeList, const std::vector<CPatchInstance*>& staleList,
              uint8_t layerFilter, uint32_t variantIndex);

    CBakeTarget& GetTarget() { return target; }
    // With keepJobs, copies of the last bake's jobs as they were run.
    const std::vector<SBakeJob>& GetLastJobs() const { return lastJobs; }
    bool keepJobs = false;

private:
    float cellSize;
    float heightScale;
    uint16_t texelsPerCell;
    CBuffer* buffer;
    CBakeOverlayShaders overlayShaders;
    CBakeTarget target;
    CColorBaker* colourBaker;
    CNormalBaker* normalBaker;
    CBakeAtlas* atlas;
    std::vector<SBakeJob> lastJobs;
};

}  // namespace PatchGround
