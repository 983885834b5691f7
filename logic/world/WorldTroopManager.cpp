#include "logic/world/WorldTroopManager.h"

#include "base/BaseLog.h"
#include "base/BaseRandom.h"
#include "logic/world/CharacterDatabase.h"
#include "logic/world/ItemDefinition.h"
#include "logic/world/Network.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldEventLog.h"
#include "logic/world/WorldMap.h"

#include <algorithm>
#include <cmath>

namespace Logic::Kv {

namespace {

constexpr uint32_t kSecondsPerDay = 86400;
constexpr uint32_t kNoon = 43200;
constexpr uint32_t kSecondsPerHour = 3600;
constexpr uint32_t kArrivalWaitHours = 12;
constexpr uint32_t kTreatmentMinutes = 720;
constexpr float kJoinRange = 10.0f;
constexpr int32_t kDaysInServiceCounter = 36;
constexpr int32_t kMedikitType = 0;
constexpr float kTreatmentDifficulty = 50.0f;
constexpr int32_t kTemplateNpcTypeUsable = 4;
constexpr uint32_t kFlagGenerated = 0x200;
// Smallest stored entry, player squad, NPC squad and target record.
constexpr uint32_t kStoredEntrySize = 4 + 4 + 4 + 6;
constexpr uint32_t kStoredPlayerSquadSize = 4 + 6;
constexpr uint32_t kStoredNPCSquadSize = 6 + 4 + 1;
constexpr uint32_t kStoredNameSize = 4;
constexpr uint32_t kStoredMemberIdSize = 4;

float Distance(const CMatVector2& a, const CMatVector2& b)
{
    CMatVector2 offset;
    return a.Subtract(b, offset).Length();
}

uint32_t TimeDistance(uint32_t a, uint32_t b)
{
    return a > b ? a - b : b - a;
}

const SItemToolData* HeldMedikit(const CWorldCharacter& character)
{
    const SItemToolData* tool = character.GetInventory().GetSlotOneItemData();
    return tool != nullptr && tool->type == kMedikitType ? tool : nullptr;
}

}  // namespace

bool IsUsableWorldCharacter(const CWorldCharacter& character)
{
    return character.GetFaction() == FACTION_MERCENARIES ||
           character.GetTemplate().npcType == kTemplateNpcTypeUsable || character.HasFlag(kFlagGenerated);
}

int32_t GetWorldCharacterLevel(CWorldCharacterDirectory* directory, const CCharacterDatabase& database,
                               const std::string& name)
{
    if (directory != nullptr) {
        if (const CWorldCharacter* character = directory->FindCharacterByName(name);
            character != nullptr && IsUsableWorldCharacter(*character))
            return character->GetExperience().GetLevel();
    }
    const SCharacterTemplate* found = database.FindTemplate(name);
    return found != nullptr ? found->values[SCharacterTemplate::VALUE_LEVEL] : 0;
}

// Hired characters' map objects.

CWorldObjectPlayer::CWorldObjectPlayer(CWorldEventLog* eventLog, int32_t id, CWorldCharacter* character,
                                       CWorldMap* worldMap, uint32_t hireTime)
    : CWorldObject(KIND_CHARACTER, id, eventLog),
      character(character),
      worldMap(worldMap),
      hireTime(hireTime),
      timer(hireTime)
{
    if (character != nullptr)
        SetOwner(character->GetFaction());
}

bool CWorldObjectPlayer::Load(CBaseStreamIn& stream, uint16_t version)
{
    if (!CWorldObject::Load(stream, version))
        return false;
    uint32_t storedHire = 0;
    uint32_t storedDays = 0;
    int32_t storedState = 0;
    int32_t storedSquad = 0;
    uint32_t storedTimer = 0;
    if (!BaseReadChecked(stream, storedHire) || !BaseReadChecked(stream, storedDays) ||
        !BaseReadChecked(stream, storedState) || !BaseReadChecked(stream, storedSquad) ||
        !BaseReadChecked(stream, storedTimer))
        return false;
    hireTime = storedHire;
    contractDays = storedDays;
    state = storedState;
    squadIndex = storedSquad;
    timer = storedTimer;
    return true;
}

bool CWorldObjectPlayer::Save(CBaseStreamOut& stream) const
{
    CWorldObject::Save(stream);
    stream.WriteUInt32(hireTime).WriteUInt32(contractDays);
    stream.WriteInt32(state).WriteInt32(squadIndex);
    stream.WriteUInt32(timer);
    return true;
}

CWorldObjectLocation* CWorldObjectPlayer::FindLocationHere() const
{
    return worldMap != nullptr ? worldMap->GetLocations().FindLocationAtPosition(GetPosition()) : nullptr;
}

void CWorldObjectPlayer::CountStaying(int32_t delta) const
{
    if (CWorldObjectLocation* location = FindLocationHere())
        location->SetStayingCharacters(location->GetStayingCharacters() + delta);
}

void CWorldObjectPlayer::LeaveSquad()
{
    if (state == STATE_IN_SQUAD)
        CountStaying(1);
    state = STATE_IDLE;
    squadIndex = -1;
    timer = 0;
}

float CWorldObjectPlayer::GetTrainingProgress(int32_t index) const
{
    return index >= 0 && index < TRAINED_VALUES ? trainingProgress[index] : 0.0f;
}

void CWorldObjectPlayer::TrainStep()
{
    CWorldCharacterExperience& experience = character->GetExperience();
    for (int32_t i = 0; i < TRAINED_VALUES; ++i) {
        const bool attribute = i < 5;
        const int32_t index = attribute ? i : i - 5;
        const int32_t pending = attribute ? experience.GetPendingAttribute(index) : experience.GetPendingSkill(index);
        if (pending <= 0) {
            trainingProgress[i] = 0.0f;
            continue;
        }
        trainingProgress[i] += attribute ? 1.0f / 1440.0f : 1.0f / 720.0f;
        if (!(trainingProgress[i] > 1.0f))
            continue;
        const int32_t whole = std::min(int32_t(trainingProgress[i]), pending);
        trainingProgress[i] -= float(whole);
        if (attribute) {
            experience.SetPendingAttribute(index, pending - whole);
            character->SetAttribute(index, character->GetAttribute(index) + whole);
        } else {
            experience.SetPendingSkill(index, pending - whole);
            character->SetSkill(index, character->GetSkill(index) + whole);
        }
    }
}

// The manager.

CWorldTroopManager::CWorldTroopManager(const SContext& context) : CFileObject(TAG, VERSION), context(context)
{
    FillTemplateLists();
    for (const auto& [id, location] : context.worldMap->GetLocations().GetLocations())
        CreateInitialGarrison(*location);
}

CWorldTroopManager::CWorldTroopManager(const SContext& context, CBaseStreamIn& stream)
    : CFileObject(TAG, VERSION), context(context)
{
    FillTemplateLists();
    uint32_t tag = 0;
    uint16_t version = 0;
    loaded = BaseReadChecked(stream, tag) && BaseReadChecked(stream, version) && tag == TAG && ReadBody(stream);
}

CWorldTroopManager::~CWorldTroopManager()
{
    // No location keeps a garrison that goes with the manager.
    for (const auto& [id, location] : context.worldMap->GetLocations().GetLocations()) {
        const CWorldObjectNPCSquad* garrison = location->GetStationedSquad();
        if (garrison != nullptr && std::any_of(npcSquads.begin(), npcSquads.end(),
                                               [garrison](const auto& squad) { return squad.get() == garrison; }))
            location->SetStationedSquad(nullptr);
    }
}

void CWorldTroopManager::FillTemplateLists()
{
    for (const auto& [name, entry] : context.database->GetTemplates()) {
        const int32_t level = entry->values[SCharacterTemplate::VALUE_LEVEL];
        if (level < 1 || level > TEMPLATE_LEVELS || entry->npcType < 1 || entry->npcType > 3)
            continue;
        templateNames[(level - 1) * NPC_TYPES + entry->npcType].push_back(entry->name);
    }
}

const std::vector<std::string>& CWorldTroopManager::GetTemplateNames(int32_t level, int32_t npcType) const
{
    static const std::vector<std::string> kNone;
    if (npcType == 0)
        npcType = 1;
    if (level < 1 || level > TEMPLATE_LEVELS || npcType < 0 || npcType >= NPC_TYPES)
        return kNone;
    return templateNames[(level - 1) * NPC_TYPES + npcType];
}

std::string CWorldTroopManager::PickRandomTemplateName(int32_t level, int32_t npcType)
{
    const std::vector<std::string>& names = GetTemplateNames(level, npcType);
    if (names.empty())
        return {};
    const uint64_t index = (uint64_t(names.size()) * context.random->NextUInt32()) >> 32;
    return names[size_t(index)];
}

void CWorldTroopManager::CreateInitialGarrison(CWorldObjectLocation& location)
{
    const SWorldLocationDefinition& definition = location.GetDefinition();
    bool any = false;
    for (int32_t count : definition.defenders)
        any = any || count != 0;
    if (!any)
        return;
    CWorldObjectNPCSquad& squad = GetFreeNPCSquad();
    // Every defender takes a draw, even those that stationing sends away:
    // the draws after these depend on it. Stationing keeps the last names
    // up to the slots, so older names go while drawing and a large count
    // costs draws but no memory.
    const size_t kept = size_t(std::max(definition.defenderSlots, 0)) + 1;
    std::vector<std::string>& members = squad.GetMembersForUpdate();
    for (int32_t level = 1; level <= SWorldLocationDefinition::DEFENDER_LEVELS; ++level) {
        // An empty list draws nothing.
        if (GetTemplateNames(level, location.GetOwner()).empty())
            continue;
        for (int32_t i = 0; i < definition.defenders[level - 1]; ++i) {
            const std::string name = PickRandomTemplateName(level, location.GetOwner());
            if (!name.empty())
                squad.AddMember(name);
            if (members.size() >= 2 * kept)
                members.erase(members.begin(), members.end() - std::ptrdiff_t(kept));
        }
    }
    // Without a name (no soldiers of the owner's kind) the squad stays free:
    // stationed empty, it would be handed out again for the next location
    // while this one still held it.
    if (squad.GetMemberCount() == 0)
        return;
    squad.SetOwner(location.GetOwner() == FACTION_MERCENARIES ? FACTION_MILITIA : location.GetOwner());
    location.SetStationedSquad(&squad);
}

CWorldObjectPlayer* CWorldTroopManager::HireCharacter(CWorldCharacter& character, uint32_t gameTime)
{
    if (CWorldObjectPlayer* existing = FindEntryByCharacterName(character))
        return existing;
    ++lastEntryId;
    entries.push_back(std::make_unique<CWorldObjectPlayer>(context.eventLog, int32_t(lastEntryId), &character,
                                                           context.worldMap, gameTime));
    if (context.network != nullptr) {
        const int32_t achievement = character.GetTemplate().values[SCharacterTemplate::VALUE_RECRUIT_ACHIEVEMENT];
        if (achievement >= 0)
            context.network->UnlockAchievement(achievement);
        if (entries.size() > 5)
            context.network->UnlockAchievement(ACHIEVEMENT_SIXTH_HIRE);
    }
    return entries.back().get();
}

bool CWorldTroopManager::HasCharacterNamed(const std::string& name) const
{
    for (const auto& entry : entries) {
        if (entry->GetCharacter()->GetName() == name)
            return true;
    }
    return false;
}

CWorldObjectPlayer* CWorldTroopManager::FindEntryByCharacterName(const CWorldCharacter& character) const
{
    for (const auto& entry : entries) {
        if (entry->GetCharacter()->GetName() == character.GetName())
            return entry.get();
    }
    return nullptr;
}

CWorldObjectPlayer* CWorldTroopManager::FindEntryById(int32_t id) const
{
    for (const auto& entry : entries) {
        if (entry->GetId() == id)
            return entry.get();
    }
    return nullptr;
}

void CWorldTroopManager::RemoveEntry(int32_t id)
{
    const auto found =
        std::find_if(entries.begin(), entries.end(), [id](const auto& entry) { return entry->GetId() == id; });
    if (found == entries.end())
        return;
    CWorldObjectPlayer& entry = **found;
    CWorldObjectPlayerSquad* squad =
        entry.GetState() == CWorldObjectPlayer::STATE_IN_SQUAD ? GetPlayerSquad(entry.GetSquadIndex()) : nullptr;
    if (squad != nullptr)
        squad->RemovePlayer(entry);
    else
        entry.CountStaying(-1);
    // No squad keeps a member or a target that is about to go.
    for (const auto& other : playerSquads) {
        other->RemovePlayer(entry);
        if (other->GetTarget() == &entry)
            other->ClearTravel();
    }
    entries.erase(found);
}

CWorldObjectPlayerSquad* CWorldTroopManager::GetPlayerSquad(int32_t index) const
{
    return index >= 0 && size_t(index) < playerSquads.size() ? playerSquads[size_t(index)].get() : nullptr;
}

CWorldObjectNPCSquad* CWorldTroopManager::GetNPCSquad(int32_t index) const
{
    return index >= 0 && size_t(index) < npcSquads.size() ? npcSquads[size_t(index)].get() : nullptr;
}

CWorldObjectPlayerSquad& CWorldTroopManager::GetFreePlayerSquad()
{
    for (const auto& squad : playerSquads) {
        if (squad->GetMemberCount() == 0) {
            squad->SetState(CWorldObjectSquad::STATE_IDLE);
            return *squad;
        }
    }
    playerSquads.push_back(std::make_unique<CWorldObjectPlayerSquad>(context.eventLog, int32_t(playerSquads.size()),
                                                                     context.worldMap));
    return *playerSquads.back();
}

CWorldObjectNPCSquad& CWorldTroopManager::GetFreeNPCSquad()
{
    for (const auto& squad : npcSquads) {
        if (squad->GetMemberCount() == 0) {
            squad->SetState(CWorldObjectSquad::STATE_IDLE);
            return *squad;
        }
    }
    npcSquads.push_back(std::make_unique<CWorldObjectNPCSquad>(context.eventLog, int32_t(npcSquads.size()),
                                                               context.worldMap, this));
    return *npcSquads.back();
}

void CWorldTroopManager::WelcomeNewcomer(const CWorldObjectPlayer& newcomer)
{
    for (const auto& entry : entries) {
        if (entry.get() != &newcomer && entry->GetState() != CWorldObjectPlayer::STATE_ARRIVING)
            entry->GetCharacter()->UpdateRelation(*newcomer.GetCharacter(), 1);
    }
}

void CWorldTroopManager::UpdateSquads(float dt)
{
    for (size_t i = 0; i < playerSquads.size(); ++i) {
        CWorldObjectPlayerSquad& squad = *playerSquads[i];
        squad.Update(dt);
        CWorldObject* target = squad.GetTarget();
        if (squad.GetState() != CWorldObjectSquad::STATE_AT_TARGET || target == nullptr ||
            target->GetKind() != CWorldObject::KIND_PLAYER_SQUAD)
            continue;
        if (CWorldObjectPlayerSquad* other = GetPlayerSquad(target->GetId());
            other != nullptr && other != &squad &&
            squad.GetMemberCount() + other->GetMemberCount() <= CWorldObjectPlayerSquad::MAX_MEMBERS)
            other->MergeInto(squad);
        squad.ClearTravel();
    }
    for (size_t i = 0; i < npcSquads.size(); ++i) {
        CWorldObjectNPCSquad& squad = *npcSquads[i];
        squad.Update(dt);
        CWorldObject* target = squad.GetTarget();
        if (squad.GetState() != CWorldObjectSquad::STATE_AT_TARGET || target == nullptr ||
            target->GetKind() != CWorldObject::KIND_LOCATION || target->GetOwner() != squad.GetOwner())
            continue;
        ArriveAtOwnLocation(squad, static_cast<CWorldObjectLocation&>(*target));
    }
}

void CWorldTroopManager::ArriveAtOwnLocation(CWorldObjectNPCSquad& squad, CWorldObjectLocation& location)
{
    if (CWorldObjectNPCSquad* old = location.GetStationedSquad(); old != nullptr && old != &squad) {
        location.SetStationedSquad(nullptr);
        for (const std::string& name : old->GetMembers())
            squad.AddMember(name);
        old->Disband();
    }
    const int64_t slots = std::max<int64_t>(location.GetDefenderSlots(), 0);
    if (squad.GetOwner() == FACTION_ARMY && int64_t(squad.GetMemberCount()) > slots) {
        CWorldObjectNPCSquad& split = GetFreeNPCSquad();
        split.SetOwner(FACTION_ARMY);
        split.SetPosition(squad.GetPosition());
        std::vector<std::string>& members = squad.GetMembersForUpdate();
        const auto first = members.begin();
        const auto end = members.end() - std::ptrdiff_t(slots);
        for (auto name = first; name != end; ++name)
            split.AddMember(*name);
        members.erase(first, end);
        CWorldObjectLocation* next = ai != nullptr ? ai->ChooseTarget(split.GetPosition()) : nullptr;
        if (next != nullptr)
            split.TravelTo(next, CWorldObjectSquad::MODE_TERRAIN, false);
        else
            split.Disband();
    }
    location.SetStationedSquad(&squad);
    squad.ClearTravel();
}

void CWorldTroopManager::UpdateMinute(uint32_t gameTime)
{
    for (size_t i = 0; i < entries.size(); ++i)
        UpdateEntry(*entries[i], gameTime);
    for (const auto& squad : playerSquads) {
        const std::vector<CWorldObjectPlayer*> members = squad->GetMembers();
        for (CWorldObjectPlayer* member : members) {
            if (member->GetState() != CWorldObjectPlayer::STATE_IN_SQUAD || member->GetSquadIndex() != squad->GetId())
                squad->RemovePlayer(*member);
        }
        squad->RecomputeAbilities();
    }
}

void CWorldTroopManager::UpdateEntry(CWorldObjectPlayer& entry, uint32_t gameTime)
{
    CWorldCharacter& character = *entry.GetCharacter();
    const CWorldObjectPlayerSquad* squad =
        entry.GetState() == CWorldObjectPlayer::STATE_IN_SQUAD ? GetPlayerSquad(entry.GetSquadIndex()) : nullptr;
    character.UpdateStrategic(squad != nullptr && squad->GetState() == CWorldObjectSquad::STATE_TRAVELLING);

    const uint32_t days = TimeDistance(gameTime, entry.GetHireTime()) / kSecondsPerDay;
    character.GetStatistics().SetCounter(kDaysInServiceCounter, int32_t(days));
    if (days >= entry.GetContractDays())
        entry.SetContractExpired(true);

    switch (entry.GetState()) {
    case CWorldObjectPlayer::STATE_DOCTOR: {
        const SItemToolData* medikit = HeldMedikit(character);
        if (medikit == nullptr || character.GetSkill(CWorldCharacter::SKILL_MEDICAL) < medikit->requirement) {
            entry.LeaveSquad();
            break;
        }
        entry.SetTimer(entry.GetTimer() + 60);
        if (entry.GetTimer() >= kSecondsPerHour) {
            Treat(entry);
            entry.SetTimer(0);
        }
        break;
    }
    case CWorldObjectPlayer::STATE_PATIENT:
        if (!character.HasFlag(CWorldCharacter::FLAG_WOUNDED))
            entry.LeaveSquad();
        break;
    case CWorldObjectPlayer::STATE_TRAINING:
        entry.TrainStep();
        break;
    case CWorldObjectPlayer::STATE_ARRIVING:
        entry.SetHireTime(gameTime);
        if (gameTime % kSecondsPerDay == kNoon && TimeDistance(gameTime, entry.GetTimer()) / kSecondsPerHour >= kArrivalWaitHours)
            ArriveAtBase(entry);
        break;
    default:
        break;
    }
}

void CWorldTroopManager::ArriveAtBase(CWorldObjectPlayer& entry)
{
    CWorldObjectLocation* base = nullptr;
    for (const auto& [id, location] : context.worldMap->GetLocations().GetLocations()) {
        if (location->GetFunction() == LOCATION_FUNCTION_PLAYER_BASE && location->GetOwner() == FACTION_MERCENARIES) {
            base = location.get();
            break;
        }
    }
    if (base == nullptr)
        return;
    entry.SetPosition(base->GetPosition());
    if (context.eventLog != nullptr)
        context.eventLog->PostEvent(CWorldEventLog::EVENT_HIRE_ARRIVED, base->GetId());
    CWorldObjectPlayerSquad* nearest = nullptr;
    float nearestDistance = kJoinRange;
    for (const auto& squad : playerSquads) {
        if (squad->GetMemberCount() == 0 || squad->GetMemberCount() >= CWorldObjectPlayerSquad::MAX_MEMBERS)
            continue;
        const float distance = Distance(squad->GetPosition(), entry.GetPosition());
        if (distance < nearestDistance) {
            nearest = squad.get();
            nearestDistance = distance;
        }
    }
    CWorldObjectPlayerSquad& squad = nearest != nullptr ? *nearest : GetFreePlayerSquad();
    squad.AddPlayer(entry);
    WelcomeNewcomer(entry);
}

void CWorldTroopManager::Treat(CWorldObjectPlayer& doctor)
{
    CWorldObjectLocation* here = doctor.FindLocationHere();
    if (here == nullptr)
        return;
    CWorldCharacter& medic = *doctor.GetCharacter();
    for (const auto& patient : entries) {
        if (patient->GetState() != CWorldObjectPlayer::STATE_PATIENT || patient->FindLocationHere() != here)
            continue;
        patient->SetTimer(patient->GetTimer() + kSecondsPerHour);
        if (patient->GetTimer() / 60 <= kTreatmentMinutes)
            continue;
        if (medic.GetInventory().GetSlotOneItemData() == nullptr) {
            doctor.LeaveSquad();
            return;
        }
        patient->SetTimer(0);
        if (medic.RollSkillCheck(CWorldCharacter::CHECK_TREATMENT, kTreatmentDifficulty) > 0) {
            patient->GetCharacter()->HealWounds();
            medic.GetInventory().UseItemCharge();
            if (HeldMedikit(medic) == nullptr)
                medic.GetInventory().EquipItemOfType(kMedikitType, ITEM_KIND_ITEM);
        }
    }
}

CWorldObject* CWorldTroopManager::ResolveTarget(int32_t kind, int32_t id) const
{
    switch (kind) {
    case CWorldObject::KIND_PLAYER_SQUAD:
        return GetPlayerSquad(id);
    case CWorldObject::KIND_NPC_SQUAD:
        return GetNPCSquad(id);
    case CWorldObject::KIND_LOCATION:
        return context.worldMap->GetLocations().FindLocation(id);
    default:
        return nullptr;
    }
}

bool CWorldTroopManager::Save(CBaseStreamOut& stream) const
{
    stream.WriteUInt32(lastEntryId);
    stream.WriteUInt32(uint32_t(entries.size()));
    for (const auto& entry : entries) {
        stream.WriteString(entry->GetCharacter()->GetName());
        stream.WriteUInt32(uint32_t(entry->GetId()));
        stream.WriteUInt32(entry->GetHireTime());
        WriteChunk(stream, *entry);
    }
    stream.WriteUInt32(uint32_t(playerSquads.size()));
    for (const auto& squad : playerSquads) {
        stream.WriteUInt32(uint32_t(squad->GetMembers().size()));
        for (const CWorldObjectPlayer* member : squad->GetMembers())
            stream.WriteUInt32(uint32_t(member->GetId()));
        WriteChunk(stream, *squad);
    }
    stream.WriteUInt32(uint32_t(npcSquads.size()));
    for (const auto& squad : npcSquads) {
        WriteChunk(stream, *squad);
        stream.WriteUInt32(uint32_t(squad->GetMembers().size()));
        for (const std::string& name : squad->GetMembers())
            stream.WriteString(name);
        stream.WriteBool(squad->IsStationed());
    }
    auto writeTarget = [&stream](const CWorldObjectSquad& squad) {
        const CWorldObject* target = squad.GetTarget();
        stream.WriteBool(target != nullptr);
        if (target != nullptr) {
            stream.WriteUInt32(uint32_t(target->GetKind())).WriteUInt32(uint32_t(target->GetId()));
            stream.WriteUInt32(squad.GetAppendFlag() ? 1u : 0u).WriteUInt32(uint32_t(squad.GetTravelMode()));
        }
    };
    for (const auto& squad : playerSquads)
        writeTarget(*squad);
    for (const auto& squad : npcSquads)
        writeTarget(*squad);
    return true;
}

bool CWorldTroopManager::ReadBody(CBaseStreamIn& stream)
{
    uint32_t storedLastId = 0;
    uint32_t count = 0;
    if (!BaseReadChecked(stream, storedLastId) || !BaseReadCheckedCount(stream, count, kStoredEntrySize))
        return false;
    lastEntryId = storedLastId;
    for (uint32_t i = 0; i < count; ++i) {
        std::string name;
        uint32_t id = 0;
        uint32_t hireTime = 0;
        if (!BaseReadCheckedString(stream, name) || !BaseReadChecked(stream, id) || !BaseReadChecked(stream, hireTime))
            return false;
        CWorldCharacter* character =
            context.characters != nullptr ? context.characters->FindCharacterByName(name) : nullptr;
        auto entry = std::make_unique<CWorldObjectPlayer>(context.eventLog, int32_t(id), character,
                                                          context.worldMap, hireTime);
        if (!ReadChunk(stream, *entry))
            return false;
        // An entry of a character this world does not hold is left out.
        if (character == nullptr) {
            BaseLog("savegame: the hired character \"" + name + "\" is not in this world and is left out");
            continue;
        }
        if (FindEntryById(int32_t(id)) != nullptr || FindEntryByCharacterName(*character) != nullptr)
            return false;
        entries.push_back(std::move(entry));
    }

    if (!BaseReadCheckedCount(stream, count, kStoredPlayerSquadSize))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        auto squad = std::make_unique<CWorldObjectPlayerSquad>(context.eventLog, int32_t(i), context.worldMap);
        uint32_t members = 0;
        if (!BaseReadCheckedCount(stream, members, kStoredMemberIdSize) ||
            members > uint32_t(CWorldObjectPlayerSquad::MAX_MEMBERS))
            return false;
        for (uint32_t m = 0; m < members; ++m) {
            uint32_t id = 0;
            if (!BaseReadChecked(stream, id))
                return false;
            if (CWorldObjectPlayer* member = FindEntryById(int32_t(id)))
                squad->RestoreMember(*member);
        }
        if (!ReadChunk(stream, *squad))
            return false;
        playerSquads.push_back(std::move(squad));
    }

    if (!BaseReadCheckedCount(stream, count, kStoredNPCSquadSize))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        auto squad = std::make_unique<CWorldObjectNPCSquad>(context.eventLog, int32_t(i), context.worldMap, this);
        uint32_t members = 0;
        if (!ReadChunk(stream, *squad) || !BaseReadCheckedCount(stream, members, kStoredNameSize))
            return false;
        std::vector<std::string> names(members);
        for (std::string& name : names) {
            if (!BaseReadCheckedString(stream, name))
                return false;
        }
        squad->RestoreMembers(std::move(names));
        uint8_t garrison = 0;
        if (!BaseReadChecked(stream, garrison))
            return false;
        npcSquads.push_back(std::move(squad));
        if (garrison == 1) {
            CWorldObjectNPCSquad& stationed = *npcSquads.back();
            if (CWorldObjectLocation* location = stationed.FindLocationHere())
                location->SetStationedSquad(&stationed);
        }
    }

    auto readTarget = [this, &stream](CWorldObjectSquad& squad) {
        uint8_t has = 0;
        if (!BaseReadChecked(stream, has))
            return false;
        if (has != 1)
            return true;
        uint32_t kind = 0;
        uint32_t id = 0;
        uint32_t append = 0;
        uint32_t mode = 0;
        if (!BaseReadChecked(stream, kind) || !BaseReadChecked(stream, id) || !BaseReadChecked(stream, append) ||
            !BaseReadChecked(stream, mode))
            return false;
        // The leg to the target is planned again from where the squad
        // stands (or from the end of the legs before it, when appended), as
        // the order was first given; a target that no longer resolves takes
        // the route with it unless it was appended.
        CWorldObject* target = ResolveTarget(int32_t(kind), int32_t(id));
        squad.DropLastLeg();
        squad.TravelTo(target, int32_t(mode), append != 0);
        return true;
    };
    for (const auto& squad : playerSquads) {
        if (!readTarget(*squad))
            return false;
    }
    for (const auto& squad : npcSquads) {
        if (!readTarget(*squad))
            return false;
    }
    return true;
}

}  // namespace Logic::Kv
