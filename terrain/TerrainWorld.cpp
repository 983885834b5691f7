/*
 * Loads one level's terrain from a stream, owns all that was read, and makes or drops the
 * per-patch instances that get drawn. Load runs the factory slots in stream order, and the first
 * failure clears the world again. The patches and instances vectors share one index: a slot in
 * instances stays null until CollectVisible finds its patch in view, and DeleteInstance or
 * DropInstances makes it null again. Change flags on a patch wait until CollectVisible next sees
 * it, while the Invalidate methods delete the instance outright.
 */
#include "terrain/TerrainWorld.h"

#include "base/BaseProgress.h"
#include "base/BaseStream.h"
#include "math/MatFrustum.h"
#include "physics/PskActor.h"
#include "physics/PskMain.h"
#include "terrain/TerrainBakeAtlas.h"
#include "terrain/TerrainDecal.h"
#include "terrain/TerrainDynamicDecal.h"
#include "terrain/TerrainLayerMask.h"
#include "terrain/TerrainPatch.h"
#include "terrain/TerrainPattern.h"
#include "terrain/TerrainRead.h"
#include "terrain/TerrainRender.h"

namespace PatchGround {

namespace {

// The fixed part of a patch record with a 1 x 1 grid, no neighbours, no
// links and no light-map entries.
constexpr uint32_t kPatchRecordMin = 3 + 12 + 4 + 1 + 6 + 24 + 1 + 4 + 4 + 4 + 4 + 1 + 8 + 8;

// Deletes the manager and answers null when its read failed.
template <class T>
T* Kept(T* manager, bool ok)
{
    if (ok)
        return manager;
    delete manager;
    return nullptr;
}

}  // namespace

// The decal list gets the world's pointer before the patch vectors and maps exist, as they are
// declared after it, so its constructor must not reach into them.
CWorld::CWorld(float cellSize, float heightScale, CPskMaterial* groundMaterial, CBakeAtlas* atlas,
               CDynamicDecalTemplates* dynamicTemplates)
    : cellSize(cellSize),
      heightScale(heightScale),
      groundMaterial(groundMaterial),
      atlas(atlas),
      dynamicDecals(new CDynamicDecalList(this, dynamicTemplates))
{
}

CWorld::~CWorld()
{
    // Clear calls into dynamicDecals, so the list has to outlive it.
    Clear();
    delete dynamicDecals;
}

CPatternManager* CWorld::CreatePatternManager(CBaseStreamIn& stream)
{
    auto* manager = new CPatternManager();
    return Kept(manager, manager->Read(stream, groundMaterial));
}

CLayerMaskManager* CWorld::CreateLayerMaskManager(CBaseStreamIn& stream, CBaseProgress& progress)
{
    auto* manager = new CLayerMaskManager();
    return Kept(manager, manager->Read(stream, progress));
}

CLightMapManager* CWorld::CreateLightMapManager(CBaseStreamIn& stream, CBaseProgress& progress)
{
    auto* manager = new CLightMapManager();
    return Kept(manager, manager->Read(stream, progress));
}

CTextureManager* CWorld::CreateTextureManager(CBaseStreamIn& stream, const std::string& colourName,
                                              const std::string& normalName, const std::string& maskName,
                                              CBaseProgress& progress)
{
    auto* manager = new CTextureManager(colourName, normalName, maskName);
    return Kept(manager, manager->Read(stream, progress));
}

CPatch* CWorld::CreatePatch(CBaseStreamIn& stream)
{
    auto* patch = new CPatch(this, stream, groundMaterial, cellSize, heightScale);
    return Kept(patch, patch->IsLoaded());
}

CDecalManager* CWorld::CreateDecalManager(CBaseStreamIn& stream, uint32_t variant)
{
    auto* manager = new CDecalManager(this);
    // The variant picks one bit: 3 gives 8, and 33 gives 2 because only the low five bits count. A
    // shift by 32 or more would be undefined.
    return Kept(manager, manager->Load(stream, 1u << (variant & 31)));
}

bool CWorld::Load(CBaseStreamIn& stream, CBaseProgress& progress, const std::string& colourName,
                  const std::string& normalName, const std::string& maskName, uint32_t variant)
{
    variantIndex = variant;
    // Clear leaves variantIndex alone, so the value just set still reaches CreateDecalManager
    // below.
    Clear();
    bool ok = true;

    progress.BeginStage(0.02f, "Pattern");
    // Patterns have to be in place before the patches, since LoadPatches sizes its material cache
    // by their count. Here and below EndStage comes before the result is looked at, so a failed
    // stage is closed too.
    patterns = CreatePatternManager(stream);
    progress.EndStage();
    ok = patterns != nullptr;

    if (ok) {
        progress.BeginStage(0.3f, "Pattern Textures");
        textures = CreateTextureManager(stream, colourName, normalName, maskName, progress);
        progress.EndStage();
        ok = textures != nullptr;
    }
    if (ok) {
        progress.BeginStage(0.1f, "Layer Mask Textures");
        layerMasks = CreateLayerMaskManager(stream, progress);
        progress.EndStage();
        ok = layerMasks != nullptr;
    }
    if (ok) {
        progress.BeginStage(0.3f, "Lightmaps");
        lightMaps = CreateLightMapManager(stream, progress);
        progress.EndStage();
        ok = lightMaps != nullptr;
    }
    if (ok) {
        progress.BeginStage(0.28f, "Patches");
        ok = LoadPatches(stream, progress);
        progress.EndStage();
    }
    if (ok) {
        progress.BeginStage(0.1f, "Decals");
        decals = CreateDecalManager(stream, variantIndex);
        progress.EndStage();
        ok = decals != nullptr;
    }
    if (!ok)
        Clear();
    return ok;
}

CPskMaterial* CWorld::PatternMaterial(int32_t index, const SPattern& pattern, CPskMain& physics)
{
    // Outside LoadPatches the cache is empty, so every index is looked up by name here.
    if (index < 0 || size_t(index) >= loadMaterials.size())
        return physics.FindMaterial(pattern.materialName);
    SLoadMaterial& cached = loadMaterials[size_t(index)];
    // The flag is separate from the pointer so that a name without a material, cached as null, is
    // not searched for again.
    if (!cached.known) {
        cached.material = physics.FindMaterial(pattern.materialName);
        cached.known = true;
    }
    return cached.material;
}

bool CWorld::LoadPatches(CBaseStreamIn& stream, CBaseProgress& progress)
{
    // Looked-up materials are kept for this load only.
    struct SForget {
        std::vector<SLoadMaterial>& materials;
        // Runs on every way out, the early returns included.
        ~SForget() { materials.clear(); }
    } forget{loadMaterials};
    loadMaterials.assign(patterns != nullptr ? patterns->GetCount() : 0, SLoadMaterial());
    CSectionReader in(stream);
    uint32_t count = 0;
    in.Count(count, kPatchRecordMin);
    if (!in.ok)
        return false;
    patches.reserve(count);
    instances.reserve(count);
    // The added 1 keeps the divisor above zero; with 3 patches each step is 0.25 and the loop ends
    // at 0.75.
    const float step = 1.0f / (float(count) + 1.0f);
    int32_t redrawCountdown = 0;
    for (uint32_t i = 0; i < count; ++i) {
        CPatch* patch = CreatePatch(stream);
        if (patch == nullptr)
            return false;
        const CPskActor* actor = patch->GetActor();
        // Patches without an actor share key 0. Under a repeated key the later patch replaces the
        // earlier one, which stays in the owning vector and is still deleted by Clear.
        patchesByOwner[actor != nullptr ? actor->ownerId : 0] = patch;
        patchesById[patch->GetId()] = patch;
        if (i == 0)
            bounds = patch->GetBox();
        else
            bounds.ExtendByBox(patch->GetBox());
        patches.push_back(patch);
        // The null slot keeps instances in step with patches.
        instances.push_back(nullptr);
        // Asks for a redraw at patches 0, 11, 22 and so on: the countdown runs from 10 to 0 and
        // drops below zero on the eleventh patch after the last redraw.
        const bool redraw = --redrawCountdown < 0;
        if (redraw)
            redrawCountdown = 10;
        progress.Advance(step, redraw);
    }
    return true;
}

void CWorld::Clear()
{
    dynamicDecals->Clear();
    delete layerMasks;
    layerMasks = nullptr;
    delete textures;
    textures = nullptr;
    delete patterns;
    patterns = nullptr;
    delete lightMaps;
    lightMaps = nullptr;
    delete decals;
    decals = nullptr;
    // Each instance was built on a patch, so instances go first.
    for (CPatchInstance* instance : instances)
        delete instance;
    instances.clear();
    for (CPatch* patch : patches)
        delete patch;
    patches.clear();
    patchesByOwner.clear();
    patchesById.clear();
    bounds = CMatBox();
}

void CWorld::DropInstances()
{
    // Slots become null instead of being erased, so indices still match patches. ResetAll then
    // empties the atlas at once, where DeleteInstance frees one region.
    for (CPatchInstance*& instance : instances) {
        delete instance;
        instance = nullptr;
    }
    if (atlas != nullptr)
        atlas->ResetAll();
}

CPatch* CWorld::FindPatchById(uint32_t id) const
{
    const auto at = patchesById.find(id);
    return at != patchesById.end() ? at->second : nullptr;
}

void CWorld::CollectVisible(const CMatFrustum& frustum, std::vector<CPatchInstance*>& visible,
                            std::vector<CPatchInstance*>& stale)
{
    for (size_t i = 0; i < patches.size(); ++i) {
        CPatch* patch = patches[i];
        CPatchInstance*& instance = instances[i];
        // A disabled patch is treated like one out of view: an instance it still has ages and can
        // go stale. Change flags stay set meanwhile, so several changes cost one refill when the
        // patch returns.
        if (patch->HasFlag(CPatch::kEnabled) && frustum.ClassifyBox(patch->GetBox()) != MatOutside) {
            if (instance != nullptr) {
                if (patch->HasFlag(CPatch::kHeightsChanged)) {
                    instance->FillHeights();
                    patch->SetFlag(CPatch::kHeightsChanged, false);
                }
                if (patch->HasFlag(CPatch::kLooksChanged)) {
                    instance->rebake = 1;
                    patch->SetFlag(CPatch::kLooksChanged, false);
                }
            } else {
                instance = new CPatchInstance(patch, this);
                patch->SetFlag(CPatch::kHeightsChanged, false);
            }
            instance->visibility = 1;
            visible.push_back(instance);
        } else if (instance != nullptr) {
            // Falls by one a call from the 1 set while in view, so a lower value means a longer
            // absence, down to the floor.
            if (instance->visibility > CPatchInstance::kLowestVisibility)
                --instance->visibility;
            if (instance->region >= 0)
                stale.push_back(instance);
        }
    }
}

void CWorld::DeleteInstance(size_t slot)
{
    // The slot must hold an instance; InvalidateBox tests for null first. The region is read from
    // the instance and the draw list holds its pointer, so both are dealt with before the delete.
    CPatchInstance*& instance = instances[slot];
    if (instance->region >= 0 && atlas != nullptr)
        atlas->Free(instance->region);
    if (render != nullptr)
        render->Forget(instance);
    delete instance;
    instance = nullptr;
}

void CWorld::InvalidateBox(const CMatBox& box)
{
    for (size_t i = 0; i < instances.size(); ++i) {
        if (instances[i] != nullptr && patches[i]->HasFlag(CPatch::kEnabled) &&
            patches[i]->GetBox().ClassifyBox(box) != MatOutside)
            DeleteInstance(i);
    }
}

void CWorld::InvalidateDecal(CBaseDecal& decal, float rampCentre)
{
    decal.rampCentre = rampCentre;
    InvalidateBox(decal.GetWorldBox());
}

void CWorld::CollectPatchesInBox(const CMatBox& box, std::vector<CPatch*>& out) const
{
    for (CPatch* patch : patches)
        if (patch->HasFlag(CPatch::kEnabled) && patch->GetBox().ClassifyBox(box) != MatOutside)
            out.push_back(patch);
}

void CWorld::SetActorOwners(uint8_t kind)
{
    for (CPatch* patch : patches) {
        if (CPskActor* actor = patch->GetActor()) {
            actor->SetOwnerKind(kind);
            // patchesByOwner is not rebuilt, so it keeps the owner ids found at loading.
            actor->ownerId = patch->GetId();
        }
    }
}

}  // namespace PatchGround
