#include "logic/level/LogicSystem.h"

#include "logic/level/LogicLevel.h"
#include "navigation/NavMesh.h"
#include "navigation/NavMoveEntities.h"

namespace Logic {

CSystem::CSystem(const std::string& name) : name(name), navMesh(CNavMesh::Create(0, name)) {}

CSystem::~CSystem()
{
    delete level;
    level = nullptr;
    delete mover;
    mover = nullptr;
    CNavMesh::Release(navMesh);
    navMesh = nullptr;
    name.clear();
}

void CSystem::Update(float /*dt*/, bool /*paused*/, int /*step*/) {}

CLevel* CSystem::CreateLevel(CBaseProgress& /*progress*/)
{
    return new CLevel(navMesh, 0);
}

void CSystem::ReleaseLevel() {}

void CSystem::LoadLevel(CBaseProgress& progress)
{
    if (level != nullptr)
        UnloadLevel();
    level = CreateLevel(progress);
    delete mover;
    mover = navMesh != nullptr ? navMesh->CreateEntityMover() : nullptr;
}

void CSystem::UnloadLevel()
{
    if (level != nullptr) {
        ReleaseLevel();
        delete level;
    }
    delete mover;
    level = nullptr;
    mover = nullptr;
}

}  // namespace Logic
