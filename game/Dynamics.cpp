/*
 * Plays one-off effects from a pool of instances made ahead of time. The constructor looks up the
 * template of each kind and fills instances_, Load activates them for a level, Spawn takes an
 * index from the kind's free list and starts that effect, and Update gives the index back once the
 * effect has stopped. Instances are not removed from instances_, so the indices on the free lists
 * stay valid while the vector grows. An instance is either active or on its free list, not both.
 */
#include "game/Dynamics.h"

#include "base/BaseLog.h"
#include "base/BaseRandom.h"
#include "game/EffectInstances.h"
#include "visual/VisInstances.h"
#include "visual/VisTemplates.h"
#include "visual/VisViewContext.h"

#include <string>

namespace Game::Kv {

namespace {

constexpr int32_t kImpactInstances = 45;
constexpr int32_t kRareInstances = 2;
constexpr int32_t kInstances = 5;
constexpr uint32_t kSeedRange = 10000;

}  // namespace

// The position in the table is the kind number given to Spawn, so entries must keep their places:
// the last three are 54, 55 and 56, the tank kinds of the header. With every template found, 34
// kinds of 45, 8 of 2 and 15 of 5 make 1530 + 16 + 75 = 1621, which is kInitialInstanceCount.
const std::array<CDynamics::SKind, CDynamics::kKindCount> CDynamics::kKinds = {{
    // Bullet impacts by surface.
    {529, kImpactInstances},  {530, kImpactInstances},  {531, kImpactInstances},  {587, kImpactInstances},
    {532, kImpactInstances},  {579, kImpactInstances},  {580, kImpactInstances},  {589, kImpactInstances},
    {591, kImpactInstances},  {594, kImpactInstances},  {2900, kImpactInstances}, {2901, kImpactInstances},
    {2902, kImpactInstances}, {2903, kImpactInstances}, {2904, kImpactInstances}, {2905, kImpactInstances},
    {2906, kImpactInstances}, {2907, kImpactInstances}, {2908, kImpactInstances}, {2909, kImpactInstances},
    {5346, kImpactInstances}, {5358, kImpactInstances}, {5342, kImpactInstances}, {5345, kImpactInstances},
    {5338, kImpactInstances}, {5343, kImpactInstances}, {5337, kImpactInstances}, {5339, kImpactInstances},
    {5344, kImpactInstances}, {5340, kImpactInstances}, {5376, kImpactInstances}, {5357, kImpactInstances},
    {5356, kImpactInstances}, {5341, kImpactInstances},
    // Kinds nothing in the game spawns.
    {2593, kRareInstances}, {2838, kRareInstances}, {2837, kRareInstances}, {2592, kRareInstances},
    {2821, kRareInstances}, {2936, kInstances},
    // Explosions, their blast pieces, smoke plumes and emissions.
    {3267, kInstances}, {3268, kInstances}, {3269, kInstances}, {3270, kInstances}, {533, kInstances},
    {2690, kInstances}, {2582, kInstances}, {2670, kInstances}, {2689, kInstances}, {3829, kInstances},
    {3784, kInstances}, {3785, kInstances}, {2591, kInstances}, {3956, kInstances},
    // The tank's shot and its destruction.
    {3927, kRareInstances}, {3926, kRareInstances}, {3912, kRareInstances},
}};

CDynamics::CDynamics(const Visual::CTemplateManager& templates)
{
    for (int32_t kind = 0; kind < kKindCount; ++kind) {
        templates_[size_t(kind)] = templates.FindEffectTemplate(kKinds[size_t(kind)].templateId);
        if (templates_[size_t(kind)] == nullptr)
            continue;
        for (int32_t i = 0; i < kKinds[size_t(kind)].instances; ++i)
            AddInstance(kind);
    }
}

CDynamics::~CDynamics() = default;

// The kind must have its template: without one CreateEffectInstance gives null, and the flag call
// would go through it. The index is the size before the push, so it is noted on the free list
// first.
void CDynamics::AddInstance(int32_t kind)
{
    SInstance record;
    record.kind = kind;
    // The remainder keeps the seed between 0 and 9999.
    record.effect = CreateEffectInstance(templates_[size_t(kind)], uint32_t(BaseRand()) % kSeedRange);
    record.effect->SetNodeFlags(kNodeFlag, true);
    freeLists_[size_t(kind)].push_back(int32_t(instances_.size()));
    instances_.push_back(std::move(record));
}

void CDynamics::Load(CWaterManager* waterManager, CMoveEffectManager* moveEffectManager)
{
    waterManager_ = waterManager;
    moveEffectManager_ = moveEffectManager;
    // Instances from the constructor have no part activated until the first Load; those Spawn
    // makes activate theirs at once.
    for (SInstance& instance : instances_) {
        instance.effect->ActivatePart("default");
        // The nodes are built on the first activation; the flag goes on them.
        instance.effect->SetNodeFlags(kNodeFlag, true);
    }
}

void CDynamics::Spawn(int32_t kind, const CMatMatrix43& transform)
{
    if (kind < 0 || kind >= kKindCount)
        return;
    if (templates_[size_t(kind)] == nullptr) {
        if (!missingLogged_[size_t(kind)]) {
            missingLogged_[size_t(kind)] = true;
            BaseLog("dynamics: effect kind " + std::to_string(kind) + " has no effect template " +
                    std::to_string(kKinds[size_t(kind)].templateId) + "; its spawns play nothing");
        }
        return;
    }
    std::vector<int32_t>& free = freeLists_[size_t(kind)];
    int32_t index = 0;
    // The index freed last is the first to be used again.
    if (!free.empty()) {
        index = free.back();
        free.pop_back();
    } else {
        // With 45 impacts of one kind playing, a 46th comes here. It starts active, so it is not
        // put on the free list now; Update puts it there when it stops.
        SInstance record;
        record.kind = kind;
        record.effect = CreateEffectInstance(templates_[size_t(kind)], uint32_t(BaseRand()) % kSeedRange);
        record.effect->ActivatePart("default");
        record.effect->SetNodeFlags(kNodeFlag, true);
        index = int32_t(instances_.size());
        instances_.push_back(std::move(record));
    }
    // Taken only here, because the push_back above may move the storage of the vector.
    SInstance& instance = instances_[size_t(index)];
    instance.active = true;
    instance.effect->SetPosition(transform);
    instance.effect->RestartEffects(false);
}

void CDynamics::Update(float dt)
{
    for (size_t i = 0; i < instances_.size(); ++i) {
        SInstance& instance = instances_[i];
        if (!instance.active)
            continue;
        if (instance.effect->IsPlaying()) {
            instance.effect->Update(dt);
        } else {
            instance.active = false;
            freeLists_[size_t(instance.kind)].push_back(int32_t(i));
        }
    }
}

void CDynamics::AddToScene(const CDspViewCamera& /*camera*/, CScnList& list, uint32_t /*passId*/,
                           const Visual::SViewContext& view)
{
    // Reflection views get none of these effects.
    if (view.IsReflection())
        return;
    for (SInstance& instance : instances_) {
        if (instance.active)
            instance.effect->AddToSceneList(list, false);
    }
}

const std::vector<int32_t>* CDynamics::GetFreeList(int32_t kind) const
{
    // Null means only a kind outside the table; an empty list means that all its instances are
    // playing or that it has none.
    if (kind < 0 || kind >= kKindCount)
        return nullptr;
    return &freeLists_[size_t(kind)];
}

Visual::CEffectTemplate* CDynamics::GetTemplate(int32_t kind) const
{
    // Null here has two causes: a kind outside the table, or one whose template was not found.
    if (kind < 0 || kind >= kKindCount)
        return nullptr;
    return templates_[size_t(kind)];
}

}  // namespace Game::Kv
