/*
 * Answers an agent's route questions and keeps its observer list. Each query goes straight to the
 * mesh under the filter preset of the entity's type, so path, snap and reach tests share one
 * preset. Where a start point is needed, it comes from the derived class through GetPosition.
 */
#include "navigation/NavMoveEntities.h"

#include "navigation/NavMesh.h"
#include "navigation/NavPath.h"

#include <algorithm>

int NavEntityPathPreset(int entityType)
{
    // The player's own characters (type 0) plan through closed doors as
    // the others do: a walk opens the closed door on its way. Locked doors
    // stay out of every plan.
    static constexpr int kPathPresets[kNavEntityTypeCount] = {2, 2, 4};
    // Type 2 gives 4; type 3 fails the range check and gives -1 instead of reading past the table.
    return entityType >= 0 && entityType < kNavEntityTypeCount ? kPathPresets[entityType] : -1;
}

CNavMoveEntity::CNavMoveEntity(int agentIndex, int entityType, CNavMoveEntities* mover, CNavMesh* mesh)
    : agentIndex(agentIndex), entityType(entityType), mover(mover), mesh(mesh)
{
}

void CNavMoveEntity::Release()
{
    if (mover != nullptr)
        mover->RemoveEntity(agentIndex);
    // The entity must come from new, and pointers to it are dead afterwards.
    delete this;
}

void CNavMoveEntity::NotifyObserversA()
{
    // Callbacks must not add or remove observers here, since that invalidates the loop's
    // iterators.
    for (CNavMoveEntityObserver* observer : observers)
        observer->OnNavMoveEntityA(*this);
}

void CNavMoveEntity::NotifyObserversB()
{
    for (CNavMoveEntityObserver* observer : observers)
        observer->OnNavMoveEntityB(*this);
}

void CNavMoveEntity::AddObserver(CNavMoveEntityObserver* observer)
{
    observers.push_back(observer);
}

void CNavMoveEntity::RemoveObserver(CNavMoveEntityObserver* observer)
{
    // Only the first match goes: an observer added twice is still notified once.
    const auto found = std::find(observers.begin(), observers.end(), observer);
    if (found != observers.end())
        observers.erase(found);
}

bool CNavMoveEntity::FindPath(CNavPath& path)
{
    return mesh->FindPath(path, NavEntityPathPreset(entityType));
}

bool CNavMoveEntity::SnapToMesh(CMatVector3& position, int extents)
{
    return mesh->SnapToMesh(position, NavEntityPathPreset(entityType), extents);
}

bool CNavMoveEntity::CanReach(const CMatVector3& target)
{
    CMatVector3 position;
    GetPosition(position);
    return mesh->IsReachable(position, target, NavEntityPathPreset(entityType));
}

float CNavMoveEntity::GetPathLengthTo(const CMatVector3& target)
{
    CMatVector3 position;
    GetPosition(position);
    CNavPath path(position, target);
    // Failure returns the largest float, so an unreachable target compares as farthest.
    if (!mesh->FindPath(path, NavEntityPathPreset(entityType)))
        return kNoPathLength;
    return path.GetLength();
}
