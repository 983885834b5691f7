#include "game/TargetContext.h"

namespace Game::Kv {

CPlayerTargetContext::CPlayerTargetContext(const HiddenGroups* hiddenGroups, Logic::Kv::CPlayer* player,
                                           const PlayerMap* playerMap, Logic::Kv::CSystemLevelInstance* logicLevel,
                                           const CMatVector3& rayDirection, const CMatVector3& rayOrigin,
                                           bool groupHidingEnabled, int32_t armedAction)
    : hiddenGroups(hiddenGroups), player(player), kind(armedAction)
{
    (void)playerMap;
    (void)logicLevel;
    (void)rayDirection;
    (void)rayOrigin;
    (void)groupHidingEnabled;
}

CPlayerTargetContext::~CPlayerTargetContext() = default;

}  // namespace Game::Kv
