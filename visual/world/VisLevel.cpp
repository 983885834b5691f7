/*
 * Owns the section objects of one level and passes loading, the frame update and the collection of
 * render items on to them. Load replaces them in stream order; until then all but the static
 * entities are null, which is why the other methods test before use. The terrain is borrowed, so
 * the level unloads it but never deletes it. Groups depend on the other sections: they are loaded
 * and updated last and released first.
 */
#include "visual/world/VisLevel.h"

#include "base/BaseProgress.h"
#include "base/BaseStream.h"
#include "math/MatFrustum.h"
#include "sound/SndAmbientScene.h"
#include "terrain/TerrainMain.h"
#include "terrain/TerrainWorld.h"
#include "visual/LightMaps.h"
#include "visual/LightScene.h"
#include "visual/VisGroups.h"
#include "visual/VisHeightfield.h"
#include "visual/VisStaticEntityScene.h"
#include "visual/VisViewContext.h"
#include "visual/VolumeFX.h"
#include "visual/WaterScene.h"

namespace Visual {

namespace {

// Only the sets the light scene keeps can be asked for.
bool HasLightSet(int32_t variant)
{
    // Load and Update both ask this before they index the light maps. A variant of -1 is refused,
    // and the level then runs without requesting or collecting any.
    return variant >= 0 && uint32_t(variant) < CLightScene::kSets;
}

}  // namespace

// The weights are shares of the enclosing "Visual Level" stage and add up
// to 1.16; the loading screen has always shown them so.
const CLevel::SStage CLevel::kStages[kStageCount] = {
    {"Heightfield", 0.1f}, {"Light Scene", 0.3f}, {"Water Scene", 0.1f}, {"Ambient sounds", 0.1f},
    {"Terrain", 0.5f},     {"VolumeFX", 0.05f},   {"Groups", 0.01f},
};

CLevel::CLevel(CWaterTemplates& waterTemplates, CDspMeshGrids& meshGrids, PatchGround::CMain& terrain,
               VolumeFX::CMaterialFactory& fogMaterials)
    : waterTemplates(waterTemplates),
      terrain(terrain),
      staticEntities(std::make_unique<CStaticEntityScene>()),
      fogMaterials(fogMaterials),
      meshGrids(meshGrids)
{
}

CLevel::~CLevel()
{
    // Groups hold pointers to terrain patches, so they go before the terrain is unloaded.
    groups.reset();
    terrain.Unload();
    staticEntities.reset();
    waterScene.reset();
    lightScene.reset();
    ambientScene.reset();
    fogScene.reset();
    heightfield.reset();
}

void CLevel::Load(CBaseStreamIn& stream, const CMatVector3& focusPoint, float focusRadius, int32_t variantIndex,
                  CBaseProgress& progress)
{
    variant = variantIndex;
    // The old groups point into sections about to be replaced, so they must not outlive them.
    groups.reset();
    lightScene.reset();

    const SStage* stage = kStages;
    // Each call uses up one entry of kStages, so the calls below must match the table in number
    // and order. One call too many would read past its end.
    auto section = [&](auto&& read) {
        progress.BeginStage(stage->weight, stage->label);
        read();
        progress.EndStage();
        ++stage;
    };

    section([&] {
        // Releasing the old object first keeps two from existing at once, since make_unique would
        // otherwise finish before the assignment frees the old one. The water, sound and fog
        // sections do the same.
        heightfield.reset();
        heightfield = std::make_unique<CHeightfield>(stream);
    });
    section([&] {
        lightScene = std::make_unique<CLightScene>(stream, variant);
        // Requested right after the light scene is read, while the later sections are still to
        // come.
        if (HasLightSet(variant))
            lightScene->LightMaps(uint32_t(variant)).RequestVisible(focusPoint, focusRadius);
    });
    section([&] {
        waterScene.reset();
        waterScene = std::make_unique<CWaterScene>(waterTemplates, meshGrids, stream, uint32_t(variant));
    });
    section([&] {
        ambientScene.reset();
        ambientScene = std::make_unique<CSndAmbientScene>(stream, variant);
    });
    // The terrain also gets the progress object, so it can report steps of its own within this
    // stage.
    section([&] { terrain.Load(stream, progress, uint32_t(variant)); });
    section([&] {
        fogScene.reset();
        fogScene = std::make_unique<VolumeFX::CScene>(fogMaterials);
        fogScene->Load(stream, uint32_t(variant));
    });
    section([&] { groups = std::make_unique<CGroups>(stream); });
}

void CLevel::Update(float gameDt, float realDt, const std::vector<const CMatFrustum*>& frustums,
                    uint32_t updateStamp, const CMatVector3& viewPoint, float viewRange,
                    CScnRenderEnvironment& renderEnvironment, bool allowRebuild)
{
    staticEntities->Update(gameDt, updateStamp, frustums, allowRebuild);
    if (ambientScene)
        ambientScene->Update(realDt);
    if (waterScene) {
        // The water keeps its views by position: a missing one ends them.
        waterViews.clear();
        // The views main, null, reflection give a list with only the main one. A null first view
        // gives an empty list, on which the water clears its visible set and keeps its heights.
        for (const CMatFrustum* frustum : frustums) {
            if (!frustum)
                break;
            waterViews.push_back(*frustum);
        }
        waterScene->Update(gameDt, waterViews, updateStamp);
    }
    if (lightScene && HasLightSet(variant))
        lightScene->LightMaps(uint32_t(variant)).CollectResults(viewPoint, viewRange, renderEnvironment);
    // Runs last so that the groups work on sections already updated this frame. The water and
    // light pointers may be null here.
    if (groups)
        groups->Update(*staticEntities, waterScene.get(), terrain.GetWorld(), lightScene.get());
}

void CLevel::UpdateTerrain(const CMatFrustum& frustum)
{
    terrain.Update(frustum, kTerrainLayers);
}

// The view decides both the content and the slot: a reflection leaves out water and fog and takes
// static entities from slot 1, other views from slot 0.
void CLevel::CollectRenderItems(CScnList& list, SViewContext& view)
{
    if (lightScene)
        lightScene->AddLights(list);
    if (!view.IsReflection()) {
        if (waterScene)
            waterScene->AddRenderItems(list, view);
        if (fogScene)
            fogScene->AddRenderItems(0, list);
    }
    staticEntities->SubmitRenderItems(view.IsReflection() ? 1 : 0, list, view);
}

CMatBox CLevel::GetBounds() const
{
    const PatchGround::CWorld* world = terrain.GetWorld();
    if (!world)
        return CMatBox(CMatVector3(0.0f, 0.0f, 0.0f), CMatVector3(0.0f, 0.0f, 0.0f));
    return world->GetBounds();
}

}  // namespace Visual
