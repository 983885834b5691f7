/*
 * Runs entities on a Detour crowd while keeping the crossing of off-mesh links out of Detour's
 * hands. The mover owns the crowd and keeps arrays of its own beside it, indexed by agent; each
 * entity is a thin handle that looks its agent up by that index. Update prepares the agents, steps
 * the crowd, then undoes crossings the step began. An agent held at a link stays put until
 * SetOffMeshTraversal or SetMoveState sets it walking again. The move state in extras and Detour's
 * own agent state must change together, since the step obeys one and the checks around it read the
 * other.
 */
#include "navigation/NavMoveEntitiesQuillo.h"

#include "base/BaseRandom.h"
#include "navigation/NavMeshRECAST.h"
#include "navigation/NavQueryFilter.h"

#include <recastnavigation/DetourCommon.h>
#include <recastnavigation/DetourCrowd.h>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshQuery.h>

#include <cmath>

namespace {

// Presets of each entity type's second and third filters: corridor, and
// one that is built but not used. The first, for path requests, is the
// type's path preset.
constexpr int kTypeFilterPresets[kNavEntityTypeCount][CNavMoveEntitiesQuillo::kFiltersPerType - 1] = {
    {1, 5},
    {1, 5},
    {4, 5},
};

// The full set of wishes for an agent. The visibility bit is never passed on to Detour; AddEntity
// turns it into optimizeVisibility, which PrepareAgent acts on.
constexpr unsigned char kAgentUpdateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OBSTACLE_AVOIDANCE |
                                            DT_CROWD_SEPARATION | DT_CROWD_OPTIMIZE_VIS |
                                            DT_CROWD_OPTIMIZE_TOPO;

// Detour's crowd takes a link by itself within 2.25 radii of its start; the
// hold must come first, so it looks a little further.
constexpr float kLinkTriggerRadii = 2.25f;
// With a radius of 3 the hold reaches 3 * 2.25 + 0.5 = 7.25 units, against Detour's 6.75.
constexpr float kLinkTriggerMargin = 0.5f;
constexpr float kRemainingDistanceLimit = 1000000.0f;

// Detour's crossing lasts distance / maximum speed: with no speed it would
// never end and could not be taken back. The step runs slower agents at this
// speed, below the 1e-4 at which Detour moves an agent at all.
constexpr float kMinCrossingSpeed = 1.0e-5f;
// A step long enough to end any crossing Detour has begun.
constexpr float kEndCrossingStep = 1.0e30f;
// Detour's corridors hold fewer than 256 polygons.
constexpr int kMaxCorridorPolys = 255;

// Half sizes, so the box for adding is 60 units wide on each axis. Move targets may lie farther
// off the mesh than a spawn point, while leaving a link looks only close by.
const float kAddSearchHalfSize[3] = {30.0f, 30.0f, 30.0f};
const float kMoveSearchHalfSize[3] = {100.0f, 100.0f, 100.0f};
const float kLeaveLinkHalfSize[3] = {5.0f, 5.0f, 5.0f};


void ToVector(const float* v, CMatVector3& out)
{
    out.Set(v[0], v[1], v[2]);
}

}  // namespace

// Fills in the whole structure, so nothing the caller had in params survives. entityType is not
// checked here; AddEntity does that before it calls.
void NavQuilloAgentParams(int entityType, dtCrowdAgentParams& params)
{
    params = dtCrowdAgentParams{};
    params.radius = 3.0f;
    params.height = 18.0f;
    params.maxAcceleration = 8.0f;
    params.maxSpeed = 3.5f;
    params.collisionQueryRange = 24.0f;
    params.pathOptimizationRange = 90.0f;
    params.separationWeight = 2.0f;
    // Visibility shortcuts run here with the corridor filter, not in Detour's step.
    params.updateFlags = kAgentUpdateFlags & ~DT_CROWD_OPTIMIZE_VIS;
    params.obstacleAvoidanceType = 3;
    // Filter slots lie in groups of three per type, so type 2 starts at slot 6. The first slot of
    // a group is the path filter, which the crowd's own planning uses.
    params.queryFilterType = (unsigned char)(entityType * CNavMoveEntitiesQuillo::kFiltersPerType);
    params.userData = nullptr;
}

// Writes settings 0 to 3. Each starts as a copy of setting 0, which the first pass has already
// changed; that does no harm, because the fields changed are overwritten again in every pass.
// Agents use setting 3, the one with 7 divisions, 3 rings and depth 3.
void NavQuilloSetAvoidance(dtCrowd& crowd)
{
    constexpr int kSettings = CNavMoveEntitiesQuillo::kAvoidanceSettings;
    static constexpr unsigned char kAdaptive[kSettings][3] = {{5, 2, 1}, {5, 2, 2}, {7, 2, 3}, {7, 3, 3}};
    for (int i = 0; i < kSettings; ++i) {
        dtObstacleAvoidanceParams params = *crowd.getObstacleAvoidanceParams(0);
        params.velBias = 0.5f;
        params.adaptiveDivs = kAdaptive[i][0];
        params.adaptiveRings = kAdaptive[i][1];
        params.adaptiveDepth = kAdaptive[i][2];
        crowd.setObstacleAvoidanceParams(i, &params);
    }
}

CNavMoveEntities* CNavMeshRECAST::CreateEntityMover()
{
    return new CNavMoveEntitiesQuillo(*this);
}

CNavMoveEntitiesQuillo::CNavMoveEntitiesQuillo(CNavMeshRECAST& mesh) : mesh(mesh), crowd(dtAllocCrowd())
{
    for (int& flag : excluded)
        flag = 0;
    // When the crowd can't be set up, the pointer stays null for the mover's whole life: AddEntity
    // then returns null, Update does nothing and GetActiveAgent finds no one.
    if (crowd == nullptr || !crowd->init(kMaxAgents, kMaxAgentRadius, mesh.GetDetourNavMesh())) {
        dtFreeCrowd(crowd);
        crowd = nullptr;
        return;
    }
    NavQuilloSetAvoidance(*crowd);
    for (int type = 0; type < kNavEntityTypeCount; ++type) {
        for (int k = 0; k < kFiltersPerType; ++k) {
            // Slot 0 of a group takes the type's path preset, the other two come from the table
            // one column back. For type 2 and k = 1, slot 7 gets preset 4.
            const int preset = k == 0 ? NavEntityPathPreset(type) : kTypeFilterPresets[type][k - 1];
            NavMakeDetourFilter(preset, *crowd->getEditableFilter(type * kFiltersPerType + k));
        }
    }
}

CNavMoveEntitiesQuillo::~CNavMoveEntitiesQuillo()
{
    dtFreeCrowd(crowd);
}

// The single gate to an agent for the entities and the setters. getAgentCount is the size of the
// crowd's pool, not the number of agents in use, so the active flag has to be tested as well.
dtCrowdAgent* CNavMoveEntitiesQuillo::GetActiveAgent(int agentIndex) const
{
    if (crowd == nullptr || agentIndex < 0 || agentIndex >= crowd->getAgentCount())
        return nullptr;
    dtCrowdAgent* agent = crowd->getEditableAgent(agentIndex);
    return agent != nullptr && agent->active ? agent : nullptr;
}

// Neither the crowd nor the index is checked: call it only for an agent that GetActiveAgent has
// returned. The same holds for GetPathFilter.
const dtQueryFilter* CNavMoveEntitiesQuillo::GetCorridorFilter(int agentIndex) const
{
    return crowd->getFilter(extras[agentIndex].corridorFilter);
}

const dtQueryFilter* CNavMoveEntitiesQuillo::GetPathFilter(int agentIndex) const
{
    return crowd->getFilter(extras[agentIndex].pathFilter);
}

// Snaps the position to the mesh, adds an agent there and returns its handle. Null means an
// unknown type, no crowd, no polygon within the search box, or a full crowd.
CNavMoveEntity* CNavMoveEntitiesQuillo::AddEntity(int entityType, const CMatVector3& position)
{
    if (crowd == nullptr || entityType < 0 || entityType >= kNavEntityTypeCount)
        return nullptr;
    dtNavMeshQuery* query = mesh.GetDetourQuery();
    const dtQueryFilter* filter = NavPresetDetourFilter(1);
    const float start[3] = {position.x, position.y, position.z};
    float nearest[3] = {0.0f, 0.0f, 0.0f};
    dtPolyRef ref = 0;
    // findNearestPoly also succeeds when the box holds no polygon and then leaves ref at 0, so the
    // status alone is not enough.
    if (query == nullptr || dtStatusFailed(query->findNearestPoly(start, kAddSearchHalfSize, filter, &ref, nearest)) ||
        ref == 0)
        return nullptr;

    // Placed with the corridor filter, then the path filter for requests.
    dtCrowdAgentParams params;
    NavQuilloAgentParams(entityType, params);
    const unsigned char pathFilter = params.queryFilterType;
    // addAgent places the agent with the filter named in its parameters, so the corridor slot must
    // be set before the call and the path slot put back after it. For type 1 these are slots 4 and
    // 3.
    params.queryFilterType = (unsigned char)(pathFilter + 1);
    const int index = crowd->addAgent(nearest, &params);
    if (index < 0)
        return nullptr;
    params.queryFilterType = pathFilter;
    crowd->updateAgentParameters(index, &params);
    // The first target is the agent's own place, so a new agent has a target from the start and
    // IsAtRest is false until Rest is called.
    crowd->requestMoveTarget(index, ref, nearest);

    SAgentExtra& extra = extras[index];
    // The crowd hands out freed indexes again, so the record is cleared before it is filled.
    extra = SAgentExtra();
    // Nothing reads the factor; the draw is kept because it advances the
    // generator that shots also draw from.
    extra.randomFactor = float(BaseRand() % 10) / 9.0f;
    extra.pathFilter = pathFilter;
    extra.corridorFilter = pathFilter + 1;
    extra.optimizeVisibility = (kAgentUpdateFlags & DT_CROWD_OPTIMIZE_VIS) != 0;

    CNavMoveEntity* entity = new CNavMoveEntityQuillo(index, entityType, this, &mesh);
    entities[size_t(index)] = entity;
    return entity;
}

// Frees the index for a later AddEntity. The record goes back to its defaults, so a move state or
// link of the old agent can't pass to the next one.
void CNavMoveEntitiesQuillo::RemoveEntity(int agentIndex)
{
    if (agentIndex < 0 || agentIndex >= kMaxAgents)
        return;
    if (crowd != nullptr)
        crowd->removeAgent(agentIndex);
    extras[agentIndex] = SAgentExtra();
    entities[size_t(agentIndex)] = nullptr;
}

// One step of the whole crowd. What is changed just for the step, the active flags and the raised
// speeds, is put back right after it, before TakeBackCrossings looks at the agents.
void CNavMoveEntitiesQuillo::Update(float dt, float /*unused*/)
{
    if (crowd == nullptr)
        return;
    for (int i = 0; i < kMaxAgents; ++i) {
        excluded[i] = 0;
        dtCrowdAgent* agent = GetActiveAgent(i);
        if (agent == nullptr)
            continue;
        // Clearing the active flag also makes the slot look free to addAgent, so it may be off
        // only around the step. The excluded array records who has to be switched on again.
        if (extras[i].state == kNavMoveExcluded) {
            // Out of the active list for this step: not moved, not seen by others.
            agent->active = false;
            excluded[i] = 1;
            continue;
        }
        // Comes before the start is recorded, as it may shorten the corridor or hold the agent.
        // ReplanFromStart later relies on the position and polygon taken here.
        PrepareAgent(i, *agent, dt);
        SAgentStart& start = starts[i];
        dtVcopy(start.position, agent->npos);
        start.poly = agent->corridor.getFirstPoly();
        // Written as a negated comparison so that a NaN speed is raised too, along with zero and
        // negative ones.
        start.raisedSpeed = !(agent->params.maxSpeed >= kMinCrossingSpeed);
        if (start.raisedSpeed) {
            start.speed = agent->params.maxSpeed;
            agent->params.maxSpeed = kMinCrossingSpeed;
        }
    }
    crowd->update(dt, nullptr);
    for (int i = 0; i < kMaxAgents; ++i) {
        dtCrowdAgent* agent = crowd->getEditableAgent(i);
        if (excluded[i] != 0) {
            agent->active = true;
        } else if (agent->active && starts[i].raisedSpeed) {
            agent->params.maxSpeed = starts[i].speed;
            starts[i].raisedSpeed = false;
        }
    }
    TakeBackCrossings();
}

// Works in three passes: find the agents the step put on a link, end crossings still running, then
// set each agent back and hold it if the link is in reach. Crossings are ended before agents are
// set back, because a running one would go on moving its agent in later steps.
void CNavMoveEntitiesQuillo::TakeBackCrossings()
{
    // A walking agent ends the step where its corridor is; one that the
    // crowd took onto a link is off the mesh, or (a link with no length
    // across) back to walking with its corridor at the far end.
    bool crossed[kMaxAgents];
    bool crossing = false;
    bool stillOnLink = false;
    for (int i = 0; i < kMaxAgents; ++i) {
        crossed[i] = false;
        const dtCrowdAgent* agent = excluded[i] != 0 ? nullptr : GetActiveAgent(i);
        // Agents held by HoldOnLink are off the mesh as well, but on purpose. Their move state is
        // not walking, which keeps them from being taken for a crossing of Detour's.
        if (agent == nullptr || extras[i].state != kNavMoveWalking)
            continue;
        if (agent->state == DT_CROWDAGENT_STATE_OFFMESH) {
            crossed[i] = true;
            stillOnLink = true;
        } else if (agent->state == DT_CROWDAGENT_STATE_WALKING) {
            // The distance is squared, so the limit of 1e-6 means a gap of 0.001 units.
            crossed[i] = dtVdistSqr(agent->npos, agent->corridor.getPos()) > 1.0e-6f;
        }
        crossing = crossing || crossed[i];
    }
    if (!crossing)
        return;
    if (stillOnLink) {
        // Detour's crossing runs on in every step until its time is up; one
        // more step with only these agents in it ends it where they stand.
        bool active[kMaxAgents];
        for (int i = 0; i < kMaxAgents; ++i) {
            dtCrowdAgent* agent = crowd->getEditableAgent(i);
            active[i] = agent->active;
            // Everyone else must sit this step out, since its huge duration would move and steer
            // them too. An agent already back to walking has no crossing left to end.
            agent->active = active[i] && crossed[i] && agent->state == DT_CROWDAGENT_STATE_OFFMESH;
        }
        // The longest crossings come from the raised speed: 10000 units at 1e-5 give times around
        // 1e9, still far below 1e30. Positions spoiled by this step don't matter, as
        // ReplanFromStart restores them.
        crowd->update(kEndCrossingStep, nullptr);
        for (int i = 0; i < kMaxAgents; ++i)
            crowd->getEditableAgent(i)->active = active[i];
    }
    for (int i = 0; i < kMaxAgents; ++i) {
        if (!crossed[i])
            continue;
        dtCrowdAgent& agent = *crowd->getEditableAgent(i);
        // The new corridor has to exist first, because HoldIfAtLink takes its corners from it. If
        // no link is within reach, the agent simply walks on from its old place.
        ReplanFromStart(i, agent);
        HoldIfAtLink(i, agent);
    }
}

void CNavMoveEntitiesQuillo::ReplanFromStart(int agentIndex, dtCrowdAgent& agent)
{
    dtNavMeshQuery* query = mesh.GetDetourQuery();
    const dtQueryFilter* filter = GetPathFilter(agentIndex);
    dtVcopy(agent.npos, starts[agentIndex].position);
    dtPolyRef start = starts[agentIndex].poly;
    // The recorded polygon may be gone from the mesh or refused by the path filter. The nearest
    // accepted one then takes its place and the agent is moved onto it.
    if (!query->isValidPolyRef(start, filter)) {
        float nearest[3];
        start = 0;
        if (dtStatusSucceed(query->findNearestPoly(agent.npos, crowd->getQueryHalfExtents(), filter, &start, nearest)) &&
            start != 0)
            dtVcopy(agent.npos, nearest);
    }
    // With no polygon near, the agent is marked invalid and its corridor is empty, so HoldIfAtLink
    // leaves it alone.
    agent.state = start != 0 ? DT_CROWDAGENT_STATE_WALKING : DT_CROWDAGENT_STATE_INVALID;
    agent.corridor.reset(start, agent.npos);
    agent.boundary.reset();
    // Corners, neighbours and velocities all belong to the far side of the link or to the undone
    // step. With no corners, PrepareAgent skips the agent until the crowd has found new ones.
    agent.ncorners = 0;
    agent.nneis = 0;
    agent.desiredSpeed = 0.0f;
    dtVset(agent.dvel, 0.0f, 0.0f, 0.0f);
    dtVset(agent.nvel, 0.0f, 0.0f, 0.0f);
    dtVset(agent.vel, 0.0f, 0.0f, 0.0f);
    if (start == 0 || agent.targetRef == 0 || agent.targetState == DT_CROWDAGENT_TARGET_NONE ||
        agent.targetState == DT_CROWDAGENT_TARGET_VELOCITY)
        return;
    dtPolyRef path[kMaxCorridorPolys];
    int count = 0;
    // If no path is found, the agent keeps the one-polygon corridor set above, and its target and
    // target state stay as they were.
    if (dtStatusFailed(query->findPath(start, agent.targetRef, agent.npos, agent.targetPos, filter, path, &count,
                                       kMaxCorridorPolys)) ||
        count == 0)
        return;
    float end[3];
    dtVcopy(end, agent.targetPos);
    // A path can end short of the target when the target can't be reached or the buffer is full.
    // The corridor's end must lie in its last polygon, so the target is moved to the closest point
    // there; agent.targetPos keeps the real one.
    if (path[count - 1] != agent.targetRef &&
        dtStatusFailed(query->closestPointOnPoly(path[count - 1], agent.targetPos, end, nullptr)))
        return;
    agent.corridor.setCorridor(end, path, count);
    // The path is complete here, so a request still pending counts as answered.
    agent.targetState = DT_CROWDAGENT_TARGET_VALID;
    agent.targetReplanTime = 0.0f;
}

// Acts on walking agents that have a target and corners from an earlier step. The rough distance
// test here spares most of them the fresh corner search in HoldIfAtLink.
void CNavMoveEntitiesQuillo::PrepareAgent(int agentIndex, dtCrowdAgent& agent, float dt)
{
    if (extras[agentIndex].state != kNavMoveWalking || agent.state != DT_CROWDAGENT_STATE_WALKING)
        return;
    if (agent.targetState == DT_CROWDAGENT_TARGET_NONE || agent.targetState == DT_CROWDAGENT_TARGET_VELOCITY ||
        agent.corridor.getPathCount() == 0 || agent.ncorners == 0)
        return;
    // The corners the crowd found last step: the agent has moved at most one
    // step along them since.
    dtNavMeshQuery* query = mesh.GetDetourQuery();
    const dtQueryFilter* filter = GetCorridorFilter(agentIndex);
    if (extras[agentIndex].optimizeVisibility) {
        // Aims at the second corner when there is one, so that the shortcut can cut past the
        // first.
        const float* next = &agent.cornerVerts[(agent.ncorners > 1 ? 1 : 0) * 3];
        agent.corridor.optimizePathVisibility(next, agent.params.pathOptimizationRange, query, filter);
    }
    const float reach = agent.params.radius * kLinkTriggerRadii + kLinkTriggerMargin;
    // The corners are a step old, so the test is widened by twice the distance the agent can cover
    // in one step. At speed 3.5 and dt 0.1 that makes 7.25 + 0.7 = 7.95 units.
    const float near = reach + 2.0f * agent.params.maxSpeed * dt;
    // Detour ends the corner list at the first off-mesh link, so just the last corner can be one.
    const int last = agent.ncorners - 1;
    const bool linkAhead = (agent.cornerFlags[last] & DT_STRAIGHTPATH_OFFMESH_CONNECTION) != 0;
    // A link may also hide behind a full set of corners.
    if (!linkAhead && agent.ncorners < DT_CROWDAGENT_MAX_CORNERS)
        return;
    if (dtVdist2DSqr(agent.npos, &agent.cornerVerts[last * 3]) >= near * near)
        return;
    HoldIfAtLink(agentIndex, agent);
}

bool CNavMoveEntitiesQuillo::HoldIfAtLink(int agentIndex, dtCrowdAgent& agent)
{
    if (agent.state != DT_CROWDAGENT_STATE_WALKING || agent.corridor.getPathCount() == 0)
        return false;
    float corners[DT_CROWDAGENT_MAX_CORNERS * 3];
    unsigned char flags[DT_CROWDAGENT_MAX_CORNERS];
    dtPolyRef polys[DT_CROWDAGENT_MAX_CORNERS];
    // Searched anew because the stored corners may be stale: the shortcut may have changed the
    // corridor, or ReplanFromStart has cleared them.
    const int count = agent.corridor.findCorners(corners, flags, polys, DT_CROWDAGENT_MAX_CORNERS,
                                                 mesh.GetDetourQuery(), GetCorridorFilter(agentIndex));
    if (count == 0 || (flags[count - 1] & DT_STRAIGHTPATH_OFFMESH_CONNECTION) == 0)
        return false;
    const float reach = agent.params.radius * kLinkTriggerRadii + kLinkTriggerMargin;
    // Distances are measured in the ground plane, so a link start above or below the agent counts
    // as near.
    if (dtVdist2DSqr(agent.npos, &corners[(count - 1) * 3]) >= reach * reach)
        return false;
    HoldOnLink(agentIndex, agent, polys[count - 1]);
    return true;
}

// Leaves the corridor and the target alone: FinishLink needs the link still in the corridor to
// carry on past it.
void CNavMoveEntitiesQuillo::HoldOnLink(int agentIndex, dtCrowdAgent& agent, uint32_t link)
{
    // Detour's crowd leaves an agent that is off the mesh where it stands
    // while no crossing of its own runs.
    extras[agentIndex].state = kNavMoveOnLink;
    extras[agentIndex].link = link;
    agent.state = DT_CROWDAGENT_STATE_OFFMESH;
    agent.ncorners = 0;
    agent.nneis = 0;
    dtVset(agent.dvel, 0.0f, 0.0f, 0.0f);
    dtVset(agent.nvel, 0.0f, 0.0f, 0.0f);
    dtVset(agent.vel, 0.0f, 0.0f, 0.0f);
}

// Expects the agent to have been moved to where the climb ended. It first tries to keep the rest
// of the old corridor; failing that, it starts a new one from the nearest polygon. In either case
// the agent ends up walking, with no link.
void CNavMoveEntitiesQuillo::FinishLink(int agentIndex, dtCrowdAgent& agent, uint32_t link)
{
    dtNavMeshQuery* query = mesh.GetDetourQuery();
    const dtQueryFilter* filter = GetCorridorFilter(agentIndex);
    bool moved = false;
    // Only the link the agent was held at may be skipped in the corridor. Zero or another link
    // goes to the fallback below.
    if (link != 0 && link == extras[agentIndex].link) {
        dtPolyRef refs[2] = {0, 0};
        float startPos[3];
        float endPos[3];
        // Drops the corridor up to and including the link, and fails if the link is not in it.
        // After that movePosition pulls the corridor's start from the link's end to the agent.
        if (agent.corridor.moveOverOffmeshConnection(link, refs, startPos, endPos, query)) {
            // The climb has put the agent at the far end; the corridor follows it there.
            moved = agent.corridor.movePosition(agent.npos, query, filter);
            if (moved)
                dtVcopy(agent.npos, agent.corridor.getPos());
        }
    }
    if (!moved) {
        dtQueryFilter acceptAll;
        NavMakeAcceptAllFilter(acceptAll);
        dtPolyRef ref = 0;
        float nearest[3];
        // If nothing lies within 5 units, the position and corridor stay as they are, and the
        // agent still goes back to walking.
        if (dtStatusSucceed(query->findNearestPoly(agent.npos, kLeaveLinkHalfSize, &acceptAll, &ref, nearest)) &&
            ref != 0) {
            agent.corridor.reset(ref, nearest);
            dtVcopy(agent.npos, nearest);
            // The corridor lost its way to the target: ask for it again.
            if (agent.targetState == DT_CROWDAGENT_TARGET_VALID && agent.targetRef != 0)
                crowd->requestMoveTarget(agentIndex, agent.targetRef, agent.targetPos);
        }
    }
    dtVset(agent.vel, 0.0f, 0.0f, 0.0f);
    dtVset(agent.dvel, 0.0f, 0.0f, 0.0f);
    // The walls stored here were gathered on the near side of the link.
    agent.boundary.reset();
    agent.state = DT_CROWDAGENT_STATE_WALKING;
    extras[agentIndex].link = 0;
    extras[agentIndex].state = kNavMoveWalking;
}

int CNavMoveEntitiesQuillo::GetMoveState(int agentIndex) const
{
    return agentIndex >= 0 && agentIndex < kMaxAgents ? extras[agentIndex].state : kNavMoveWalking;
}

// Sets the rules' state and, for walking and on-link, Detour's to match. Exclusion needs no Detour
// state, because Update takes the agent out by its active flag. Unlike FinishLink, this leaves the
// corridor and the stored link as they are.
void CNavMoveEntitiesQuillo::SetMoveState(int agentIndex, int state)
{
    dtCrowdAgent* agent = GetActiveAgent(agentIndex);
    if (agent == nullptr)
        return;
    extras[agentIndex].state = state;
    if (state == kNavMoveWalking) {
        extras[agentIndex].offMesh = false;
        agent->state = DT_CROWDAGENT_STATE_WALKING;
    } else if (state == kNavMoveOnLink) {
        agent->state = DT_CROWDAGENT_STATE_OFFMESH;
    }
}

uint32_t CNavMoveEntitiesQuillo::GetOffMeshLink(int agentIndex) const
{
    return agentIndex >= 0 && agentIndex < kMaxAgents ? extras[agentIndex].link : 0;
}

// Entering holds the agent at the given link, even if HoldIfAtLink never did; leaving must name
// the same link to keep the old corridor.
void CNavMoveEntitiesQuillo::SetOffMeshTraversal(int agentIndex, uint32_t link, bool entering)
{
    dtCrowdAgent* agent = GetActiveAgent(agentIndex);
    if (agent == nullptr)
        return;
    if (entering) {
        HoldOnLink(agentIndex, *agent, link);
        extras[agentIndex].offMesh = true;
        return;
    }
    FinishLink(agentIndex, *agent, link);
    extras[agentIndex].offMesh = false;
}

float CNavMoveEntitiesQuillo::GetRandomFactor(int agentIndex) const
{
    return agentIndex >= 0 && agentIndex < kMaxAgents ? extras[agentIndex].randomFactor : 0.0f;
}

// Keeps both pointers in their own types, since the calls below need more than the base class
// offers. Neither object is deleted here, and both must outlive the entity's use.
CNavMoveEntityQuillo::CNavMoveEntityQuillo(int agentIndex, int entityType, CNavMoveEntitiesQuillo* mover,
                                           CNavMeshRECAST* mesh)
    : CNavMoveEntity(agentIndex, entityType, mover, mesh), crowdMover(mover), meshRecast(mesh)
{
}

// Looked up afresh on every call, because the agent can be removed while the entity still exists.
// Callers must handle null.
dtCrowdAgent* CNavMoveEntityQuillo::Agent() const
{
    return crowdMover->GetActiveAgent(agentIndex);
}

// Without an active agent the output is left untouched, as in the two velocity getters;
// GetMoveTarget writes zeros instead.
void CNavMoveEntityQuillo::GetPosition(CMatVector3& position) const
{
    if (const dtCrowdAgent* agent = Agent())
        ToVector(agent->npos, position);
}

// Moves just the agent's point, not its corridor. During a climb this is what carries the agent
// along, and FinishLink brings the corridor after it.
bool CNavMoveEntityQuillo::SetPosition(const CMatVector3& position)
{
    if (dtCrowdAgent* agent = Agent())
        dtVset(agent->npos, position.x, position.y, position.z);
    return true;
}

void CNavMoveEntityQuillo::GetVelocity(CMatVector3& velocity) const
{
    if (const dtCrowdAgent* agent = Agent())
        ToVector(agent->vel, velocity);
}

void CNavMoveEntityQuillo::GetDesiredVelocity(CMatVector3& velocity) const
{
    if (const dtCrowdAgent* agent = Agent())
        ToVector(agent->dvel, velocity);
}

float CNavMoveEntityQuillo::GetMaxSpeed() const
{
    const dtCrowdAgent* agent = Agent();
    return agent != nullptr ? agent->params.maxSpeed : 0.0f;
}

float CNavMoveEntityQuillo::GetMaxAcceleration() const
{
    const dtCrowdAgent* agent = Agent();
    return agent != nullptr ? agent->params.maxAcceleration : 0.0f;
}

// Zero is allowed: Update lends such an agent a tiny speed for the step and then restores the
// value.
void CNavMoveEntityQuillo::SetMaxSpeed(float value)
{
    if (dtCrowdAgent* agent = Agent())
        agent->params.maxSpeed = value;
}

void CNavMoveEntityQuillo::SetMaxAcceleration(float value)
{
    if (dtCrowdAgent* agent = Agent())
        agent->params.maxAcceleration = value;
}

// Snaps the wish to the mesh with the type's path preset and hands it to the crowd, which plans
// the way in later steps. On success position becomes the snapped point; on failure it is
// unchanged and the old target stays.
bool CNavMoveEntityQuillo::RequestMove(CMatVector3& position)
{
    dtCrowdAgent* agent = Agent();
    if (agent == nullptr)
        return false;
    const dtQueryFilter* filter = NavPresetDetourFilter(NavEntityPathPreset(entityType));
    const float start[3] = {position.x, position.y, position.z};
    float nearest[3];
    dtPolyRef ref = 0;
    if (filter == nullptr ||
        dtStatusFailed(meshRecast->GetDetourQuery()->findNearestPoly(start, kMoveSearchHalfSize, filter, &ref,
                                                                      nearest)) ||
        ref == 0)
        return false;
    if (!crowdMover->GetCrowd()->requestMoveTarget(agentIndex, ref, nearest))
        return false;
    ToVector(nearest, position);
    return true;
}

// Has no brake of its own: it replaces the target with a point close ahead and lets the crowd slow
// down. The agent keeps a target, so IsAtRest stays false until Rest is called.
void CNavMoveEntityQuillo::Stop()
{
    const dtCrowdAgent* agent = Agent();
    if (agent == nullptr)
        return;
    const float speed = dtVlen(agent->vel);
    const float acceleration = agent->params.maxAcceleration;
    // The negated tests catch NaN too, and keep a zero acceleration out of the division below.
    if (!(speed > 0.0f) || !(acceleration > 0.0f)) {
        // Not under way yet: a walk asked for but not started must not
        // start once the order is gone, so it comes to rest where it stands.
        if (agent->targetState != DT_CROWDAGENT_TARGET_NONE && dtVdist2D(agent->targetPos, agent->npos) > 0.0f) {
            CMatVector3 here(agent->npos[0], agent->npos[1], agent->npos[2]);
            RequestMove(here);
        }
        return;
    }
    // Where the agent comes to rest braking at full deceleration.
    const float reach = speed / (2.0f * acceleration);
    CMatVector3 target(agent->npos[0] + agent->vel[0] * reach, agent->npos[1] + agent->vel[1] * reach,
                       agent->npos[2] + agent->vel[2] * reach);
    RequestMove(target);
}

// Measures the shortest line through the corridor, not the straight distance to the target. It
// ends at the corridor's end, which can fall short of the requested target. No agent, no corridor
// or a failed query gives 0.
float CNavMoveEntityQuillo::GetRemainingDistance() const
{
    const dtCrowdAgent* agent = Agent();
    if (agent == nullptr || agent->corridor.getPathCount() == 0)
        return 0.0f;
    static constexpr int kMaxPoints = CNavMeshRECAST::kMaxPathPolys;
    float points[kMaxPoints * 3];
    int count = 0;
    if (dtStatusFailed(meshRecast->GetDetourQuery()->findStraightPath(
            agent->corridor.getPos(), agent->corridor.getTarget(), agent->corridor.getPath(),
            agent->corridor.getPathCount(), points, nullptr, nullptr, &count, kMaxPoints)))
        return 0.0f;
    float distance = 0.0f;
    for (int i = 1; i < count && distance < kRemainingDistanceLimit; ++i)
        distance += dtVdist(&points[(i - 1) * 3], &points[i * 3]);
    // A sum that became NaN fails this comparison as well and comes out as the limit.
    return distance < kRemainingDistanceLimit ? distance : kRemainingDistanceLimit;
}

void CNavMoveEntityQuillo::GetMoveTarget(CMatVector3& target) const
{
    const dtCrowdAgent* agent = Agent();
    if (agent == nullptr) {
        target.Set(0.0f, 0.0f, 0.0f);
        return;
    }
    ToVector(agent->targetPos, target);
}

int CNavMoveEntityQuillo::GetMoveState() const
{
    return crowdMover->GetMoveState(agentIndex);
}

void CNavMoveEntityQuillo::SetMoveState(int state)
{
    crowdMover->SetMoveState(agentIndex, state);
}

uint32_t CNavMoveEntityQuillo::GetOffMeshLink() const
{
    return crowdMover->GetOffMeshLink(agentIndex);
}

void CNavMoveEntityQuillo::SetOffMeshTraversal(uint32_t link, bool entering)
{
    crowdMover->SetOffMeshTraversal(agentIndex, link, entering);
}

// Returns the first match among the next count polygons of the corridor, or 0. The area must be
// equal, and every bit in flags must be set: with flags 6, a polygon with 7 matches and one with 4
// does not.
uint32_t CNavMoveEntityQuillo::FindCorridorPoly(uint8_t area, uint16_t flags, int count) const
{
    const dtCrowdAgent* agent = Agent();
    if (agent == nullptr)
        return 0;
    const int pathCount = agent->corridor.getPathCount();
    const dtPolyRef* path = agent->corridor.getPath();
    for (int i = 0; i < count && i < pathCount; ++i) {
        if (meshRecast->GetPolyArea(path[i]) == area && (meshRecast->GetPolyFlags(path[i]) & flags) == flags)
            return path[i];
    }
    return 0;
}

// With its stored walls gone, a walking agent has them gathered again in the crowd's next step.
void CNavMoveEntityQuillo::ResetBoundary()
{
    if (dtCrowdAgent* agent = Agent())
        agent->boundary.reset();
}

// Drops the target altogether, where Stop only moves it. The agent keeps its place and the polygon
// it stands on, and a later Stop asks for no new move because there is no target.
void CNavMoveEntityQuillo::Rest()
{
    dtCrowdAgent* agent = Agent();
    if (agent == nullptr)
        return;
    crowdMover->GetCrowd()->resetMoveTarget(agentIndex);
    // Everything the crowd keeps from the way here goes too: the corridor,
    // the walls around, the timers of its replanning and shortcuts.
    agent->corridor.reset(agent->corridor.getFirstPoly(), agent->npos);
    agent->boundary.reset();
    agent->partial = false;
    agent->topologyOptTime = 0.0f;
    agent->targetReplanTime = 0.0f;
    agent->ncorners = 0;
    agent->desiredSpeed = 0.0f;
    dtVset(agent->dvel, 0.0f, 0.0f, 0.0f);
    dtVset(agent->nvel, 0.0f, 0.0f, 0.0f);
    dtVset(agent->vel, 0.0f, 0.0f, 0.0f);
}

bool CNavMoveEntityQuillo::IsAtRest() const
{
    const dtCrowdAgent* agent = Agent();
    // An entity without an active agent counts as resting. The exact comparison with zero works
    // because Rest writes plain zeros into the velocity.
    return agent == nullptr || (agent->targetState == DT_CROWDAGENT_TARGET_NONE && dtVlenSqr(agent->vel) == 0.0f);
}
