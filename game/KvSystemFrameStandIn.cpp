// Stand-in for the frame's presentation steps of the game system, which
// come in their own file: each does nothing yet. That file replaces this
// one.
#include "game/KvSystem.h"

namespace Game::Kv {

void CSystem::UpdateLightEnvironment(Logic::Kv::CLevelLighting& /*record*/) {}

void CSystem::UpdateHighlights() {}

CAudioShouting* CSystem::FindShoutingVoice(int32_t /*characterId*/) const
{
    return nullptr;
}

void CSystem::PlayNpcShout(int32_t /*characterId*/, const CMatVector3& /*position*/,
                           const std::vector<int32_t>& /*events*/)
{
}

void CSystem::CollectWorldViewItems(const CDspViewCamera& /*camera*/, std::vector<CWorldViewItem*>& list)
{
    list.insert(list.end(), frameItems.begin(), frameItems.end());
    frameItems.clear();
}

void CSystem::RenderFogOfWar() {}

void CSystem::AddWorldViewItems(const std::vector<CWorldViewItem*>& items)
{
    frameItems.insert(frameItems.end(), items.begin(), items.end());
}

void CSystem::UpdateStrategic(float /*dt*/) {}

const CSystem::SShoutRow CSystem::kShoutTable[10] = {};

}  // namespace Game::Kv
