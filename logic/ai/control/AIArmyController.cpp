#include "logic/ai/control/AIArmyController.h"

#include "base/BaseRandom.h"
#include "logic/ai/control/BrainKinds.h"
#include "logic/ai/control/PlayerControlAI.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/LevelRouteNetwork.h"
#include "logic/tactical/Player.h"
#include "logic/world/ProximityGrid.h"
#include "logic/world/WorldCharacter.h"

#include <algorithm>
#include <limits>

namespace Logic::Kv {

namespace {

constexpr int32_t FACTION_ANY = 6;

enum : int32_t {
    ROLE_ATTACKER = 0,
    ROLE_BUILDING_DEFENDER = 1,
    ROLE_AREA_DEFENDER = 2,
    ROLE_SELF_DEFENDER = 3,
    ROLE_MILITIA = 5,
};

// The place kind a role reserves at set-up; none (3) for most.
int32_t PlaceKindOfRole(int32_t role)
{
    switch (role) {
    case ROLE_BUILDING_DEFENDER: return 0;
    case ROLE_MILITIA: return 2;
    default: return BRAIN_PLACE_NONE;
    }
}

bool HoldsPlaceKind(int32_t kind)
{
    return kind == 0 || kind == 2;
}

// The guard point of the path nearest to the position among those whose
// owner stands in the relation to the faction.
SRouteArea* NearestPointOfRelation(const SRouteNode& node, const CMatVector3& position, int32_t faction,
                                   int32_t relation)
{
    SRouteArea* best = nullptr;
    float bestDistance = std::numeric_limits<float>::max();
    for (const auto& area : node.areas) {
        if (GetFactionRelation(area->faction, faction) != relation)
            continue;
        const float distance = area->centre.Distance(position);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = area.get();
        }
    }
    return best;
}

void TakePlace(SRouteEntry& entry, SBrainBehaviourTarget& target)
{
    target.placeKind = entry.role;
    target.position = entry.placement.position;
    target.facing = entry.placement.value;
    target.guardPoint = entry.area;
    target.place = &entry;
}

}  // namespace

CAIArmyController::CAIArmyController(CBaseRandom& random, const std::string& dataFolder)
    : templates(std::make_unique<std::vector<SAITemplate>>(LoadAITemplates(dataFolder))),
      random(&random),
      brainFactory(CreateBrain)
{
}

CAIArmyController::~CAIArmyController()
{
    Clear();
}

void CAIArmyController::BeginLevel(const CCombat& combat)
{
    CProximityGrid& extent = const_cast<CCombat&>(combat).GetPlayerGrid();
    grid = std::make_unique<CProximityGrid>(extent.GetMin(), extent.GetMax(), GRID_CELL_SIZE);
    controls.clear();
}

void CAIArmyController::Clear()
{
    grid.reset();
    controls.clear();
    guardPaths = nullptr;
    levelSide = nullptr;
}

CPlayerControlAI* CAIArmyController::AddControl(CPlayer& player, CCombat& combat, const SBrainBehaviour& assignment,
                                                const SBrainBehaviourTarget& target)
{
    const int32_t id = player.GetId();
    // The old control and the posts its brain held go first, so nothing of
    // it outlives the entry.
    RemoveControl(id);
    auto control = std::make_unique<CPlayerControlAI>(player, combat, *this);
    SetupBrain(assignment, *control, target);
    control->SetQueueMode(true);
    CPlayerControlAI* made = control.get();
    controls[id] = std::move(control);
    return made;
}

void CAIArmyController::SetupBrain(const SBrainBehaviour& givenAssignment, CPlayerControlAI& control,
                                   const SBrainBehaviourTarget& givenTarget)
{
    SBrainBehaviour assignment = givenAssignment;
    SBrainBehaviourTarget target = givenTarget;
    const int32_t id = control.GetCharacterId();
    // The posts of the brain it had are let go, also when no new brain
    // comes: a control without a brain holds nothing.
    bool freed = false;
    if (CBrain* old = control.GetBrain()) {
        const SBrainBehaviourTarget& held = old->GetInfo().target;
        if (HoldsPlaceKind(held.placeKind) && held.guardPoint != nullptr) {
            SLevelRouteNetwork::ReleaseEntriesOf(*held.guardPoint, held.placeKind, id);
            freed = true;
        }
    }
    // A brain kept past its freed post would go on guarding a place that
    // the next comer may take.
    const auto keepOrDrop = [&control, freed] {
        if (freed)
            control.DropBrain();
    };
    if (assignment.role < 0 || assignment.role >= AI_ROLE_COUNT) {
        keepOrDrop();
        return;
    }

    CPlayer& player = control.GetPlayer();
    const int32_t faction = player.GetFaction();
    SRouteNode* path = guardPaths != nullptr ? guardPaths->FindNodeById(assignment.areaId) : nullptr;
    switch (assignment.role) {
    case ROLE_ATTACKER:
        if (path != nullptr) {
            if (SRouteArea* point = NearestPointOfRelation(*path, player.GetPosition(), faction, RELATION_HOSTILE))
                target.guardPoint = point;
        }
        break;
    case ROLE_BUILDING_DEFENDER:
        if (target.guardPoint == nullptr && path != nullptr) {
            if (SRouteEntry* place = guardPaths->TakeEntry(*path, id, PlaceKindOfRole(ROLE_BUILDING_DEFENDER)))
                TakePlace(*place, target);
        }
        if (target.guardPoint != nullptr) {
            const bool patrols = target.place != nullptr && !target.place->path.points.empty();
            const bool far = target.position.Distance(target.guardPoint->centre) > POST_REACH;
            assignment.role = patrols || far ? ROLE_AREA_DEFENDER : ROLE_BUILDING_DEFENDER;
        } else {
            assignment.role = ROLE_SELF_DEFENDER;
            // Without a path to go by the character defends where it stands.
            CPlace spot(player.GetPosition(), 0.0f);
            if (path == nullptr || !guardPaths->RandomPointNearNode(*path, spot))
                spot = CPlace(player.GetPosition(), 0.0f);
            target.position = spot.position;
        }
        break;
    case ROLE_MILITIA:
        if (target.guardPoint == nullptr && path != nullptr) {
            if (SRouteEntry* place = guardPaths->TakeEntry(*path, id, PlaceKindOfRole(ROLE_MILITIA)))
                TakePlace(*place, target);
        }
        break;
    default: break;
    }

    control.SetAssignedRole(givenAssignment.role);
    const CBrainInfo info(assignment, control, target);
    std::unique_ptr<CBrain> brain = brainFactory ? brainFactory(assignment.role, info) : nullptr;
    if (brain == nullptr) {
        // Nobody would ever free a post that no brain remembers.
        if (HoldsPlaceKind(target.placeKind) && target.guardPoint != nullptr &&
            target.guardPoint != givenTarget.guardPoint)
            SLevelRouteNetwork::ReleaseEntriesOf(*target.guardPoint, target.placeKind, id);
        keepOrDrop();
        return;
    }
    control.SetBrain(std::move(brain));
}

CPlayerControlAI* CAIArmyController::FindControl(int32_t characterId)
{
    const auto found = controls.find(characterId);
    return found != controls.end() ? found->second.get() : nullptr;
}

const CPlayerControlAI* CAIArmyController::FindControl(int32_t characterId) const
{
    const auto found = controls.find(characterId);
    return found != controls.end() ? found->second.get() : nullptr;
}

std::unique_ptr<CPlayerControlAI> CAIArmyController::RemoveControl(int32_t characterId)
{
    const auto found = controls.find(characterId);
    if (found == controls.end())
        return nullptr;
    std::unique_ptr<CPlayerControlAI> control = std::move(found->second);
    controls.erase(found);
    // A character the AI lets go may stay in the level (taken over by the
    // human side): the posts its brain held, and those the level put it on
    // before any brain knew of them, are free for others.
    SetupBrain(SBrainBehaviour(), *control, SBrainBehaviourTarget());
    if (guardPaths != nullptr) {
        for (const auto& node : guardPaths->nodes) {
            for (const auto& area : node->areas) {
                for (int32_t role = 0; role < ROUTE_ROLE_COUNT; ++role)
                    SLevelRouteNetwork::ReleaseEntriesOf(*area, role, characterId);
            }
        }
    }
    return control;
}

void CAIArmyController::SetHelpCooldown(const std::vector<CPlayer*>& players)
{
    for (CPlayer* player : players) {
        CPlayerControlAI* control = player != nullptr ? FindControl(player->GetId()) : nullptr;
        if (control != nullptr && control->GetBrain() != nullptr)
            control->GetBrain()->GetInfo().helpCooldown = HELP_CALL_COOLDOWN;
    }
}

void CAIArmyController::DistributeHelpRequest(const SBrainHelpRequest& request)
{
    struct SCandidate {
        float score;
        CPlayerControlAI* control;
    };
    const float threshold = request.kind == 2 ? 10.0f : 2.0f;
    std::vector<SCandidate> kept;
    for (int32_t id : request.candidates) {
        CPlayerControlAI* control = FindControl(id);
        if (control == nullptr || control->GetBrain() == nullptr)
            continue;
        const float score = control->ComputeHelpScore(request);
        if (score < threshold)
            kept.push_back({score, control});
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const SCandidate& a, const SCandidate& b) { return a.score < b.score; });
    size_t count = 1000;
    if (request.kind == 0)
        count = 3 + size_t((uint64_t(random->NextUInt32()) * 3u) >> 32);
    count = std::min(count, kept.size());
    for (size_t i = 0; i < count; ++i)
        kept[i].control->GetBrain()->ReceiveHelpRequest(request);
}

void CAIArmyController::Update(float dt, CCombat& combat)
{
    if (grid != nullptr) {
        grid->Clear();
        for (const auto& [id, control] : controls) {
            if (control->GetPlayer().GetEntity() != nullptr)
                grid->Insert(id, control->GetPlayer().GetPosition());
        }
    }
    // A control may be removed only by the control set, between ticks.
    for (const auto& [id, control] : controls)
        control->Update(dt, combat);
    // The collection holds living players only.
    std::vector<CPlayer*> hostile;
    combat.CollectPlayersByRelation(hostile, FACTION_MILITIA, RELATION_HOSTILE);
    enemiesPresent = !hostile.empty();
    ReviewAttackers();
}

void CAIArmyController::ReviewAttackers()
{
    for (const auto& [id, control] : controls) {
        CBrain* brain = control->GetBrain();
        CPlayer& player = control->GetPlayer();
        if (brain == nullptr || brain->GetRole() != ROLE_ATTACKER || !player.IsAlive() ||
            player.GetCharacter().HasFlag(CWorldCharacter::FLAG_DYING | CWorldCharacter::FLAG_DEAD))
            continue;
        const int32_t faction = player.GetFaction();
        const SBrainBehaviour& assignment = brain->GetInfo().assignment;
        const SRouteNode* path = guardPaths != nullptr ? guardPaths->FindNodeById(assignment.areaId) : nullptr;
        const int32_t owner = path != nullptr ? path->faction : FACTION_ANY;
        if (GetFactionRelation(owner, faction) == RELATION_FRIENDLY) {
            SBrainBehaviour defend = assignment;
            defend.role = ROLE_BUILDING_DEFENDER;
            SetupBrain(defend, *control, SBrainBehaviourTarget(BRAIN_PLACE_NONE));
            continue;
        }
        const SRouteArea* point = brain->GetInfo().target.guardPoint;
        if (point != nullptr && GetFactionRelation(point->faction, faction) == RELATION_FRIENDLY) {
            const SBrainBehaviour again = assignment;
            SetupBrain(again, *control, SBrainBehaviourTarget(BRAIN_PLACE_NONE));
        }
    }
}

CKnowledgeAI* CAIArmyController::FindAllyKnowledge(int32_t characterId)
{
    CPlayerControlAI* control = FindControl(characterId);
    return control != nullptr ? &control->GetKnowledge() : nullptr;
}

}  // namespace Logic::Kv
