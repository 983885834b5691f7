/*
 * Draws the visible terrain patches, each as one indexed grid with its own height stream, baked
 * textures, light maps and nearby spot lights. SetVisible queues instances, and Render sets the
 * shared state, collects the lights of the whole queue into one flat array, draws the instances in
 * order and empties the queue. The queue holds plain pointers, so an instance has to live until
 * Render returns. Lights are chosen per patch by distance and then thinned out by whether the
 * patch's slopes can face them.
 */
#include "terrain/TerrainRender.h"

#include "ShdFamilies.h"
#include "display/DspContext.h"
#include "display/DspIndices.h"
#include "display/DspTexture.h"
#include "display/DspView.h"
#include "display/dx9/DspStateCacheDX9.h"
#include "materials/DspMaterialDraw.h"
#include "math/MatMatrix.h"
#include "scene/DspMeshGrid.h"
#include "scene/ScnList.h"
#include "scene/ScnRenderEnvironment.h"
#include "terrain/TerrainBakeAtlas.h"
#include "terrain/TerrainBuffer.h"
#include "terrain/TerrainLayerMask.h"
#include "terrain/TerrainPatch.h"
#include "terrain/TerrainPattern.h"
#include "terrain/TerrainWorld.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace PatchGround {

namespace {

constexpr uint32_t kTriangleList = 0;
constexpr uint32_t kFilterTrilinear = 0;
constexpr uint32_t kAddressClamp = 1;
constexpr uint32_t kCullCounterClockwise = 2;
constexpr uint32_t kDepthStandard = 3;
constexpr uint32_t kBlendOff = 0;
constexpr uint32_t kWriteColour = 14;
constexpr uint32_t kLightMapped = 0x40;

void SetSampler(int32_t sampler, CDspTexture* texture)
{
    DspSetMaterialSampler(sampler, kFilterTrilinear, kAddressClamp);
    DspBindOrClearMaterialTexture(sampler, texture);
}

// Scale u / w, scale v / h, offset u, offset v.
void MapTransform(const SMaskRect& rect, float w, float h, float out[4])
{
    // Dividing by the cell counts lets grid vertex numbers serve as map coordinates: with w 16,
    // scaleU 0.5 and offsetU 0.25, column 8 gives 8 * 0.03125 + 0.25 = 0.5.
    out[0] = rect.scaleU / w;
    out[1] = rect.scaleV / h;
    out[2] = rect.offsetU;
    out[3] = rect.offsetV;
}

}  // namespace

CRender::CRender(CBuffer* buffer, CBakeAtlas* atlas, float cellSize, float heightScale)
    : atlas(atlas),
      buffer(buffer),
      cellSize(cellSize),
      heightScale(heightScale),
      ps(std::make_unique<CShdPS_PGRFinal>()),
      vs(std::make_unique<CShdVS_PGRFinal>())
{
    drawList.reserve(50);
}

CRender::~CRender() = default;

void CRender::SetVisible(const std::vector<CPatchInstance*>& instances)
{
    // Appends, so several calls before one Render add up, and an instance passed twice is drawn
    // twice.
    drawList.insert(drawList.end(), instances.begin(), instances.end());
}

bool CRender::Reaches(const CPatch& patch, const CMatVector3& position)
{
    const CMatBox& box = patch.GetBox();
    // A light level with the patch's lowest point or above it is kept without a closer look; the
    // angle test below is for lights under the whole box.
    if (position.y >= box.minimum.y)
        return true;
    const float slope = patch.GetSteepestSlope();
    if (slope <= kFlatSlope)
        return false;
    // Under a sloped patch: only within the elevation its steepest slope
    // can face.
    const CMatVector3 clamped(std::clamp(position.x, box.minimum.x, box.maximum.x),
                              std::clamp(position.y, box.minimum.y, box.maximum.y),
                              std::clamp(position.z, box.minimum.z, box.maximum.z));
    // The vector runs from the light up to the nearest point of the box, so d.y / length is the
    // sine of the elevation. A light 3 below and 4 to the side has length 5 and elevation
    // asin(0.6), about 0.64 radians: a steepest slope of 0.7 keeps it, one of 0.5 drops it.
    const CMatVector3 d(clamped.x - position.x, clamped.y - position.y, clamped.z - position.z);
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // The length test prevents a division by zero. The min stops rounding from lifting the sine
    // above 1, where asin gives NaN and the light would be dropped.
    return length > 0.0f && std::asin(std::min(d.y / length, 1.0f)) <= slope;
}

void CRender::CollectLights(std::vector<SDspSpotLight>& out, const CPatch& patch, CScnList& sceneList)
{
    // The list's own choice for the box would be emptied again at once (only
    // the counts say which lights hold), so it is not asked for; the
    // nearest lights are.
    const size_t first = out.size();
    // New lights go behind those already in the array, and only that tail is filtered, so the
    // lights of earlier patches stay untouched. The filter keeps the order of the lights that
    // remain.
    sceneList.GetNearestLights(out, patch.GetBox(), kNearestLights);
    out.erase(std::remove_if(out.begin() + std::ptrdiff_t(first), out.end(),
                             [&](const SDspSpotLight& light) { return !Reaches(patch, light.position); }),
              out.end());
}

void CRender::ChooseLights(CDspContext& context, const CPatch& patch, CScnList& sceneList)
{
    // Replaces the context's lights with those of one patch. The member array is only scratch
    // space here and is left empty; Render uses the same array, so this must not run between its
    // collecting and its drawing.
    context.ClearLights();
    chosenLights.clear();
    CollectLights(chosenLights, patch, sceneList);
    for (const SDspSpotLight& light : chosenLights)
        context.AddLight(light);
    chosenLights.clear();
}

void CRender::Render(CDspView& view, const CDspContext& context, const CLightMapManager* lightMaps,
                     CScnList& sceneList)
{
    if (CDspRenderStateCacheDX9* states = DspMaterialStates()) {
        states->SetColorWriteMask(kWriteColour);
        states->SetDepthMode(kDepthStandard);
        states->SetCullMode(kCullCounterClockwise);
        states->SetBlendMode(kBlendOff, 0, 0.5f);
    }
    const bool lightMapped = lightMaps != nullptr && lightMaps->HasLightMaps();
    // Drawing changes the lights for each patch, so it works on a copy and the caller's context
    // stays as it was.
    CDspContext copy(context);
    ps->Select(lightMapped ? kLightMapped : 0, &copy);
    DspSetPixelConstant(ps->GetEntry(CShdPS_PGRFinal::kSpecular), 0.0f, 0.0f, 0.0f, 0.0f);
    DspSetMaterialSampler(ps->GetEntry(CShdPS_PGRFinal::kColour), kFilterTrilinear, kAddressClamp);
    DspSetMaterialSampler(ps->GetEntry(CShdPS_PGRFinal::kNormal), kFilterTrilinear, kAddressClamp);
    if (lightMapped) {
        DspSetMaterialSampler(ps->GetEntry(CShdPS_PGRFinal::kLightmapa), kFilterTrilinear, kAddressClamp);
        DspSetMaterialSampler(ps->GetEntry(CShdPS_PGRFinal::kLightmapb), kFilterTrilinear, kAddressClamp);
    }
    // Every instance's lights first, then the draws: each loop's code stays
    // in the cache for the whole list.
    chosenLights.clear();
    // Start offsets into the flat array, one more than there are instances: patches with 2, 0 and
    // 3 lights give 0, 2, 2, 5, and patch i owns the lights from entry i up to entry i + 1.
    chosenStart.clear();
    for (const CPatchInstance* instance : drawList) {
        chosenStart.push_back(uint32_t(chosenLights.size()));
        CollectLights(chosenLights, *instance->GetPatch(), sceneList);
    }
    chosenStart.push_back(uint32_t(chosenLights.size()));
    buffer->BindDraw(view);
    // Taken only after the collecting is done, since growing the array may move it.
    const SDspSpotLight* lights = chosenLights.data();
    for (size_t i = 0; i < drawList.size(); ++i) {
        // Neighbours often choose the same lights: the context keeps them.
        const uint32_t count = chosenStart[i + 1] - chosenStart[i];
        const bool held = i > 0 && chosenStart[i] - chosenStart[i - 1] == count &&
                          (count == 0 || std::memcmp(lights + chosenStart[i - 1], lights + chosenStart[i],
                                                     count * sizeof(SDspSpotLight)) == 0);
        DrawInstance(view, copy, *drawList[i], lightMaps, lightMapped, lights + chosenStart[i],
                     lights + chosenStart[i + 1], held, sceneList);
    }
    // Without this the next frame would draw these instances again, through pointers that may have
    // ended by then.
    drawList.clear();
}

void CRender::DrawInstance(CDspView& view, CDspContext& context, const CPatchInstance& instance,
                           const CLightMapManager* lightMaps, bool lightMapped, const SDspSpotLight* lights,
                           const SDspSpotLight* lightsEnd, bool lightsHeld, CScnList& sceneList)
{
    const CPatch& patch = *instance.GetPatch();
    const uint8_t columns = patch.GetWidth(), rows = patch.GetHeightCells();
    CDspMeshGrids* grids = buffer->GetMeshGrids();
    // The index buffer depends only on the grid's size, so patches of equal size share one.
    // Without it, or without height vertices, the patch is skipped.
    CDspStdIndices* indices = grids ? grids->FindGrid(columns, rows) : nullptr;
    if (indices == nullptr || instance.GetHeightVertices() == nullptr)
        return;
    const float w = float(columns), h = float(rows);
    const CMatVector3& origin = patch.GetOrigin();
    // The origin is moved to the far z edge because the grid constant below carries -cellSize:
    // with origin.z 100, 16 rows and cell size 2 it lies at 132, and 16 steps of -2 lead back to
    // 100. The y offset is 0 because the height vertices already include the patch's height base.
    view.SetWorldMatrix(CMatMatrix43(CMatMatrix33(), CMatVector3(origin.x, 0.0f, origin.z + h * cellSize)));

    if (!lightsHeld) {
        context.ClearLights();
        for (const SDspSpotLight* light = lights; light != lightsEnd; ++light)
            context.AddLight(*light);
    }
    sceneList.AssignFogVolume(context, patch.GetBox());
    // Both shaders are selected with the context, so its lights and fog volume have to be settled
    // first.
    vs->Select(context, 0);

    // A patch with entry -1 has no light map and takes the plain shader variant even when the
    // level has light maps.
    const bool lit = lightMapped && patch.GetLightMapEntry() != -1;
    ps->Select(lit ? kLightMapped : 0, &context);
    DspSetPixelConstant(ps->GetEntry(CShdPS_PGRFinal::kSpecular), kSpecular, kSpecular, kSpecular, kSpecular);
    view.SetIndices(indices->BufferId());

    // An instance without texels of its own shows the texture manager's
    // fallbacks once over the patch: page 0 would show another patch's.
    const bool baked = instance.region >= 0;
    CDspTexture* colour = nullptr;
    CDspTexture* normal = nullptr;
    float atlasTransform[4];
    if (baked) {
        const float* r = instance.textureRect;
        // The v axis is turned round: with v0 0.25, dv 0.5 and 16 rows, row 0 gives 0.75 and row
        // 16 gives 0.25.
        atlasTransform[0] = r[2] / w;
        atlasTransform[1] = -r[3] / h;
        atlasTransform[2] = r[0];
        atlasTransform[3] = r[1] + r[3];
        colour = atlas->GetColourTexture(instance.region);
        normal = atlas->GetNormalTexture(instance.region);
    } else {
        atlasTransform[0] = 1.0f / w;
        atlasTransform[1] = -1.0f / h;
        atlasTransform[2] = 0.0f;
        atlasTransform[3] = 1.0f;
        // Without a texture manager both textures stay null when they reach SetSampler.
        if (const CTextureManager* textures = instance.GetWorld()->GetTextureManager()) {
            colour = textures->GetFallback(ETextureRole::Colour);
            normal = textures->GetFallback(ETextureRole::Normal);
        }
    }
    DspSetVertexConstants(vs->GetEntry(CShdVS_PGRFinal::kAtlas), atlasTransform, 1);
    // An unlit patch gets a plain mapping from 0 to 1 across its cells, as the constants are
    // uploaded either way.
    float maps[2][4] = {{1.0f / w, 1.0f / h, 0.0f, 0.0f}, {1.0f / w, 1.0f / h, 0.0f, 0.0f}};
    if (lit) {
        // The manager is not null here, because lit implies lightMapped, which Render derived from
        // it.
        const STerrainLightMapEntry entry = lightMaps->GetEntry(0, uint32_t(patch.GetLightMapEntry()));
        MapTransform(entry.rectA, w, h, maps[0]);
        MapTransform(entry.rectB, w, h, maps[1]);
        if (const CScnRenderEnvironment* environment = context.environment) {
            SetSampler(ps->GetEntry(CShdPS_PGRFinal::kLightmapa), environment->GetTexture(uint32_t(entry.idA)));
            SetSampler(ps->GetEntry(CShdPS_PGRFinal::kLightmapb), environment->GetTexture(uint32_t(entry.idB)));
        }
    }
    DspSetVertexConstants(vs->GetEntry(CShdVS_PGRFinal::kLightmaps), &maps[0][0], 2);
    // The last value is the number of vertices in a row, one more than the cells, which is also
    // how the height rows are laid out.
    const float grid[4] = {cellSize, heightScale, -cellSize, w + 1.0f};
    DspSetVertexConstants(vs->GetEntry(CShdVS_PGRFinal::kGrid), grid, 1);
    view.SetStream(1, instance.GetHeightVertices()->BufferId(), 0, 4);
    SetSampler(ps->GetEntry(CShdPS_PGRFinal::kColour), colour);
    SetSampler(ps->GetEntry(CShdPS_PGRFinal::kNormal), normal);
    // Each cell is two triangles: 16 by 16 cells make 289 vertices and 512 triangles.
    view.DrawIndexed((columns + 1u) * (rows + 1u), 2u * columns * rows, 0, 0, 0, kTriangleList);
}

}  // namespace PatchGround
