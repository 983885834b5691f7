/*
 * Turns what happens in the combat rules into things seen and heard: item models, one-off effects,
 * ground decals, camera cuts, music and notices. CCombatResources looks up the templates by item
 * kind, and CCombat builds a CCombatItem from them when an item is activated. The On... methods
 * react to single events, Update then advances what exists each frame, and CollectWorldViewItems
 * lists it for drawing. CCombat owns the characters, vehicles and items in its maps and deletes
 * them itself, while level, audio, dynamics and camera cuts are borrowed and may be null.
 */
#include "game/Combat.h"

#include "base/BaseRandom.h"
#include "game/AudioManager.h"
#include "game/CameraCuts.h"
#include "game/Dynamics.h"
#include "game/EntityManager.h"
#include "game/GroundDecalDefinitions.h"
#include "game/GroundManager.h"
#include "game/Level.h"
#include "game/Player.h"
#include "game/Vehicle.h"
#include "logic/System.h"
#include "logic/tactical/CombatItem.h"
#include "logic/tactical/CombatItemExplosion.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/PlayerSquad.h"
#include "logic/tactical/Raycast.h"
#include "logic/world/WorldCharacter.h"
#include "math/MatFrustum.h"
#include "math/MatScalar.h"
#include "physics/PskActor.h"
#include "visual/VisEntity.h"
#include "visual/VisEntityAction.h"
#include "visual/VisInstances.h"
#include "visual/VisTemplateInstance.h"
#include "visual/VisTemplates.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Game::Kv {

namespace {

constexpr float kNearZero = 1.1920929e-7f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kRandomMaximum = 32767.0f;
// Explosion sub-kinds.
constexpr int32_t kBlastGrenade = 0;
constexpr int32_t kBlastStun = 1;
constexpr int32_t kBlastMine = 2;
constexpr int32_t kBlastExplosives = 3;
constexpr int32_t kBlastMissile = 4;
// A blast piece shows only past this reach; the piece grows at the next two.
constexpr float kBlastPieceMinimum = 10.0f;
constexpr float kBlastPieceNear = 20.0f;
constexpr float kBlastPieceMiddle = 40.0f;
constexpr int32_t kBlastDirections = 8;
constexpr float kExplosivesGroundDepth = 50.0f;
// The faction of the player's mercenaries, the civilians', the enemies' and
// the traders'.
constexpr int32_t kFactionPlayer = 0;
constexpr int32_t kFactionCivilian = 1;
constexpr int32_t kFactionEnemy = 2;
constexpr int32_t kFactionTrader = 5;
constexpr int32_t kCutExperience = 5;
constexpr int32_t kItemGone = 5;
constexpr int32_t kItemDamaged = 3;

CMatVector3 Plus(const CMatVector3& a, const CMatVector3& b)
{
    return CMatVector3(a.x + b.x, a.y + b.y, a.z + b.z);
}

CMatVector3 Minus(const CMatVector3& a, const CMatVector3& b)
{
    return CMatVector3(a.x - b.x, a.y - b.y, a.z - b.z);
}

CMatVector3 Scaled(const CMatVector3& v, float s)
{
    return CMatVector3(v.x * s, v.y * s, v.z * s);
}

CMatVector3 Normalised(const CMatVector3& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A vector too short to divide by comes back unchanged, so callers can get a result that is
    // not of unit length.
    if (length <= kNearZero)
        return v;
    return CMatVector3(v.x / length, v.y / length, v.z / length);
}

CMatMatrix43 AtPosition(const CMatVector3& position)
{
    return CMatMatrix43(CMatMatrix33::Identity, position);
}

// A motion that moves nothing (its duration aside: the rules leave a long
// one on the changes that do not move).
bool IsEmptyMotion(const Logic::Kv::SCombatItemMotion& motion)
{
    const auto near = [](float v) { return std::fabs(v) <= kNearZero; };
    // Duration is left out on purpose: a motion of 5 seconds with zero rotation, translation and
    // side still counts as empty.
    return near(motion.rotation.x) && near(motion.rotation.y) && near(motion.rotation.z) &&
           near(motion.translation.x) && near(motion.translation.y) && near(motion.translation.z) && near(motion.side);
}

Visual::SEntityPose PoseDelta(const Logic::Kv::SCombatItemMotion& motion)
{
    Visual::SEntityPose delta;
    delta.rotation = motion.rotation;
    delta.translation = motion.translation;
    delta.scalar = motion.side;
    return delta;
}

float RandomAngle()
{
    return float(std::rand()) / kRandomMaximum * kTwoPi;
}

// Deletes the presentation stored under id, if any, and its entry.
template <typename Map>
void EraseOwned(Map& map, int32_t id)
{
    const auto found = map.find(id);
    if (found == map.end())
        return;
    delete found->second;
    map.erase(found);
}

// Deletes every presentation of the map and empties it.
template <typename Map>
void DeleteAll(Map& map)
{
    for (auto& [id, owned] : map)
        delete owned;
    map.clear();
}

}  // namespace

// ---- resources ----

const std::array<int32_t, CCombatResources::kKindCount> CCombatResources::kModelIds = {
    -1, -1, -1, -1, -1, -1, 534, 1476, 3923, -1, -1, 3904};
// Indexed by item kind like kModelIds, with -1 for none. Kinds 7 and 8 have both a model and an
// effect, kind 1 only an effect, and kinds 6 and 11 only a model.
const std::array<int32_t, CCombatResources::kKindCount> CCombatResources::kEffectIds = {
    -1, 4768, -1, -1, -1, -1, -1, 2592, 3924, -1, -1, -1};
const char* const CCombatResources::kDecalNames[DECAL_COUNT] = {"GrenadeExplosion", "BloodDeath", "BloodPreDeath"};
// Indexed by item state 0 to 5. The strings are the part names handed to models and effects, so
// their order must match the state numbers of the rules.
const char* const CCombatResources::kStateNames[6] = {"default", "open", "closed", "damaged", "active", "xxxxxx"};

// Null templates or definitions leave the matching arrays empty. A prototype is built only for a
// template that was found, and HasPresentation later relies on that to tell which kinds can be
// shown.
CCombatResources::CCombatResources(const Visual::CTemplateManager* templates,
                                   const Ground::DynamicDecal::CDefinitions* decalDefinitions)
{
    for (int32_t kind = 0; kind < kKindCount; ++kind) {
        if (templates == nullptr)
            break;
        if (kModelIds[size_t(kind)] >= 0) {
            modelTemplates_[size_t(kind)] = templates->FindResourceTemplate(uint32_t(kModelIds[size_t(kind)]));
            if (modelTemplates_[size_t(kind)] != nullptr)
                modelPrototypes_[size_t(kind)] = std::make_unique<Visual::CResource>(*modelTemplates_[size_t(kind)], 0);
        }
        if (kEffectIds[size_t(kind)] >= 0) {
            effectTemplates_[size_t(kind)] = templates->FindEffectTemplate(uint32_t(kEffectIds[size_t(kind)]));
            if (effectTemplates_[size_t(kind)] != nullptr)
                effectPrototypes_[size_t(kind)] = std::make_unique<Visual::CEffect>(*effectTemplates_[size_t(kind)], 0);
        }
    }
    for (int32_t n = 0; n < DECAL_COUNT && decalDefinitions != nullptr; ++n)
        decals_[size_t(n)] = decalDefinitions->FindTemplate(kDecalNames[n]);
}

CCombatResources::~CCombatResources() = default;

void CCombatResources::Load()
{
    for (int32_t kind = 0; kind < kKindCount; ++kind) {
        if (Visual::CResource* model = modelPrototypes_[size_t(kind)].get())
            model->ActivatePart(kStateNames[0]);
        if (Visual::CEffect* effect = effectPrototypes_[size_t(kind)].get()) {
            effect->ActivatePart(kStateNames[0]);
            // States 1 to 4 are added on top of the default part; state 5 marks an item as gone
            // and needs no effect.
            for (int32_t state = 1; state <= 4; ++state)
                effect->AddEffectByName(kStateNames[state]);
        }
    }
}

Visual::CResourceTemplate* CCombatResources::GetModelTemplate(int32_t kind) const
{
    // The range check lets callers pass any item kind from the rules; one outside the table gives
    // null, as a kind without a model does.
    return kind >= 0 && kind < kKindCount ? modelTemplates_[size_t(kind)] : nullptr;
}

Visual::CEffectTemplate* CCombatResources::GetEffectTemplate(int32_t kind) const
{
    return kind >= 0 && kind < kKindCount ? effectTemplates_[size_t(kind)] : nullptr;
}

Visual::CResource* CCombatResources::GetModelPrototype(int32_t kind) const
{
    return kind >= 0 && kind < kKindCount ? modelPrototypes_[size_t(kind)].get() : nullptr;
}

Visual::CEffect* CCombatResources::GetEffectPrototype(int32_t kind) const
{
    return kind >= 0 && kind < kKindCount ? effectPrototypes_[size_t(kind)].get() : nullptr;
}

bool CCombatResources::HasPresentation(int32_t kind) const
{
    // One of the two is enough, so an item may be built with a null model or effect template.
    return GetModelPrototype(kind) != nullptr || GetEffectPrototype(kind) != nullptr;
}

const Ground::DynamicDecal::CTemplate* CCombatResources::GetNamedDecal(int32_t n) const
{
    return n >= 0 && n < DECAL_COUNT ? decals_[size_t(n)] : nullptr;
}

// ---- one item ----

CCombatItem::CCombatItem(Visual::CResourceTemplate* modelTemplate, const Logic::Kv::CCombatItem& item,
                         Visual::CEffectTemplate* effectTemplate)
    : item_(&item)
{
    // Model and effect are placed with this transform before their bounds are read, so the sphere
    // is first built in world space. An item at x = 100 with its bounds centred at x = 103 ends up
    // with an offset of 3, which Update adds back to the current position.
    const CMatMatrix43 transform = item.GetTransform();
    bool haveSphere = false;
    if (modelTemplate != nullptr) {
        model_ = std::make_unique<Visual::CResource>(*modelTemplate, 0);
        model_->ActivatePart(CCombatResources::kStateNames[0]);
        model_->SetPosition(transform);
        sphere_.SetFromBox(model_->GetBounds());
        haveSphere = true;
    }
    if (effectTemplate != nullptr) {
        effect_ = std::make_unique<Visual::CEffect>(*effectTemplate, 0);
        effect_->SetNodeFlags(kEffectNodeFlag, true);
        effect_->ActivatePart(CCombatResources::kStateNames[0]);
        for (int32_t state = 1; state <= 4; ++state)
            effect_->AddEffectByName(CCombatResources::kStateNames[state]);
        effect_->SetPosition(transform);
        effect_->RestartEffects(true);
        CMatSphere effectSphere;
        effectSphere.SetFromBox(effect_->GetBounds());
        // With both parts present the sphere must enclose both, or the item would be culled while
        // its effect is still in view. An effect alone supplies the whole sphere.
        if (haveSphere)
            sphere_.Join(effectSphere);
        else
            sphere_ = effectSphere;
    }
    // Kept relative to the item, so that it follows it.
    sphere_.center = Minus(sphere_.center, transform.row3);
    // Must come after both parts exist: it replaces the default part with the one for the item's
    // present state, which matters for an item that is already open or damaged.
    ShowState(item.GetState());
}

CCombatItem::~CCombatItem() = default;

void CCombatItem::ShowState(int32_t state)
{
    // A state without a name is ignored and the part shown before stays.
    if (state < 0 || state > 5)
        return;
    if (model_)
        model_->ShowOnlyPart(CCombatResources::kStateNames[state]);
    if (effect_)
        effect_->ShowOnlyPart(CCombatResources::kStateNames[state]);
}

void CCombatItem::Update(float dt, const CMatFrustum& mainFrustum, const CMatFrustum& reflectionFrustum)
{
    const CMatMatrix43 transform = item_->GetTransform();
    const CMatSphere placed(Plus(sphere_.center, transform.row3), sphere_.radius);
    // The reflection view counts as well, since an item outside the main view can still appear in
    // a mirror image.
    const bool inView = mainFrustum.ClassifySphere(placed) != MatOutside ||
                        reflectionFrustum.ClassifySphere(placed) != MatOutside;
    flags_ = inView ? uint8_t(flags_ | kInView) : uint8_t(flags_ & ~kInView);
    // Out of view, neither the placement nor the effect's time advances. The position is taken
    // afresh in the first frame back in view, while the effect goes on from where it stood.
    if (!inView)
        return;
    if (model_)
        model_->SetPosition(transform);
    if (effect_) {
        effect_->SetPosition(transform);
        effect_->Update(dt);
    }
}

void CCombatItem::AddToScene(const CDspViewCamera& /*camera*/, CScnList& list, uint32_t /*passId*/,
                             const Visual::SViewContext& view)
{
    // Uses the flag left by the last Update, so Update has to run before the scene is gathered.
    if ((flags_ & kInView) == 0)
        return;
    if (model_)
        model_->AddToSceneList(list, view.reflection, view);
    if (effect_)
        effect_->AddToSceneList(list, view.reflection, view);
}

// ---- the combat presentation ----

const std::array<CCombat::SSurfaceEffect, 50> CCombat::kSurfaceEffects = {{
    {2, 0},   {3, 0},   {7, 2},   {26, 22}, {8, 3},   {5, 4},   {6, 20},  {10, 1},  {16, 6},  {14, 7},
    {15, 8},  {20, 5},  {9, 9},   {28, 10}, {21, 11}, {22, 12}, {25, 13}, {23, 14}, {19, 15}, {29, 16},
    {11, 17}, {4, 18},  {17, 19}, {24, 21}, {26, 22}, {30, 24}, {27, 23}, {31, 25}, {32, 26}, {33, 27},
    {34, 28}, {35, 29}, {36, 30}, {1, 0},   {41, 0},  {54, 3},  {53, 4},  {52, 20}, {40, 1},  {50, 8},
    {38, 32}, {37, 31}, {39, 24}, {49, 33}, {51, 17}, {44, 19}, {45, 26}, {46, 27}, {47, 28}, {48, 29},
}};

CCombat::CCombat(const CCombatResources& resources, Game::CLevel* level, CDynamics* dynamics,
                 CCameraCutController* cameraCuts, CAudioManager* audio)
    : resources_(&resources), level_(level), cameraCuts_(cameraCuts), audio_(audio), dynamics_(dynamics)
{
}

// Items are deleted separately because the call above them covers only characters and vehicles.
CCombat::~CCombat()
{
    DestroyCharactersAndVehicles();
    DeleteAll(items_);
}

// Searches the table from the top and takes the first row for the surface: surface 16 gives effect
// 6. The silent surface and those without a row give -1, which callers must test before spawning.
int32_t CCombat::ImpactEffect(int32_t surface)
{
    if (surface == kSilentSurface)
        return -1;
    for (const SSurfaceEffect& row : kSurfaceEffects) {
        if (row.surface == surface)
            return row.effect;
    }
    return -1;
}

// Builds a placement at the hit point that is aligned to the surface normal, using a look-at from
// the point to one unit along the normal.
CMatMatrix43 CCombat::ImpactTransform(const CMatVector3& point, const CMatVector3& normal)
{
    CMatVector3 n = Normalised(normal);
    const CMatVector3 up(0.0f, 1.0f, 0.0f);
    // A normal parallel to the up vector leaves the look-at without a sideways direction, so on
    // flat ground the normal is tilted by about one hundredth in x and z.
    if (n.Distance(up) < 0.0001f)
        n = Normalised(CMatVector3(0.01f, 1.0f, 0.01f));
    CMatMatrix43 look;
    MatMatrix43LookAt(Plus(point, n), look, point, up);
    // Exchanges the first two axes of the look-at basis. The translation is written afterwards, so
    // the effect sits exactly on the hit point.
    std::swap(look.row0, look.row1);
    look.row3 = point;
    return look;
}

// Chooses a blast piece by how far the blast got in one direction. A reach of 10 gives none, 15
// the near piece, 20 the middle one and 40 the far one, as each limit belongs to the larger side.
int32_t CCombat::BlastPiece(float reach)
{
    // Written as a negated comparison, so a reach that is not a number also gives no piece.
    if (!(reach > kBlastPieceMinimum))
        return -1;
    if (reach < kBlastPieceNear)
        return EFFECT_BLAST_NEAR;
    if (reach < kBlastPieceMiddle)
        return EFFECT_BLAST_MIDDLE;
    return EFFECT_BLAST_FAR;
}

void CCombat::OnCombatItemActivated(Logic::Kv::CCombatItem& item)
{
    const int32_t kind = item.GetType();
    // A second activation of the same id keeps the existing presentation; building another would
    // overwrite the map's pointer and leak the first.
    if (items_.count(item.GetId()) != 0 || !resources_->HasPresentation(kind))
        return;
    // The presentation keeps a pointer to the item, so it has to be removed before the item itself
    // is destroyed.
    items_[item.GetId()] =
        new CCombatItem(resources_->GetModelTemplate(kind), item, resources_->GetEffectTemplate(kind));
}

void CCombat::OnCombatItemRemoved(Logic::Kv::CCombatItem& item)
{
    EraseOwned(items_, item.GetId());
}

void CCombat::SpawnAt(int32_t kind, const Logic::Kv::CCombatItem& item)
{
    // Only the item's position is used; its rotation is dropped and the effect stands upright on
    // the world axes.
    if (dynamics_ != nullptr)
        dynamics_->Spawn(kind, AtPosition(item.GetTransform().row3));
}

void CCombat::OnCombatItemEffects(Logic::Kv::CCombatItem& item)
{
    switch (item.GetType()) {
    case Logic::Kv::COMBAT_ITEM_BULLET_IMPACT: {
        // For an impact the item kind carries the surface hit and the kind vector its normal.
        const int32_t effect = ImpactEffect(item.GetItemKind());
        if (effect >= 0 && dynamics_ != nullptr)
            dynamics_->Spawn(effect, ImpactTransform(item.GetTransform().row3, item.GetKindVector()));
        break;
    }
    case Logic::Kv::COMBAT_ITEM_SMOKE:
        // Picks one of three neighbouring effect kinds, so the three must stay consecutive from
        // EFFECT_EMISSION_FIRST. Gas does the same with two.
        SpawnAt(EFFECT_EMISSION_FIRST + std::rand() % 3, item);
        break;
    case Logic::Kv::COMBAT_ITEM_GAS:
        SpawnAt(EFFECT_GAS_FIRST + std::rand() % 2, item);
        break;
    case Logic::Kv::COMBAT_ITEM_SMOKE_PLUME:
        if (item.GetItemKind() == 0)
            SpawnAt(EFFECT_SMOKE_PLUME, item);
        else if (item.GetItemKind() == 1)
            SpawnAt(EFFECT_SMOKE_PLUME_OTHER, item);
        break;
    case Logic::Kv::COMBAT_ITEM_EXPLOSION:
        SpawnExplosion(item);
        break;
    case Logic::Kv::COMBAT_ITEM_MINE: {
        // A mine's effect belongs to its presentation and is switched instead of spawned: a
        // non-zero value restarts it and zero stops it. Without a presentation there is nothing to
        // switch.
        const CCombatItem* presentation = FindItem(item.GetId());
        Visual::CEffect* effect = presentation != nullptr ? presentation->GetEffect() : nullptr;
        if (effect == nullptr)
            break;
        if (item.GetValue() != 0)
            effect->RestartEffects(false);
        else
            effect->StopEffects();
        break;
    }
    default:
        // Containers, grenades, missiles and the fixed items have no one-off
        // effects; a kind the presentation does not know has none either.
        break;
    }
}

void CCombat::SpawnExplosion(const Logic::Kv::CCombatItem& item)
{
    const CMatVector3 position = item.GetTransform().row3;
    switch (item.GetItemKind()) {
    case kBlastGrenade:
    case kBlastMissile: {
        SpawnAt(EFFECT_GRENADE, item);
        Ground::DynamicDecal::SDecalRequest request;
        request.x = position.x;
        request.z = position.z;
        // The decal may land on ground within kDecalHeightRange above or below the blast, which
        // allows for a grenade that bursts slightly off the floor.
        request.minimumY = position.y - kDecalHeightRange;
        request.maximumY = position.y + kDecalHeightRange;
        request.angle = RandomAngle();
        AddDecal(CCombatResources::DECAL_GRENADE_EXPLOSION, request);
        break;
    }
    case kBlastStun: {
        SpawnAt(EFFECT_BLAST, item);
        float reach[kBlastDirections];
        // Fills one distance per direction; the loop below must turn the transform in the same
        // order so that piece k lies along direction k.
        Logic::Kv::CCombatItemExplosion::GetBlastReach(item, reach);
        CMatMatrix43 transform = AtPosition(position);
        // A full turn over 8 directions, 45 degrees a step.
        const float angle = kTwoPi / float(kBlastDirections);
        const float c = std::cos(angle);
        const float s = std::sin(angle);
        for (int32_t k = 0; k < kBlastDirections; ++k) {
            const int32_t piece = BlastPiece(reach[k]);
            if (piece >= 0 && dynamics_ != nullptr)
                dynamics_->Spawn(piece, transform);
            // Turns the basis about the vertical axis by one step: the first row (1, 0, 0) becomes
            // about (0.707, 0, 0.707). This runs even when a direction shows no piece, or the
            // later pieces would point the wrong way.
            for (CMatVector3* row : {&transform.row0, &transform.row1, &transform.row2})
                *row = CMatVector3(row->x * c - row->z * s, row->y, row->x * s + row->z * c);
        }
        break;
    }
    case kBlastMine:
        SpawnAt(EFFECT_MINE, item);
        break;
    case kBlastExplosives: {
        CMatVector3 ground(position.x, position.y - kExplosivesGroundDepth, position.z);
        CMatVector3 hit;
        // Looks for the ground up to 50 units below the charge and puts the effect where the ray
        // hits. If nothing is hit, ground keeps the ray's lower end and the effect appears there.
        if (Logic::Kv::CRaycast::RaycastPoint(position, ground, Logic::Kv::CRaycast::TYPE_1, 0,
                                              Logic::Kv::CRaycast::SENDER_NONE, hit))
            ground = hit;
        if (dynamics_ != nullptr)
            dynamics_->Spawn(EFFECT_EXPLOSIVES, AtPosition(ground));
        break;
    }
    default:
        break;
    }
}

void CCombat::OnCombatItemStateChanged(Logic::Kv::CCombatItem& item, int32_t /*oldState*/, int32_t newState)
{
    // The gone state removes the presentation altogether, so state 5 does not reach ShowState from
    // here.
    if (newState == kItemGone) {
        EraseOwned(items_, item.GetId());
        return;
    }
    if (CCombatItem* presentation = FindItem(item.GetId()))
        presentation->ShowState(newState);
}

// Carries a state change over to the level entities linked to the item. Doors move by a queued
// motion and keep their parts, while other items switch to the part named after the new state.
void CCombat::OnDestructibleStateChanged(Logic::Kv::CCombatItem& item, int32_t oldState, int32_t newState)
{
    if (level_ == nullptr)
        return;
    const std::vector<uint32_t>& links = item.GetLinks();
    const bool door = item.GetType() == Logic::Kv::COMBAT_ITEM_DOOR;
    for (const uint32_t key : links) {
        // The motion is asked for per link, since two leaves of one door can move differently.
        const Logic::Kv::SCombatItemMotion motion = item.GetMotion(oldState, newState, int32_t(key));
        CEntity* entity = level_->FindEntity(key);
        Visual::CStaticEntity* visual = entity != nullptr ? entity->GetVisual() : nullptr;
        if (visual == nullptr)
            continue;
        if (door) {
            // A change that moves nothing queues no action, even when its duration is long.
            if (!IsEmptyMotion(motion))
                visual->QueueAction(new Visual::CEntityActionRotMove(PoseDelta(motion), motion.duration));
            continue;
        }
        if (newState < 0 || newState > 5)
            continue;
        visual->ShowOnlyPart(CCombatResources::kStateNames[newState]);
        if (newState == kItemDamaged) {
            visual->ResetState();
            // Puts the physics body back at the entity's placement after the reset, so that
            // collision matches the damaged part shown.
            if (Visual::CPhysic* physic = visual->GetPhysic())
                physic->SetPosition(visual->GetPlacement());
        }
    }
    // The level's own ground decals under a door follow its leaf.
    const std::vector<uint32_t>& grounds = item.GetGroundLinks();
    if (!door || grounds.empty())
        return;
    const Logic::Kv::SCombatItemMotion motion =
        item.GetMotion(oldState, newState, links.empty() ? -1 : int32_t(links.front()));
    if (IsEmptyMotion(motion))
        return;
    for (const uint32_t id : grounds)
        level_->GetGroundManager().BlendLevelDecal(id, std::clamp(motion.side, 0.0f, kGroundRecordMaximum),
                                                   motion.duration, 1);
}

void CCombat::OnCombatItemCreated(Logic::Kv::CCombatItem& item)
{
    if (level_ == nullptr)
        return;
    // Holds one rotation per link whose visual was found. Links that cannot be resolved are
    // skipped, so it may be shorter than the link list, and BindSides is called even when it is
    // empty.
    std::vector<CMatMatrix33> transforms;
    for (const uint32_t key : item.GetLinks()) {
        CEntity* entity = level_->FindEntity(key);
        Visual::CStaticEntity* visual = entity != nullptr ? entity->GetVisual() : nullptr;
        if (visual == nullptr)
            continue;
        if (Visual::CPhysic* physic = visual->GetPhysic()) {
            if (CPskActor* actor = physic->GetActor()) {
                // Ties the physics body to the item by its id and moves the actor into the
                // collision group for linked entities.
                physic->SetOwnerId(uint32_t(item.GetId()));
                actor->SetGroup(kLinkedCollisionGroup);
            }
        }
        transforms.push_back(visual->GetTransform().GetRotation());
    }
    item.BindSides(transforms);
}

Ground::DynamicDecal::SDecalRequest CCombat::DecalUnder(const CPlayer& character, float above)
{
    // The horizontal centre comes from the bounds of the body as displayed, so the decal lies
    // under a sprawled figure and not under its origin. The height range still starts from the
    // character's own position.
    const CMatVector3 centre = character.GetDisplay().worldBounds.GetCenter();
    CMatVector3 angles;
    MatMatrix33ToEulerAngles(angles, character.GetTransform().GetRotation());
    const float y = character.GetPosition().y;
    Ground::DynamicDecal::SDecalRequest request;
    request.x = centre.x;
    request.z = centre.z;
    request.angle = angles.y;
    request.minimumY = y - kDecalHeightRange;
    request.maximumY = y + above;
    return request;
}

Ground::IManager* CCombat::GetGroundManager() const
{
    return level_ != nullptr ? &level_->GetGroundManager() : nullptr;
}

void CCombat::AddDecal(int32_t n, const Ground::DynamicDecal::SDecalRequest& request)
{
    // Without a level there is no ground to mark and the request is dropped.
    if (Ground::IManager* ground = GetGroundManager())
        ground->AddDecal(resources_->GetNamedDecal(n), request);
}

// Judges whether the line from shooter to target is open enough for a camera cut. Six rays run
// parallel to it, at three sideways offsets and two heights, and at least half of them must get
// through.
bool CCombat::IsShotCutClear(const CMatVector3& shooter, const CMatVector3& target) const
{
    CMatVector3 d = Minus(target, shooter);
    const float length = d.Length();
    if (length > kNearZero)
        d = Scaled(d, 1.0f / length);
    // The rays start some way along the line, but not beyond the target. Each covers the rest of
    // the distance plus one unit, so a target nearer than kShotRayDepth is tested with rays one
    // unit long.
    const float m = std::min(kShotRayDepth, length);
    // Perpendicular to the line in the horizontal plane: for a shot along +x it points along +z.
    const CMatVector3 side(-d.z, 0.0f, d.x);
    const Logic::Kv::CRaycast::CSender nobody{0, Logic::Kv::CRaycast::SENDER_NONE};
    int32_t clear = 0;
    int32_t blocked = 0;
    for (const float s : {-3.0f, 0.0f, 3.0f}) {
        for (const float h : {15.0f, 20.0f}) {
            const CMatVector3 origin =
                Plus(Plus(shooter, Scaled(d, m)), Plus(CMatVector3(0.0f, h, 0.0f), Scaled(side, s)));
            const CPskRaycastHit hit =
                Logic::Kv::CRaycast::TypedRaycast(Logic::Kv::CRaycast::TYPE_1, nobody, origin, d, length - m + 1.0f);
            if (hit.hit)
                ++blocked;
            else
                ++clear;
        }
    }
    // A tie counts as clear: three blocked rays out of six still allow the cut, four do not.
    return clear >= blocked;
}

void CCombat::OnShot(Logic::Kv::CPlayer* shooter, Logic::Kv::CPlayer* target, const Logic::Kv::SShotData& shot)
{
    if (target == nullptr)
        return;
    if (CPlayer* presentation = FindCharacter(target->GetId())) {
        // The blood mark is independent of the cut and is placed before any of the cut's
        // conditions are looked at, provided the target is shown.
        if ((presentation->GetStateFlags() & CPlayer::kShown) != 0)
            AddDecal(CCombatResources::DECAL_BLOOD_PRE_DEATH, DecalUnder(*presentation, kDecalHeightRange));
    }
    if (shooter == nullptr || cameraCuts_ == nullptr)
        return;
    const Logic::Kv::CWorldCharacter& character = target->GetCharacter();
    // An enemy earns a cut only above level 5, so from level 6 on, and whatever the kind of hit.
    const bool notable = character.GetFaction() == kFactionEnemy &&
                         character.GetExperience().GetLevel() > kCutExperience;
    // For a player's mercenary as target the hit must be critical and the shot camera option
    // switched on.
    const bool ownShown = (cameraCuts_->flags & CCameraCutController::kFlagShotCamera) != 0 &&
                          character.GetFaction() == kFactionPlayer && shot.critical;
    if (!notable && !ownShown)
        return;
    // The cooldown has to fall below zero, so exactly 0 still blocks a new cut.
    if (cameraCuts_->shotCooldown >= 0.0f || cameraCuts_->IsShotActive())
        return;
    // The six raycasts come last, after the cheap tests have ruled out most shots.
    if (!IsShotCutClear(shooter->GetPosition(), target->GetPosition()))
        return;
    cameraCuts_->StartShot(shooter->GetPosition(), target->GetPosition());
    cameraCuts_->shotCooldown = CCameraCutController::kShotCooldown;
}

void CCombat::OnPlayerRemoved(int32_t characterId)
{
    EraseOwned(characters_, characterId);
}

void CCombat::OnCombatStarted()
{
    if (audio_ != nullptr)
        audio_->PlayMusic(audio_->musicSetBase + kCombatTrack);
    // The notice is queued with or without audio, so whoever reads notifications_ learns of the
    // combat either way.
    notifications_.push_back(kNoticeCombatStarted);
}

void CCombat::OnCombatEnded()
{
    if (audio_ != nullptr)
        audio_->PlayMusic(audio_->musicSetBase + kNeutralTrack);
    notifications_.push_back(kNoticeCombatEnded);
}

void CCombat::Update(Logic::Kv::CSystem* rules, const Logic::Kv::CPlayerSquad* currentSquad,
                     const std::vector<Visual::SGroup*>& hiddenGroups, float dt, float realStep,
                     const CMatFrustum& mainFrustum, const CMatFrustum& reflectionFrustum, uint32_t frame)
{
    for (auto& [id, item] : items_)
        item->Update(dt, mainFrustum, reflectionFrustum);

    const Logic::Kv::CPlayerSquadManager* squads = rules != nullptr ? &rules->GetControls().GetSquadManager() : nullptr;
    for (auto& [id, character] : characters_) {
        Logic::Kv::CPlayer& logic = character->GetLogicPlayer();
        const int32_t faction = logic.GetFaction();
        CPlayerFeedbackDisplay& feedback = character->GetFeedback();
        // Starts at 0 for each character in each frame, so a marker disappears once its condition
        // no longer holds.
        int32_t marker = 0;
        if ((faction == kFactionCivilian || faction == kFactionTrader) && markerState_ != nullptr && rules != nullptr)
            marker = markerState_(*rules, logic);
        feedback.SetMarkerState(marker);
        feedback.SetSquadNumber(-1);
        // Squad numbers are shown only for the player's mercenaries outside the current squad;
        // with no current squad, all who belong to one get a number. The -1 set before clears the
        // number of someone who has since joined the current squad.
        if (faction == kFactionPlayer && squads != nullptr &&
            (currentSquad == nullptr || !currentSquad->ContainsPlayer(logic))) {
            if (const Logic::Kv::CPlayerSquad* squad = squads->FindSquadOfPlayer(logic))
                feedback.SetSquadNumber(squad->id);
        }
        character->Update(dt, realStep, mainFrustum, reflectionFrustum, hiddenGroups, frame);
    }

    for (auto& [id, vehicle] : vehicles_)
        vehicle->Update(dt);
}

void CCombat::CollectWorldViewItems(std::vector<Game::CWorldViewItem*>& list) const
{
    for (const auto& [id, character] : characters_) {
        // Hidden characters are left out here, whereas items are all listed and decide in
        // AddToScene whether they are in view.
        if ((character->GetStateFlags() & CPlayer::kShown) != 0)
            list.push_back(character);
    }
    for (const auto& [id, vehicle] : vehicles_)
        list.push_back(vehicle);
    for (const auto& [id, item] : items_)
        list.push_back(item);
}

void CCombat::PlaceVehicles()
{
    for (auto& [id, vehicle] : vehicles_)
        vehicle->Place();
}

// Leaves items_ alone. With living rules players, each character must unbind its rules body before
// it is deleted, as that body goes on being used by the rules.
void CCombat::DestroyCharactersAndVehicles(bool rulesPlayersAlive)
{
    // The rules' players outlive their presentation here; a removed one
    // took its presentation with it. A level load has released them first.
    if (rulesPlayersAlive)
        for (const auto& [id, character] : characters_)
            character->UnbindRulesBody();
    DeleteAll(characters_);
    DeleteAll(vehicles_);
}

void CCombat::AddCharacter(int32_t characterId, CPlayer* character)
{
    if (character == nullptr)
        return;
    // Ownership passes to this object in either case: if the id is taken, the newcomer is deleted
    // and the first stays. The caller must therefore not use its pointer afterwards without
    // looking it up.
    if (!characters_.emplace(characterId, character).second) {
        delete character;
        return;
    }
    // Only a stored character reports its death, and this is passed along so that the static
    // DeathShown can find its way back to the object.
    character->AddDeathObserver(&CCombat::DeathShown, this);
}

void CCombat::AddVehicle(int32_t vehicleId, CVehicle* vehicle)
{
    if (vehicle == nullptr)
        return;
    // Same rule as for characters: a vehicle whose id is already present is deleted at once.
    if (!vehicles_.emplace(vehicleId, vehicle).second)
        delete vehicle;
}

void CCombat::DeathShown(void* self, CPlayer& character, bool deadAtStart)
{
    static_cast<CCombat*>(self)->OnCharacterDeathShown(character, deadAtStart);
}

void CCombat::OnCharacterDeathShown(CPlayer& character, bool deadAtStart)
{
    if ((character.GetStateFlags() & CPlayer::kShown) == 0)
        return;
    Ground::DynamicDecal::SDecalRequest request = DecalUnder(character, kDeathDecalAbove);
    // Someone dead from the start of the level gets a pool without fade-in whose time begins at
    // 10, so it looks old; a fresh death begins at 0 and fades in.
    request.skipFadeIn = deadAtStart;
    request.startTime = deadAtStart ? 10.0f : 0.0f;
    AddDecal(CCombatResources::DECAL_BLOOD_DEATH, request);
}

CPlayer* CCombat::FindCharacter(int32_t characterId) const
{
    const auto found = characters_.find(characterId);
    // The pointer is borrowed from the map and is valid only until the character is removed; an
    // unknown id gives null.
    return found != characters_.end() ? found->second : nullptr;
}

CCombatItem* CCombat::FindItem(int32_t itemId) const
{
    const auto found = items_.find(itemId);
    return found != items_.end() ? found->second : nullptr;
}

}  // namespace Game::Kv
