/*
 * Creates the terrain services that outlast a level and drives them for one world at a time.
 * Update collects the visible instances, bakes those that need it and hands the visible list to
 * the render, which Render then draws with the world's light maps. The render holds plain instance
 * pointers between the two calls, so Load, Unload and DropInstances clear its list before those
 * instances go away.
 */
#include "terrain/TerrainMain.h"

#include "display/DspTexture.h"
#include "physics/PskMain.h"
#include "physics/PskMaterial.h"
#include "scene/DspMeshGrid.h"
#include "terrain/TerrainBake.h"
#include "terrain/TerrainBakeAtlas.h"
#include "terrain/TerrainBuffer.h"
#include "terrain/TerrainDynamicDecal.h"
#include "terrain/TerrainPatch.h"
#include "terrain/TerrainRender.h"
#include "terrain/TerrainWorld.h"

#include <algorithm>
#include <memory>

namespace PatchGround {

// Members initialise in the header's declaration order, which puts buffer and atlas ahead of the
// baker and the render that take them; reordering those fields would pass on uninitialised
// pointers. A negative page count becomes 0, and the density keeps its low 16 bits, so 65537
// becomes 1.
CMain::CMain(CDspMeshGrids* meshGrids, const std::string& colourName, const std::string& normalName,
             const std::string& maskName, uint8_t materialId, float cellSize, float heightScale,
             const STextureBudget& budget)
    : meshGrids(meshGrids),
      dynamicTemplates(new CDynamicDecalTemplates()),
      cellSize(cellSize),
      heightScale(heightScale),
      colourName(colourName),
      normalName(normalName),
      maskName(maskName),
      buffer(new CBuffer(meshGrids)),
      atlas(new CBakeAtlas(uint32_t(std::max(budget.bufferCount, 0)))),
      textureBake(new CTextureBake(atlas, buffer, cellSize, heightScale, uint16_t(budget.texelsPerCell & 0xFFFF))),
      render(new CRender(buffer, atlas, cellSize, heightScale)),
      layerFilter(kAllLayers)
{
    // Without a physics instance groundMaterial stays null, and CreateWorld passes that null on.
    if (CPskMain* physics = CPskMain::GetInstance()) {
        groundMaterial = physics->CreateMaterial("ground");
        if (groundMaterial != nullptr) {
            groundMaterial->SetStaticFriction(kFriction, -1.0f);
            groundMaterial->SetDynamicFriction(kFriction, -1.0f);
            groundMaterial->SetRestitution(0.0f);
            groundMaterial->id = materialId;
        }
    }
}

CMain::~CMain()
{
    if (groundMaterial != nullptr)
        groundMaterial->Release();
    // The world goes before the render, atlas and templates, whose pointers it was given.
    delete world;
    delete render;
    delete buffer;
    delete textureBake;
    delete atlas;
    delete dynamicTemplates;
}

CWorld* CMain::CreateWorld()
{
    // The caller owns the result; Load attaches the render to it afterwards.
    return new CWorld(cellSize, heightScale, groundMaterial, atlas, dynamicTemplates);
}

bool CMain::Load(CBaseStreamIn& stream, CBaseProgress& progress, uint32_t variantIndex)
{
    render->ClearVisible();
    delete world;
    world = CreateWorld();
    world->SetRender(render);
    const bool ok = world->Load(stream, progress, colourName, normalName, maskName, variantIndex);
    // Done after a failed read too, since the old world is gone either way.
    atlas->ResetAll();
    return ok;
}

void CMain::Unload()
{
    render->ClearVisible();
    delete world;
    world = nullptr;
    atlas->ResetAll();
}

void CMain::Render(CDspView& view, const CDspContext& context, CScnList& sceneList)
{
    if (world != nullptr)
        render->Render(view, context, world->GetLightMapManager(), sceneList);
}

void CMain::Update(const CMatFrustum& frustum, uint8_t newFilter)
{
    // The filter is an input of the bake, so a change discards the instances baked with the old
    // one. It is stored even when no world is loaded.
    if (newFilter != layerFilter) {
        layerFilter = newFilter;
        DropInstances();
    }
    if (world == nullptr)
        return;
    // Comes before the visibility pass and the bake, so both work from the refreshed decals.
    if (CDynamicDecalList* decals = world->GetDynamicDecals())
        decals->RefreshChanged();
    visible.clear();
    stale.clear();
    world->CollectVisible(frustum, visible, stale);
    bakeList.clear();
    for (CPatchInstance* instance : visible) {
        // An instance with region 4 and rebake 0 keeps its bake; region -1 or a nonzero rebake
        // puts it on the list.
        if (instance->region >= 0 && instance->rebake == 0)
            continue;
        bakeList.push_back(instance);
        if (meshGrids != nullptr)
            meshGrids->EnsureGrid(instance->GetPatch()->GetWidth(), instance->GetPatch()->GetHeightCells());
    }
    textureBake->Bake(world->GetLayerMaskManager(), world->GetTextureManager(), world->GetPatternManager(),
                      world->GetDecalManager(), world->GetDynamicDecals(), bakeList, stale, layerFilter,
                      world->GetVariantIndex());
    // Only this frame's instances: an update without a render in between
    // must not leave the previous frame's, which may be gone by now.
    render->ClearVisible();
    render->SetVisible(visible);
}

bool CMain::LoadDynamicDecalTemplates(CBaseStreamIn& stream, CBaseProgress&)
{
    return dynamicTemplates->Read(stream);
}

void CMain::ResetTextures()
{
    DropInstances();
}

void CMain::DropInstances()
{
    render->ClearVisible();
    if (world != nullptr)
        world->DropInstances();
}

bool CMain::SetTextureBudget(const STextureBudget& budget)
{
    CDspTextures* textures = DspTextures();
    // The previous setting is saved here and put back once the probes are freed.
    const bool quiet = textures != nullptr && textures->quietOutOfVideoMemory;
    if (textures != nullptr)
        textures->quietOutOfVideoMemory = true;
    const uint32_t pages = uint32_t(std::max(budget.bufferCount, 0));
    atlas->Resize(pages);
    bool ok = atlas->GetPageCount() == pages;
    if (ok) {
        // The array keeps the probes alive together, so they must fit at the same time; leaving
        // the block frees them.
        std::unique_ptr<CDspRendertargetTexture> probes[kProbeTargets];
        for (auto& probe : probes) {
            probe = std::make_unique<CDspRendertargetTexture>(kProbeSize, kProbeSize, 0, false, false);
            ok = ok && probe->IsUsable();
        }
    }
    if (textures != nullptr)
        textures->quietOutOfVideoMemory = quiet;
    textureBake->SetTexelsPerCell(uint16_t(budget.texelsPerCell & 0xFFFF));
    // Existing instances were baked at the previous density and atlas size, so they are dropped
    // even when the budget did not fit.
    DropInstances();
    return ok;
}

}  // namespace PatchGround
