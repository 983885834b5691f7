/*
 * Keeps the dynamic decals of a level and drives timed changes of its own terrain decals. A new
 * decal starts in the active list; Update moves it to the leaving list when it begins to fade out
 * and releases it once its own update reports the end. The manager's reference travels with the
 * decal between the lists, so it is given up once.
 */
#include "game/GroundManager.h"

#include "terrain/TerrainDecal.h"
#include "terrain/TerrainWorld.h"

#include <algorithm>

namespace Game::Ground {

IManager::IManager(PatchGround::CWorld* world, const DynamicDecal::CDefinitions* definitions)
    : world(world), definitions(definitions)
{
    const PatchGround::CDecalManager* decals = world != nullptr ? world->GetDecalManager() : nullptr;
    // If two decals share an id, the later one in the list wins.
    if (decals != nullptr)
        for (PatchGround::CDecal* decal : decals->GetDecals())
            levelDecals[decal->id] = decal;
}

IManager::~IManager()
{
    for (DynamicDecal::CDecal* decal : active)
        decal->Release();
    for (DynamicDecal::CDecal* decal : leaving)
        decal->Release();
}

DynamicDecal::CDecalRef IManager::AddDecal(const DynamicDecal::CTemplate* decalTemplate,
                                           const DynamicDecal::SDecalRequest& request)
{
    // A name the definitions do not know looks up as none: nothing to lay.
    if (decalTemplate == nullptr)
        return DynamicDecal::CDecalRef();
    ++counter;
    auto* decal = new DynamicDecal::CDecal(decalTemplate, world, request, counter);
    decal->AddOwnerReference();
    active.push_back(decal);
    return DynamicDecal::CDecalRef(decal);
}

void IManager::BlendLevelDecal(uint32_t id, float target, float duration, int32_t flag)
{
    const auto found = levelDecals.find(id);
    if (found == levelDecals.end())
        return;
    PatchGround::CDecal* decal = found->second;
    const auto earlier =
        std::find_if(blends.begin(), blends.end(), [decal](const SDecalBlend& blend) { return blend.decal == decal; });
    if (earlier != blends.end())
        blends.erase(earlier);
    SDecalBlend blend;
    blend.decal = decal;
    blend.target = target;
    blend.duration = duration;
    blend.flag = flag;
    blend.start = std::clamp(decal->rampCentre, 0.0f, 1.0f);
    blends.push_back(blend);
}

void IManager::Update(float dt)
{
    for (auto blend = blends.begin(); blend != blends.end();) {
        // Testing before the step removes a blend of zero duration before it could divide by it;
        // such a blend changes nothing. From 0 to 1 over 1 second with steps of 0.4, the values
        // are 0.4, 0.8 and 1.2, and the fourth update removes it.
        if (blend->duration <= blend->elapsed) {
            blend = blends.erase(blend);
            continue;
        }
        blend->elapsed += dt;
        // Not clamped: the last step may pass the target; the record goes
        // at the next update.
        const float value = blend->start + (blend->target - blend->start) * (blend->elapsed / blend->duration);
        if (world != nullptr)
            world->InvalidateDecal(*blend->decal, value);
        else
            blend->decal->rampCentre = value;
        ++blend;
    }

    for (size_t i = 0; i < leaving.size();) {
        if (leaving[i]->Update(dt, false)) {
            ++i;
            continue;
        }
        leaving[i]->Release();
        leaving.erase(leaving.begin() + ptrdiff_t(i));
    }

    // The count is taken at each decal's turn, so the oldest that may go
    // leave until no more than the maximum remain.
    for (size_t i = 0; i < active.size();) {
        DynamicDecal::CDecal* decal = active[i];
        // With 52 active and a maximum of 50, the first two that agree to go see 52 and 51 and
        // leave; the next sees 50 and is no longer over the limit.
        const bool overLimit = maximum < active.size();
        const bool alive = decal->Update(dt, overLimit);
        if (alive && decal->GetState() != DynamicDecal::CDecal::FadingOut) {
            ++i;
            continue;
        }
        // The index stays put, because the next decal has moved into this place.
        active.erase(active.begin() + ptrdiff_t(i));
        if (alive)
            leaving.push_back(decal);
        else
            decal->Release();
    }
}

}  // namespace Game::Ground
