#include "logic/world/World.h"

#include "base/BaseLog.h"
#include "base/BaseMemoryStream.h"
#include "base/BaseRandom.h"
#include "logic/ai/WorldAI.h"
#include "logic/tactical/PlayerEvent.h"
#include "logic/world/CharacterDatabase.h"
#include "logic/world/Network.h"
#include "logic/world/ProximityGrid.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldCommunication.h"
#include "logic/world/WorldEventLog.h"
#include "logic/world/WorldFinances.h"
#include "logic/world/WorldMap.h"
#include "logic/world/WorldObjectCombat.h"
#include "logic/world/WorldObjectSquad.h"
#include "logic/world/WorldQuestManager.h"
#include "logic/world/WorldTrader.h"

#include <algorithm>

namespace Logic::Kv {
namespace {

// Smallest stored sizes, so that a bad count is refused before any loop.
constexpr uint32_t kStoredChunkHeaderSize = 6;
constexpr uint32_t kStoredCharacterSize = 4 + 4 + kStoredChunkHeaderSize;
constexpr uint32_t kStoredCombatSize = 4 + kStoredChunkHeaderSize + 8;
constexpr uint32_t kStoredParticipantSize = 8;

// The messages of a new game's inbox, already read: kind and game time.
constexpr struct {
    int32_t kind;
    uint32_t time;
} kStartMessages[] = {{0, 180}, {1, 7500}, {2, 9120}, {3, 13980}};

// Item ids the start kit hands to each named mercenary, in order.
const std::vector<int16_t> kStartKitItems[] = {
    {911, 911, 911, 1123, 33, 905, 905},
    {901, 901, 21, 910, 910, 104, 104},
    {911, 911, 911, 911},
    {908, 908, 908, 38, 900, 900, 900, 900, 90, 127, 1161, 126},
};

constexpr uint32_t kStartKitContractDays = 1000;
constexpr uint32_t kHireContractDays = 15000;
constexpr uint32_t kMercenaryContractDays = 100000;
constexpr float kJoinedEventDelay = 0.2f;
// Draws of a generated name before a taken one is accepted; the name lists
// hold far fewer combinations, so only a full world ever reaches it.
constexpr int32_t kMostNameDraws = 100000;

// A template for a saved character whose template is gone: its chunk is
// read into a character made from it and dropped.
const SCharacterTemplate& PlaceholderTemplate()
{
    static const SCharacterTemplate placeholder;
    return placeholder;
}

}  // namespace

const std::array<const char*, 4> CWorld::START_KIT_NAMES = {"Viktor", "Mara", "Dusan", "Lena"};

CWorld::CWorld(const std::string& rootPath, const CCharacterDatabase& database, CBaseRandom& random,
               CNetwork* network, CBaseStreamIn* stream)
    : CFileObject(TAG, VERSION),
      network(network),
      characterDatabase(&database),
      rootPath(rootPath),
      random(&random),
      container(CContainer::KIND_WORLD, database.GetItemTable())
{
    communication = std::make_unique<CWorldCommunication>(network);
    eventLog = std::make_unique<CWorldEventLog>(gameTime, communication.get());
    worldMap = std::make_unique<CWorldMap>(rootPath + "configs\\", "main_", eventLog.get(), network);
    objectGrid = std::make_unique<CProximityGrid>(CMatVector2(0.0f, 0.0f), CMatVector2(MAP_SIZE, MAP_SIZE));
    questManager = std::make_unique<CWorldQuestManager>(communication.get(), database.GetQuestDefinitions());
    finances = std::make_unique<CWorldFinances>(communication.get(), database.GetItemTable(), random, network);
    troopManager = std::make_unique<CWorldTroopManager>(TroopContext());
    worldAI = std::make_unique<CWorldAI>(*worldMap, random, *troopManager);
    troopManager->SetWorldAI(worldAI.get());
    finances->Update(gameTime, eventLog.get());

    if (stream != nullptr) {
        loaded = ReadChunk(*stream, *this);
        return;
    }
    CreateInitialCharacters();
    for (const auto& message : kStartMessages) {
        const int32_t number = communication->PostMessage(message.kind, message.time, std::u16string(), 0);
        if (CWorldCommunication::SMessage* posted = communication->FindMessage(number))
            posted->read = 1;
    }
}

CWorld::~CWorld()
{
    // Whatever points into the troop manager goes before it; the map, the
    // log and the inbox, which everything else points into, go last.
    levelSite.reset();
    ReleaseCombats();
    worldAI.reset();
    troopManager.reset();
    characters.clear();
    traders.clear();
    finances.reset();
    questManager.reset();
    objectGrid.reset();
    worldMap.reset();
    eventLog.reset();
    communication.reset();
}

CWorldTroopManager::SContext CWorld::TroopContext()
{
    CWorldTroopManager::SContext context;
    context.random = random;
    context.worldMap = worldMap.get();
    context.eventLog = eventLog.get();
    context.network = network;
    context.database = characterDatabase;
    context.characters = this;
    return context;
}

bool CWorld::ReplaceTroops(CBaseStreamIn& stream)
{
    // The enemy and the old manager go first: the manager's end releases
    // its garrisons from their locations, each at its location's position.
    worldAI.reset();
    troopManager.reset();
    troopManager = std::make_unique<CWorldTroopManager>(TroopContext(), stream);
    worldAI = std::make_unique<CWorldAI>(*worldMap, *random, *troopManager);
    troopManager->SetWorldAI(worldAI.get());
    return troopManager->IsLoaded();
}

void CWorld::ReleaseCombats()
{
    combats.clear();
}

// Persistence.

bool CWorld::Save(CBaseStreamOut& stream) const
{
    stream.WriteBool(startDeployed);
    stream.WriteUInt32(gameTime);
    WriteChunk(stream, *finances);
    stream.WriteUInt32(uint32_t(traders.size()));
    for (const auto& trader : traders)
        WriteChunk(stream, *trader);
    stream.WriteUInt32(uint32_t(characters.size()));
    for (const auto& character : characters) {
        stream.WriteUInt32(uint32_t(character->GetId()));
        stream.WriteString(character->GetTemplate().name);
        WriteChunk(stream, *character);
    }
    WriteChunk(stream, *worldMap);
    WriteChunk(stream, *troopManager);
    WriteChunk(stream, *worldAI);
    stream.WriteUInt32(uint32_t(combats.size()));
    for (const auto& combat : combats) {
        stream.WriteUInt32(uint32_t(combat->GetId()));
        WriteChunk(stream, *combat);
        for (const auto* side : {&combat->GetAttackers(), &combat->GetDefenders()}) {
            stream.WriteUInt32(uint32_t(side->size()));
            for (const CWorldObjectSquad* squad : *side)
                stream.WriteUInt32(uint32_t(squad->GetKind())).WriteUInt32(uint32_t(squad->GetId()));
        }
    }
    stream.WriteUInt32(lastId);
    stream.WriteBool(levelSite.has_value());
    if (levelSite) {
        stream.WriteFloat(levelSite->position.x).WriteFloat(levelSite->position.y);
        stream.WriteBool(levelSite->object != nullptr);
        if (levelSite->object != nullptr)
            stream.WriteUInt32(uint32_t(levelSite->object->GetKind()))
                .WriteUInt32(uint32_t(levelSite->object->GetId()));
    }
    WriteChunk(stream, *questManager);
    WriteChunk(stream, *communication);
    return true;
}

bool CWorld::Load(CBaseStreamIn& stream, uint16_t)
{
    ReleaseCombats();
    levelSite.reset();
    // The troop entries point at the characters about to go: an empty
    // manager stands in until the saved one is read, so that a world whose
    // load fails half-way holds nothing that dangles.
    CBaseMemoryStreamIn nothing(nullptr, 0, false, false);
    ReplaceTroops(nothing);
    characters.clear();
    traders.clear();

    uint8_t storedDeployed = 0;
    uint32_t storedTime = 0;
    if (!BaseReadChecked(stream, storedDeployed) || !BaseReadChecked(stream, storedTime))
        return false;
    startDeployed = storedDeployed != 0;
    gameTime = storedTime;
    if (!ReadChunk(stream, *finances))
        return false;

    uint32_t count = 0;
    if (!BaseReadCheckedCount(stream, count, kStoredChunkHeaderSize))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        auto trader = std::make_unique<CWorldTrader>(characterDatabase->GetItemTable(), stream);
        if (!trader->IsLoaded())
            return false;
        traders.push_back(std::move(trader));
    }

    if (!BaseReadCheckedCount(stream, count, kStoredCharacterSize))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t id = 0;
        std::string templateName;
        if (!BaseReadChecked(stream, id) || !BaseReadCheckedString(stream, templateName))
            return false;
        // -1 asks for a new id, which could be one a character read
        // before already holds; saved characters always carry theirs.
        if (int32_t(id) == -1 || FindCharacterById(int32_t(id)) != nullptr)
            return false;
        if (CWorldCharacter* character = CreateCharacterFromTemplate(templateName, int32_t(id))) {
            if (!ReadChunk(stream, *character))
                return false;
            continue;
        }
        BaseLog("savegame: the character template \"" + templateName + "\" is not known; its character is left out");
        CWorldCharacter dropped(gameTime, *random, PlaceholderTemplate(), int32_t(id),
                                characterDatabase->GetItemTable(), nullptr);
        if (!ReadChunk(stream, dropped))
            return false;
    }

    // The garrisons of the replaced troop manager have left their locations
    // with it.
    if (!ReadChunk(stream, *worldMap) || !ReplaceTroops(stream) || !ReadChunk(stream, *worldAI))
        return false;

    if (!BaseReadCheckedCount(stream, count, kStoredCombatSize))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t id = 0;
        if (!BaseReadChecked(stream, id))
            return false;
        auto combat = std::make_unique<CWorldObjectCombat>(int32_t(id), eventLog.get(), *random, worldAI.get(),
                                                           *worldMap, *troopManager);
        if (!ReadChunk(stream, *combat))
            return false;
        for (int32_t side = 0; side < 2; ++side) {
            uint32_t participants = 0;
            if (!BaseReadCheckedCount(stream, participants, kStoredParticipantSize))
                return false;
            for (uint32_t p = 0; p < participants; ++p) {
                uint32_t kind = 0;
                uint32_t index = 0;
                if (!BaseReadChecked(stream, kind) || !BaseReadChecked(stream, index))
                    return false;
                CWorldObjectSquad* squad = nullptr;
                if (kind == uint32_t(CWorldObject::KIND_NPC_SQUAD))
                    squad = troopManager->GetNPCSquad(int32_t(index));
                else
                    squad = troopManager->GetPlayerSquad(int32_t(index));
                if (squad == nullptr)
                    continue;
                if (side == 0)
                    combat->AddAttacker(*squad);
                else
                    combat->AddDefender(*squad);
            }
        }
        combats.push_back(std::move(combat));
    }

    uint8_t hasSite = 0;
    if (!BaseReadChecked(stream, lastId) || !BaseReadChecked(stream, hasSite))
        return false;
    if (hasSite == 1) {
        float x = 0.0f;
        float y = 0.0f;
        uint8_t hasObject = 0;
        if (!BaseReadChecked(stream, x) || !BaseReadChecked(stream, y) || !BaseReadChecked(stream, hasObject))
            return false;
        SLevelSite site;
        site.position.Set(x, y);
        if (hasObject == 1) {
            uint32_t kind = 0;
            uint32_t index = 0;
            if (!BaseReadChecked(stream, kind) || !BaseReadChecked(stream, index))
                return false;
            site.object = GetWorldObject(int32_t(kind), int32_t(index));
        }
        levelSite = site;
    }
    return ReadChunk(stream, *questManager) && ReadChunk(stream, *communication);
}

// Characters.

CWorldCharacter* CWorld::FindCharacterByName(const std::string& name)
{
    for (const auto& character : characters) {
        if (character->GetName() == name)
            return character.get();
    }
    return nullptr;
}

CWorldCharacter* CWorld::FindCharacterById(int32_t id) const
{
    for (const auto& character : characters) {
        if (character->GetId() == id)
            return character.get();
    }
    return nullptr;
}

CWorldCharacter* CWorld::CreateCharacterFromTemplate(const std::string& templateName, int32_t id)
{
    const SCharacterTemplate* model = characterDatabase->FindTemplate(templateName);
    if (model == nullptr)
        return nullptr;
    if (id == -1) {
        ++lastId;
        id = int32_t(lastId);
    }
    characters.push_back(std::make_unique<CWorldCharacter>(gameTime, *random, *model, id,
                                                           characterDatabase->GetItemTable(), network));
    if (!model->tradeItems.empty() && FindTraderByName(model->name) == nullptr) {
        auto trader = std::make_unique<CWorldTrader>(model->name, characterDatabase->GetItemTable());
        trader->AddGoods(model->tradeItems);
        trader->SetMoney(model->values[SCharacterTemplate::VALUE_TRADER_MONEY]);
        if (model->values[SCharacterTemplate::VALUE_UNLOCK_TRADER] > 0)
            trader->SetLocked(false);
        traders.push_back(std::move(trader));
    }
    return characters.back().get();
}

CWorldCharacter* CWorld::CreateGenericCharacter(const std::string& templateName)
{
    const std::string name = templateName.empty() ? troopManager->PickRandomTemplateName(1, 1) : templateName;
    const SCharacterTemplate* model = characterDatabase->FindTemplate(name);
    if (model == nullptr)
        return nullptr;
    // Names come from a generator of their own, so that the game's sequence
    // does not depend on how often a name was taken.
    CBaseRandom names(BaseGetClockSeed());
    std::string displayName = MakeRandomPersonName(model->gender, names);
    for (int32_t draw = 1; draw < kMostNameDraws && FindCharacterByName(displayName) != nullptr; ++draw)
        displayName = MakeRandomPersonName(model->gender, names);

    CWorldCharacter* character = CreateCharacterFromTemplate(name, -1);
    if (character == nullptr)
        return nullptr;
    character->SetName(displayName);
    character->SetFlags(character->GetFlags() | FLAG_GENERATED);
    character->SetFaction(FACTION_NEUTRAL);

    CWorldCharacterInventory& inventory = character->GetInventory();
    const SItemDefinition* held = inventory.GetSlotItemDescription(CWorldCharacterInventory::SLOT_WEAPON, 0);
    if (held != nullptr && held->kind == ITEM_KIND_WEAPON) {
        const CItemStack* ammunition = inventory.GetSlot(CWorldCharacterInventory::SLOT_AMMUNITION, 0);
        if (ammunition != nullptr && ammunition->count > 0)
            inventory.UnequipSlot(CWorldCharacterInventory::SLOT_AMMUNITION, -1);
        inventory.GetSlot(CWorldCharacterInventory::SLOT_AMMUNITION, 0)->Clear();
        inventory.GetSlot(CWorldCharacterInventory::SLOT_WEAPON, 0)->Clear();
        inventory.UpdateTotalWeight();
    }
    return character;
}

CWorldCharacter* CWorld::GetOrCreateCharacter(const std::string& name, int32_t faction, bool generic)
{
    CWorldCharacter* character = FindCharacterByName(name);
    const bool usable = character != nullptr && (character->GetFaction() == FACTION_MERCENARIES ||
                                                 character->GetTemplate().faction == 4 ||
                                                 character->HasFlag(FLAG_GENERATED));
    if (!usable)
        character = generic ? CreateGenericCharacter(name) : CreateCharacterFromTemplate(name, -1);
    if (character != nullptr && faction != 6)
        character->SetFaction(faction);
    return character;
}

int32_t CWorld::GetCharacterLevel(const std::string& name)
{
    return GetWorldCharacterLevel(this, *characterDatabase, name);
}

bool CWorld::HireCharacter(CWorldCharacter& character, int32_t& squadIndex)
{
    if (troopManager->FindEntryByCharacterName(character) != nullptr)
        return false;
    character.SetFlags(character.GetFlags() & ~FLAG_NOT_HIRED);
    character.SetFaction(FACTION_MERCENARIES);
    character.GetEvents().PostEvent(std::make_unique<CPlayerEvent>(CHARACTER_EVENT_JOINED, kJoinedEventDelay));
    CWorldObjectPlayer* entry = troopManager->HireCharacter(character, gameTime);
    entry->SetContractDays(kHireContractDays);
    CWorldObjectPlayerSquad* squad = squadIndex >= 0 ? troopManager->GetPlayerSquad(squadIndex) : nullptr;
    if (squad == nullptr || squad->GetMemberCount() >= CWorldObjectPlayerSquad::MAX_MEMBERS)
        squad = &troopManager->GetFreePlayerSquad();
    squad->AddPlayer(*entry);
    squadIndex = squad->GetId();
    return true;
}

bool CWorld::HireMercenary(int32_t fee, CWorldCharacter& character)
{
    if (fee >= 0 && finances->GetMoney() < fee)
        return false;
    finances->ChangeMoneyWithText(-fee, CWorldFinances::TRANSACTION_HIRE, character.GetTemplate().name);
    CWorldObjectPlayer* entry = troopManager->FindEntryByCharacterName(character);
    if (entry == nullptr) {
        entry = troopManager->HireCharacter(character, gameTime);
        if (IsStartPhase())
            entry->LeaveSquad();
    }
    entry->SetContractDays(entry->GetContractDays() + kMercenaryContractDays);
    return true;
}

bool CWorld::JoinLocationMilitia(int32_t locationId, CWorldCharacter& character)
{
    CWorldObjectLocation* location = worldMap->GetLocations().FindLocation(locationId);
    if (location == nullptr || location->GetOwner() != FACTION_MERCENARIES)
        return false;
    CWorldObjectNPCSquad* squad = location->GetStationedSquad();
    if (squad == nullptr) {
        squad = &troopManager->GetFreeNPCSquad();
        squad->SetOwner(FACTION_MILITIA);
        location->SetStationedSquad(squad);
    }
    if (!squad->AddMember(character.GetName()))
        return false;
    character.SetFaction(FACTION_MILITIA);
    if (network != nullptr)
        network->AddToStatistic(NETWORK_MILITIA, 1);
    return true;
}

bool CWorld::LeaveLocationMilitia(int32_t locationId, CWorldCharacter& character)
{
    CWorldObjectLocation* location = worldMap->GetLocations().FindLocation(locationId);
    if (location == nullptr || location->GetOwner() != FACTION_MERCENARIES)
        return false;
    CWorldObjectNPCSquad* squad = location->GetStationedSquad();
    if (squad == nullptr || !squad->RemoveMember(character.GetName()))
        return false;
    character.SetFaction(FACTION_NEUTRAL);
    if (network != nullptr)
        network->AddToStatistic(NETWORK_MILITIA, -1);
    return true;
}

void CWorld::RemoveLevelCharacters()
{
    // A character with a troop entry stays: the entry points at it.
    std::erase_if(characters, [this](const std::unique_ptr<CWorldCharacter>& character) {
        return character->GetFaction() != FACTION_MERCENARIES && character->GetFaction() != FACTION_MILITIA &&
               character->GetTemplate().faction != 4 &&
               troopManager->FindEntryByCharacterName(*character) == nullptr;
    });
}

void CWorld::CreateInitialCharacters()
{
    for (const auto& [name, model] : characterDatabase->GetTemplates()) {
        if (model->faction == FACTION_MERCENARIES || model->faction == 4)
            CreateCharacterFromTemplate(name, -1);
    }
}

void CWorld::GiveStartKit()
{
    for (size_t i = 0; i < START_KIT_NAMES.size(); ++i) {
        CWorldCharacter* character = FindCharacterByName(START_KIT_NAMES[i]);
        if (character == nullptr)
            continue;
        for (const int16_t item : kStartKitItems[i])
            character->GetInventory().AddItem(item, true);
        CWorldObjectPlayer* entry = troopManager->HireCharacter(*character, gameTime);
        entry->SetContractDays(kStartKitContractDays);
        entry->LeaveSquad();
    }
}

CWorldTrader* CWorld::FindTraderByName(const std::string& name)
{
    for (const auto& trader : traders) {
        if (trader->GetName() == name)
            return trader.get();
    }
    return nullptr;
}

CWorldObject* CWorld::GetWorldObject(int32_t kind, int32_t index) const
{
    switch (kind) {
    case CWorldObject::KIND_LOCATION:
        return worldMap->GetLocations().FindLocation(index);
    case CWorldObject::KIND_CHARACTER:
        return troopManager->FindEntryById(index);
    case CWorldObject::KIND_PLAYER_SQUAD:
        return troopManager->GetPlayerSquad(index);
    case CWorldObject::KIND_NPC_SQUAD:
        return troopManager->GetNPCSquad(index);
    case CWorldObject::KIND_COMBAT:
        return FindCombatById(index);
    default:
        return nullptr;
    }
}

CWorldObjectCombat* CWorld::FindCombatById(int32_t id) const
{
    for (const auto& combat : combats) {
        if (combat->GetId() == id)
            return combat.get();
    }
    return nullptr;
}

int32_t CWorld::GetDailyIncome() const
{
    const CWorldLocations& locations = worldMap->GetLocations();
    int32_t income = 0;
    for (const auto& [id, location] : locations.GetLocations()) {
        if (location->GetOwner() == FACTION_MERCENARIES)
            income += location->GetIncome(locations);
    }
    return income;
}

int32_t CWorld::CountDeadMercenaries() const
{
    return int32_t(std::count_if(characters.begin(), characters.end(), [](const auto& character) {
        return character->GetFaction() == FACTION_MERCENARIES && character->HasFlag(CWorldCharacter::FLAG_DEAD);
    }));
}

int32_t CWorld::GetOwnedLocationPercent() const
{
    const auto& locations = worldMap->GetLocations().GetLocations();
    if (locations.empty())
        return 0;
    int64_t owned = 0;
    for (const auto& [id, location] : locations)
        owned += location->GetOwner() == FACTION_MERCENARIES ? 1 : 0;
    const int64_t total = int64_t(locations.size());
    return int32_t((200 * owned + total) / (2 * total));
}

bool CWorld::IsAntagonistDefeated() const
{
    for (const auto& character : characters) {
        if (character->GetName() == ANTAGONIST_NAME)
            return character->HasFlag(CWorldCharacter::FLAG_DEAD);
    }
    return false;
}

void CWorld::CollectSquadMembers(std::vector<const CWorldCharacter*>& out) const
{
    for (const auto& squad : troopManager->GetPlayerSquads()) {
        for (const CWorldObjectPlayer* member : squad->GetMembers())
            out.push_back(member->GetCharacter());
    }
}

const CWorldObjectLocation* CWorld::FindLocation(int32_t id) const
{
    return worldMap->GetLocations().FindLocation(id);
}

}  // namespace Logic::Kv
