#include "logic/tactical/Player.h"

#include "logic/tactical/Combat.h"
#include "logic/world/WorldCharacter.h"
#include "navigation/NavMoveEntities.h"

namespace Logic::Kv {

CPlayer::CPlayer(CCombat& combat, CWorldCharacter& character, const CMatVector3& position, float angle,
                 CNavMoveEntity* entity)
    : CPerceptionAttractor(combat.GetNoiseTable()),
      character(&character),
      bodyTracker(CMatMatrix43(CMatMatrix33::Identity, position)),
      entity(entity),
      angle(angle),
      position(position),
      groundPosition(position),
      alertLevel(character.GetFaction() == FACTION_MERCENARIES ? 8 : 1)
{
    if (entity != nullptr) {
        entity->GetPosition(this->position);
        groundPosition = this->position;
    }
}

CPlayer::~CPlayer()
{
    if (entity != nullptr)
        entity->Release();
}

void CPlayer::SetSensorScale(float scale)
{
    sensorScale = scale;
}

void CPlayer::Update(float dt, CCombat& /*combat*/)
{
    TickNoise(dt);
    bodyTracker.stance = stance;
    bodyTracker.Update();
}

bool CPlayer::IsActive() const
{
    return IsAlive() && !character->HasFlag(CWorldCharacter::FLAG_DYING) &&
           !character->HasFlag(CWorldCharacter::FLAG_DEAD);
}

int32_t CPlayer::GetId() const
{
    return character->GetId();
}

int32_t CPlayer::GetFaction() const
{
    return character->GetFaction();
}

}  // namespace Logic::Kv
