// The crowd mover over Detour's crowd on the level's mesh. Unlike Detour's
// own crowd, an agent that reaches an off-mesh link (a ladder) does not cross
// it by itself: it stops there, reports the link, and waits until the climb
// releases it (SetOffMeshTraversal). Each agent also has a second filter,
// used for its corridor: placement and visibility shortcuts.
//
// Detour's crowd takes a link in the same step that gives an agent a new
// corridor (a move request, a replan, a shortcut), before anything outside
// can look; such a crossing is taken back after the step and the agent is
// held where it stood.
#pragma once

#include "navigation/NavMoveEntities.h"

#include <cstdint>

class CNavMeshRECAST;
class dtCrowd;
struct dtCrowdAgent;
struct dtCrowdAgentParams;
class dtQueryFilter;

// The agent parameters and avoidance settings the mover runs its crowd with;
// apart so that a bare Detour crowd can be set up the same way to compare.
void NavQuilloAgentParams(int entityType, dtCrowdAgentParams& params);
void NavQuilloSetAvoidance(dtCrowd& crowd);

class CNavMoveEntitiesQuillo : public CNavMoveEntities {
public:
    static constexpr float kMaxAgentRadius = 3.0f;
    static constexpr int kAvoidanceSettings = 4;
    static constexpr int kFiltersPerType = 3;

    // The crowd keeps referring to the mesh's Detour objects, which live as
    // long as the mesh; the mesh must outlive the mover.
    explicit CNavMoveEntitiesQuillo(CNavMeshRECAST& mesh);
    ~CNavMoveEntitiesQuillo() override;

    CNavMoveEntity* AddEntity(int entityType, const CMatVector3& position) override;
    void RemoveEntity(int agentIndex) override;
    void Update(float dt, float unused) override;

    // For the entities.
    dtCrowd* GetCrowd() const { return crowd; }
    CNavMeshRECAST& GetMesh() const { return mesh; }
    // Null for an index outside the crowd or an agent that is not active.
    dtCrowdAgent* GetActiveAgent(int agentIndex) const;
    const dtQueryFilter* GetCorridorFilter(int agentIndex) const;
    const dtQueryFilter* GetPathFilter(int agentIndex) const;

    int GetMoveState(int agentIndex) const;
    void SetMoveState(int agentIndex, int state);
    uint32_t GetOffMeshLink(int agentIndex) const;
    void SetOffMeshTraversal(int agentIndex, uint32_t link, bool entering);
    float GetRandomFactor(int agentIndex) const;

private:
    // Where an agent stood before the crowd's step.
    struct SAgentStart {
        float position[3] = {0.0f, 0.0f, 0.0f};
        uint32_t poly = 0;
        // The maximum speed the agent had, when the step ran it faster.
        float speed = 0.0f;
        bool raisedSpeed = false;
    };
    struct SAgentExtra {
        float randomFactor = 0.0f;
        int pathFilter = 0;
        int corridorFilter = 0;
        uint32_t link = 0;  // the off-mesh link the agent stands on
        int state = kNavMoveWalking;
        bool offMesh = false;  // set by the rules while a climb runs
        bool optimizeVisibility = true;
    };

    // Before the crowd's step: corridor shortcuts with the second filter,
    // and agents that reached an off-mesh link are held there (Detour's
    // crowd would take the link within 2.25 radii in this step).
    void PrepareAgent(int agentIndex, dtCrowdAgent& agent, float dt);
    // Holds the agent when its corners, as the crowd finds them now, end at
    // a link within the crowd's reach.
    bool HoldIfAtLink(int agentIndex, dtCrowdAgent& agent);
    void HoldOnLink(int agentIndex, dtCrowdAgent& agent, uint32_t link);
    // After the step: every link the crowd took by itself is taken back.
    void TakeBackCrossings();
    // Puts the agent back where it stood before the step, with a corridor
    // planned from there to its target.
    void ReplanFromStart(int agentIndex, dtCrowdAgent& agent);
    // Leaving a link: the corridor past the link, else onto the nearest polygon.
    void FinishLink(int agentIndex, dtCrowdAgent& agent, uint32_t link);

    CNavMeshRECAST& mesh;
    dtCrowd* crowd = nullptr;
    SAgentExtra extras[kMaxAgents];
    SAgentStart starts[kMaxAgents];
    // Agents switched off around the crowd step (state 2).
    int excluded[kMaxAgents];
};

class CNavMoveEntityQuillo : public CNavMoveEntity {
public:
    CNavMoveEntityQuillo(int agentIndex, int entityType, CNavMoveEntitiesQuillo* mover, CNavMeshRECAST* mesh);

    void GetPosition(CMatVector3& position) const override;
    bool SetPosition(const CMatVector3& position) override;
    void GetVelocity(CMatVector3& velocity) const override;
    void GetDesiredVelocity(CMatVector3& velocity) const override;
    float GetMaxSpeed() const override;
    float GetMaxAcceleration() const override;
    void SetMaxSpeed(float value) override;
    void SetMaxAcceleration(float value) override;
    bool RequestMove(CMatVector3& position) override;
    void Stop() override;
    float GetRemainingDistance() const override;
    void GetMoveTarget(CMatVector3& target) const override;
    int GetMoveState() const override;
    void SetMoveState(int state) override;
    uint32_t GetOffMeshLink() const override;
    void SetOffMeshTraversal(uint32_t link, bool entering) override;
    uint32_t FindCorridorPoly(uint8_t area, uint16_t flags, int count) const override;
    void ResetBoundary() override;
    void Rest() override;
    bool IsAtRest() const override;

private:
    dtCrowdAgent* Agent() const;

    CNavMoveEntitiesQuillo* crowdMover;
    CNavMeshRECAST* meshRecast;
};
