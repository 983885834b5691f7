// The chunk headers of every object of the rules that a savegame holds, as
// the objects declare their tags and versions, for the dictionaries of the
// targets that read chunks.
#pragma once

#include "fuzz/FuzzSupport.h"
#include "logic/ai/AIServices.h"
#include "logic/ai/WorldAI.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/PlayerCommand.h"
#include "logic/tactical/PlayerControl.h"
#include "logic/tactical/Vehicle.h"
#include "logic/world/Container.h"
#include "logic/world/LevelInfo.h"
#include "logic/world/Savegames.h"
#include "logic/world/World.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldCharacterExperience.h"
#include "logic/world/WorldCharacterInventory.h"
#include "logic/world/WorldCharacterStatistics.h"
#include "logic/world/WorldCommunication.h"
#include "logic/world/WorldFinances.h"
#include "logic/world/WorldLocations.h"
#include "logic/world/WorldMap.h"
#include "logic/world/WorldMapSetting.h"
#include "logic/world/WorldObject.h"
#include "logic/world/WorldQuestManager.h"
#include "logic/world/WorldTrader.h"
#include "logic/world/WorldTroopManager.h"

#include <cstdint>
#include <utility>

// Each header in both byte orders, and each tag alone (for other versions).
inline void FuzzChunkHeaderDictionary(CFuzzDictionary& dictionary)
{
    using namespace Logic::Kv;
    const std::pair<uint32_t, uint16_t> headers[] = {
        {CWorld::TAG, CWorld::VERSION},
        {CWorldFinances::TAG, CWorldFinances::VERSION},
        {CShopOrder::TAG, CShopOrder::VERSION},
        {CTransactions::TAG, CTransactions::VERSION},
        {CWorldTrader::TAG, CWorldTrader::VERSION},
        {CWorldCommunication::TAG, CWorldCommunication::VERSION},
        {CWorldQuestManager::TAG, CWorldQuestManager::VERSION},
        {CWorldMap::TAG, CWorldMap::VERSION},
        {CWorldMapSetting::TAG, CWorldMapSetting::VERSION},
        {CWorldLocations::TAG, CWorldLocations::VERSION},
        {CWorldObject::TAG, CWorldObject::VERSION},
        {CWorldPerception::TAG, CWorldPerception::VERSION},
        {CWorldTroopManager::TAG, CWorldTroopManager::VERSION},
        {CWorldAI::TAG, CWorldAI::VERSION},
        {CWorldCharacter::TAG, CWorldCharacter::VERSION},
        {CWorldCharacterInventory::TAG, CWorldCharacterInventory::VERSION},
        {CWorldCharacterExperience::TAG, CWorldCharacterExperience::VERSION},
        {CWorldCharacterStatistics::TAG, CWorldCharacterStatistics::VERSION},
        {CContainer::TAG, CContainer::VERSION},
        {CLevelInfo::kTag, CLevelInfo::kVersion},
        {CSavegames::kTag, CSavegames::kVersion},
        {CPlayer::TAG, CPlayer::VERSION},
        {CPlayerCommand::TAG, CPlayerCommand::VERSION},
        {CPlayerControl::TAG, CPlayerControl::VERSION},
        {CVehicle::TAG, CVehicle::VERSION},
    };
    dictionary.Comment("Chunk headers (tag, version) of the saved objects, and their tags.");
    for (const auto& [tag, version] : headers) {
        dictionary.AddChunkHeader(tag, version);
        dictionary.AddUInt32(tag);
    }
    for (const uint32_t tag : {KNOWLEDGE_TAG, KNOWLEDGE_PLAYER_TAG, KNOWLEDGE_ITEM_TAG, BRAIN_INFO_TAG})
        dictionary.AddUInt32(tag);
}
