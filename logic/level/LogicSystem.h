// The engine's logic system: owns the navigation mesh and the crowd mover
// and creates one level per loaded level. The game's rules derive from it.
#pragma once

#include <string>

class CBaseProgress;
class CNavMesh;
class CNavMoveEntities;

namespace Logic {

class CLevel;

class CSystem {
public:
    // Creates the navigation mesh, kept for the system's life.
    explicit CSystem(const std::string& name);
    virtual ~CSystem();
    CSystem(const CSystem&) = delete;
    CSystem& operator=(const CSystem&) = delete;

    virtual void Update(float dt, bool paused, int step);
    // The engine's level has no object categories.
    virtual CLevel* CreateLevel(CBaseProgress& progress);
    virtual void ReleaseLevel();

    // Unloads the current level first; then a new level and a new crowd mover
    // over the mesh. The level's data is read afterwards (CLevel::Load).
    void LoadLevel(CBaseProgress& progress);
    void UnloadLevel();

    const std::string& GetName() const { return name; }
    CLevel* GetLevel() const { return level; }
    CNavMesh* GetNavMesh() const { return navMesh; }
    CNavMoveEntities* GetMover() const { return mover; }

private:
    std::string name;
    CLevel* level = nullptr;
    CNavMesh* navMesh = nullptr;
    CNavMoveEntities* mover = nullptr;
};

}  // namespace Logic
