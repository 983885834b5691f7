#include "logic/world/WorldObjectCombat.h"

#include "base/BaseRandom.h"
#include "logic/world/CharacterDatabase.h"
#include "logic/world/ItemDefinition.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldMap.h"
#include "logic/world/WorldObjectSquad.h"
#include "logic/world/WorldTroopManager.h"
#include "math/MatScalar.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace Logic::Kv {

namespace {

// The pools the AI names its soldiers from, in their fixed order: the draws
// of a game depend on it.
const char* const kMaleNames[] = {
    "Jose",    "Melquiades", "Juan",    "Diego",   "Luis",   "Jesus",   "Xavier",   "Antonio", "Miguel",
    "Alejandro", "Jorge",    "Eduardo", "Cristian", "Francisco", "Ricardo", "Cesar", "Javier",  "Fernando",
    "Mario",   "Leonardo",   "Marco",   "Josue",   "Sergio", "Roberto", "Pedro",    "Julio",   "Rafael",
    "Marcos",  "Raul",       "Armando", "Angelo",  "Enrique", "Emilio", "Santiago", "Pablo",
};
const char* const kFemaleNames[] = {
    "Maria",   "Sofia",    "Isabel",   "Adriana",   "Daniela",  "Valeria",   "Angel",  "Mariana", "Juliana",
    "Liliana", "Adrianna", "Camila",   "Esmeralda", "Alejandra", "Amaya",    "Selena", "Clara",   "Guadalupe",
    "Cecilia", "Estrella", "Eliana",   "Paola",     "Marisol",  "Ximena",    "Perla",  "Lucia",   "Mercedes",
    "Jimena",  "Marisa",   "Yesenia",  "Fernanda",  "Maritza",  "Marina",    "Viviana", "Emilia",
};
const char* const kSurnames[] = {
    "Garcia",   "Garza",   "Martinez", "Alvarez",   "Rodriguez", "Romero",  "Lopez",    "Fernandez", "Hernandez",
    "Medina",   "Gonzales", "Moreno",  "Perez",     "Mendoza",   "Sanchez", "Herrera",  "Rivera",    "Soto",
    "Ramirez",  "Jimenez", "Torrez",   "Vargaz",    "Gonzalez",  "Castro",  "Florez",   "Rodriquez", "Diaz",
    "Mendez",   "Gomez",   "Munoz",    "Ortiz",     "Santiago",  "Cruz",    "Pena",     "Moralez",   "Estrada",
    "Reyez",    "Salazar", "Ramos",    "Aguilar",   "Ruiz",      "Delgado", "Chavez",   "Valdez",    "Vasquez",
    "Rioz",     "Gutierrez", "Vega",   "Castillo",  "Ortega",
};
static_assert(std::size(kMaleNames) == 35 && std::size(kFemaleNames) == 35 && std::size(kSurnames) == 50);

constexpr uint32_t kStrikeChance = 60;  // one strike in so many per member and minute
constexpr int32_t kFlagGenerated = 0x200;
constexpr int32_t kTemplateNpcTypeUsable = 4;

uint32_t Draw(CBaseRandom& random, uint32_t n)
{
    return uint32_t((uint64_t(n) * random.NextUInt32()) >> 32);
}

CWorldObjectNPCSquad* AsNPCSquad(CWorldObjectSquad* squad)
{
    return squad->GetKind() == CWorldObject::KIND_NPC_SQUAD ? static_cast<CWorldObjectNPCSquad*>(squad) : nullptr;
}

}  // namespace

std::string MakeRandomPersonName(int32_t gender, CBaseRandom& random)
{
    std::string name;
    if (gender == 0)
        name = std::string(kMaleNames[Draw(random, 35)]) + " ";
    else if (gender == 1)
        name = std::string(kFemaleNames[Draw(random, 35)]) + " ";
    return name + kSurnames[Draw(random, 50)];
}

CWorldObjectCombat::CWorldObjectCombat(int32_t id, CWorldEventLog* eventLog, CBaseRandom& random,
                                       CWorldAIServices* ai, CWorldMap& worldMap, CWorldTroopManager& troopManager)
    : CWorldObject(KIND_COMBAT, id, eventLog),
      random(&random),
      ai(ai),
      worldMap(&worldMap),
      troopManager(&troopManager)
{
}

bool CWorldObjectCombat::Contains(const CWorldObject& object) const
{
    auto same = [&object](const CWorldObjectSquad* squad) {
        return squad->GetKind() == object.GetKind() && squad->GetId() == object.GetId();
    };
    return std::any_of(attackers.begin(), attackers.end(), same) ||
           std::any_of(defenders.begin(), defenders.end(), same);
}

void CWorldObjectCombat::AddTo(std::vector<CWorldObjectSquad*>& side, CWorldObjectSquad& squad)
{
    if (Contains(squad))
        return;
    side.push_back(&squad);
    squad.SetState(squad.IsActive() ? CWorldObjectSquad::STATE_IN_COMBAT : CWorldObjectSquad::STATE_IDLE);
}

void CWorldObjectCombat::AddAttacker(CWorldObjectSquad& squad)
{
    AddTo(attackers, squad);
}

void CWorldObjectCombat::AddDefender(CWorldObjectSquad& squad)
{
    AddTo(defenders, squad);
}

bool CWorldObjectCombat::IsAutoResolved() const
{
    auto player = [](const CWorldObjectSquad* squad) { return squad->GetKind() == KIND_PLAYER_SQUAD; };
    return std::none_of(attackers.begin(), attackers.end(), player) &&
           std::none_of(defenders.begin(), defenders.end(), player);
}

int32_t CWorldObjectCombat::GetStrength(const std::string& name) const
{
    const CCharacterDatabase& database = troopManager->GetDatabase();
    CWorldCharacterDirectory* directory = troopManager->GetCharacters();
    const CWorldCharacter* character = directory != nullptr ? directory->FindCharacterByName(name) : nullptr;
    const bool plain = character == nullptr ||
                       (character->GetFaction() != FACTION_MERCENARIES &&
                        character->GetTemplate().npcType != kTemplateNpcTypeUsable &&
                        !character->HasFlag(kFlagGenerated));
    if (plain) {
        const SCharacterTemplate* found = database.FindTemplate(name);
        return found != nullptr ? found->values[SCharacterTemplate::VALUE_LEVEL] : 0;
    }
    const CWorldCharacterInventory& inventory = character->GetInventory();
    const CItemDefinitionTable& table = inventory.GetItemTable();
    float weapon = 0.0f;
    const CItemStack& held = inventory.GetEquipment(CWorldCharacterInventory::SLOT_WEAPON);
    if (const SItemDefinition* definition = table.Find(held.id);
        definition != nullptr && definition->kind == ITEM_KIND_WEAPON) {
        const SItemWeaponData& data = definition->data.weapon;
        const float factor = data.category == 0 || data.category == 1 ? 2.0f : (data.category == 2 ? 1.0f : 0.0f);
        // A weapon kind without quality adds nothing rather than dividing by 0.
        if (data.quality > 0)
            weapon = factor * float(held.condition) / float(data.quality);
    }
    float condition = 0.0f;
    float armor = 0.0f;
    for (int32_t slot : {CWorldCharacterInventory::SLOT_CAP, CWorldCharacterInventory::SLOT_VEST}) {
        const CItemStack& worn = inventory.GetEquipment(slot);
        if (const SItemDefinition* definition = table.Find(worn.id);
            definition != nullptr && definition->kind == ITEM_KIND_CLOTHING) {
            condition += float(worn.condition);
            armor += float(definition->data.clothing.armor);
        }
    }
    return character->GetExperience().GetLevel() + MatRoundToInt(weapon + condition * 0.005f * (armor * 0.05f));
}

void CWorldObjectCombat::Strike(const std::vector<CWorldObjectSquad*>& strikers,
                                const std::vector<CWorldObjectSquad*>& struck)
{
    int64_t total = 0;
    for (CWorldObjectSquad* squad : struck)
        total += squad->GetMemberCount();
    for (CWorldObjectSquad* striker : strikers) {
        CWorldObjectNPCSquad* attacking = AsNPCSquad(striker);
        if (attacking == nullptr)
            continue;
        // Copied: a member struck down on the striking side must not be
        // read from a list that changes under it.
        const std::vector<std::string> members = attacking->GetMembers();
        for (const std::string& member : members) {
            if (total <= 0)
                return;
            if (Draw(*random, kStrikeChance) != 0)
                continue;
            int64_t n = Draw(*random, uint32_t(total));
            CWorldObjectNPCSquad* victimSquad = nullptr;
            std::string victim;
            for (CWorldObjectSquad* squad : struck) {
                CWorldObjectNPCSquad* defending = AsNPCSquad(squad);
                const int64_t count = squad->GetMemberCount();
                if (n < count) {
                    if (defending != nullptr) {
                        victimSquad = defending;
                        victim = defending->GetMembers()[size_t(n)];
                    }
                    break;
                }
                n -= count;
            }
            if (victimSquad == nullptr)
                continue;
            const int32_t advantage =
                std::clamp(GetStrength(member) - GetStrength(victim), -MOST_ADVANTAGE, MOST_ADVANTAGE);
            if (int32_t(Draw(*random, 10)) < std::max(advantage + 5, 1)) {
                victimSquad->RemoveMember(victim);
                --total;
            }
        }
    }
}

void CWorldObjectCombat::RemoveInactive(std::vector<CWorldObjectSquad*>& side)
{
    side.erase(std::remove_if(side.begin(), side.end(), [](const CWorldObjectSquad* squad) { return !squad->IsActive(); }),
               side.end());
}

void CWorldObjectCombat::UpdateCombat(uint32_t)
{
    if (IsAutoResolved()) {
        Strike(defenders, attackers);
        Strike(attackers, defenders);
    }
    RemoveInactive(attackers);
    RemoveInactive(defenders);
}

void CWorldObjectCombat::FinishCombat(uint32_t gameTime)
{
    RemoveInactive(attackers);
    RemoveInactive(defenders);
    if (IsActive()) {
        CWorldLocations& locations = worldMap->GetLocations();
        CWorldObjectLocation* location = locations.FindLocationAtPosition(GetPosition());
        if (location != nullptr && location->GetPosition().x == GetPosition().x &&
            location->GetPosition().y == GetPosition().y) {
            if (!defenders.empty()) {
                location->RecordAttack(gameTime);
            } else if (attackers.front()->GetOwner() == FACTION_ARMY) {
                location->ChangeOwner(FACTION_ARMY, gameTime, locations);
            } else {
                location->ChangeOwner(FACTION_MERCENARIES, gameTime, locations);
                if (ai != nullptr)
                    ai->ReactToConquest(*location);
            }
        }
    }
    for (CWorldObjectSquad* squad : attackers)
        squad->SetState(CWorldObjectSquad::STATE_IDLE);
    for (CWorldObjectSquad* squad : defenders)
        squad->SetState(CWorldObjectSquad::STATE_IDLE);
    attackers.clear();
    defenders.clear();
}

}  // namespace Logic::Kv
