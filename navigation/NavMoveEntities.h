// The crowd mover's interface and the walking entities it moves: every
// walking character of a tactical level is one agent, through which its
// actions request a move target, read position and velocity, stop, and pass
// off-mesh links such as ladders.
#pragma once

#include "math/MatVector.h"

#include <cstdint>
#include <vector>

class CNavMesh;
class CNavMoveEntities;
class CNavMoveEntity;
class CNavPath;

class CNavMoveEntityObserver {
public:
    virtual void OnNavMoveEntityA(CNavMoveEntity& entity) = 0;
    virtual void OnNavMoveEntityB(CNavMoveEntity& entity) = 0;

protected:
    ~CNavMoveEntityObserver() = default;
};

// Agent states as the rules see them.
enum ENavMoveState : int {
    kNavMoveWalking = 0,
    kNavMoveOnLink = 1,    // standing on an off-mesh link until the rules release it
    kNavMoveExcluded = 2,  // left out of the crowd update
};

// Entity types; each selects its filter presets.
constexpr int kNavEntityTypeCount = 3;
// The preset of a type's path requests; -1 for an unknown type.
int NavEntityPathPreset(int entityType);

class CNavMoveEntity {
public:
    static constexpr float kNoPathLength = 3.4028235e38f;

    CNavMoveEntity(int agentIndex, int entityType, CNavMoveEntities* mover, CNavMesh* mesh);
    virtual ~CNavMoveEntity() = default;
    CNavMoveEntity(const CNavMoveEntity&) = delete;
    CNavMoveEntity& operator=(const CNavMoveEntity&) = delete;

    // Removes the agent from the mover, then deletes the entity.
    virtual void Release();
    virtual void NotifyObserversA();
    virtual void NotifyObserversB();

    virtual void GetPosition(CMatVector3& position) const = 0;
    // Writes the position as given, without snapping it onto the mesh.
    virtual bool SetPosition(const CMatVector3& position) = 0;
    virtual void GetVelocity(CMatVector3& velocity) const = 0;
    virtual void GetDesiredVelocity(CMatVector3& velocity) const = 0;
    virtual float GetMaxSpeed() const = 0;
    virtual float GetMaxAcceleration() const = 0;
    virtual void SetMaxSpeed(float value) = 0;
    virtual void SetMaxAcceleration(float value) = 0;
    // Moves the position onto the mesh and asks the crowd to walk there.
    virtual bool RequestMove(CMatVector3& position) = 0;
    // Brakes to the point where the current speed runs out.
    virtual void Stop() = 0;
    virtual float GetRemainingDistance() const = 0;
    virtual void GetMoveTarget(CMatVector3& target) const = 0;
    virtual int GetMoveState() const = 0;
    virtual void SetMoveState(int state) = 0;
    // The link the agent stands on, 0 when none.
    virtual uint32_t GetOffMeshLink() const = 0;
    // Entering holds the agent on the link; leaving puts it back on the mesh
    // past the link and lets it walk on.
    virtual void SetOffMeshTraversal(uint32_t link, bool entering) = 0;
    // The first of the next count corridor polygons of the area whose flags
    // hold all of the given ones; 0 when none.
    virtual uint32_t FindCorridorPoly(uint8_t area, uint16_t flags, int count) const = 0;
    virtual void ResetBoundary() = 0;
    // Drops the move target and all motion: the agent stands where it is,
    // and the crowd neither steers it, nor plans for it, nor pushes it off
    // its place to keep apart from others (only overlaps are resolved). The
    // agent's state is then the same however it came to stand, so that a
    // game carries on alike whether it was saved and loaded or not.
    virtual void Rest() {}
    // No move target and no velocity.
    virtual bool IsAtRest() const { return true; }

    bool FindPath(CNavPath& path);
    bool SnapToMesh(CMatVector3& position, int extents);
    bool CanReach(const CMatVector3& target);
    // kNoPathLength when no path reaches the target.
    float GetPathLengthTo(const CMatVector3& target);

    // Observers are not owned; notified in the order added.
    void AddObserver(CNavMoveEntityObserver* observer);
    void RemoveObserver(CNavMoveEntityObserver* observer);

    int GetAgentIndex() const { return agentIndex; }
    int GetEntityType() const { return entityType; }

protected:
    int agentIndex;
    int entityType;
    std::vector<CNavMoveEntityObserver*> observers;
    CNavMoveEntities* mover;
    CNavMesh* mesh;
};

class CNavMoveEntities {
public:
    static constexpr int kMaxAgents = 256;

    CNavMoveEntities() : entities(kMaxAgents, nullptr) {}
    virtual ~CNavMoveEntities() = default;
    CNavMoveEntities(const CNavMoveEntities&) = delete;
    CNavMoveEntities& operator=(const CNavMoveEntities&) = delete;

    // Null when the position is not near the mesh or every agent slot is taken.
    virtual CNavMoveEntity* AddEntity(int entityType, const CMatVector3& position) = 0;
    virtual void RemoveEntity(int agentIndex) = 0;
    // One crowd step; the second argument is not used.
    virtual void Update(float dt, float unused) = 0;

    // Null where no agent lives.
    CNavMoveEntity* GetEntity(int agentIndex) const
    {
        return agentIndex >= 0 && agentIndex < kMaxAgents ? entities[size_t(agentIndex)] : nullptr;
    }

protected:
    // Indexed by agent; not owned (an entity deletes itself through Release).
    std::vector<CNavMoveEntity*> entities;
};
