// What the character tests share: the item test table grown by the items a
// character wears and uses, templates made in code, and a generator whose
// next draws a test can look at before the rules take them.
#pragma once

#include "ItemTestTable.h"

#include "base/BaseRandom.h"
#include "logic/world/CharacterDatabase.h"
#include "logic/world/ItemDefinitionTable.h"
#include "logic/world/WorldCharacter.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace LogicTest {

enum : int16_t {
    kPistol = 50,        // hand gun (category 2), calibre 13, clip 15
    kPistolAmmo = 51,    // calibre 13, box 15
    kSniper = 52,        // rifle, sniper gun type, best range 40, no attachments
    kPistolScope = 53,   // attachment for hand guns
    kRifleAmmoB = 54,    // a second calibre-9 ammunition, after kRifleAmmo in id order
    kCap = 60,           // armour 10
    kGasMask = 61,       // glasses place, property 1
    kShirt = 62,         // torso, armour 5
    kTrousers = 63,      // legs, armour 8
    kBoots = 64,         // feet, armour 6
    kSunglasses = 65,    // glasses place, property 2
    kMedikit = 70,       // 3 charges, requirement 20
    kDefuseKit = 71,     // requirement 0
    kLockPick = 72,      // opener, sub-type 3
    kCrowbar = 73,       // opener, sub-type 2
    kToolKit = 74,       // tool
    kMine = 75,
    kExplosive = 76,
    kBlueprint = 77,     // tool with requirement 90
};

// A tool of a test's own, reaching 20.
inline void AddTool(Logic::Kv::CItemDefinitionTable& table, int16_t id, int32_t type, int32_t variant,
                    int32_t efficiency, int32_t requirement = 0, int32_t charges = 5)
{
    using namespace Logic::Kv;
    SItemToolData data = SItemToolData::Defaults(type);
    data.subType = variant;
    data.efficiency = efficiency;
    data.requirement = requirement;
    data.charges = charges;
    data.range = 20.0f;
    table.Register(id, CreateToolDefinition(id, 0, data));
}

inline void FillCharacterItemTable(Logic::Kv::CItemDefinitionTable& table)
{
    using namespace Logic::Kv;
    FillItemTable(table);

    SItemWeaponData pistol = SItemWeaponData::Defaults(2);
    pistol.calibre = 13;
    pistol.clipSize = 15;
    pistol.quality = 40;
    pistol.gunType = 1;
    table.Register(kPistol, CreateWeaponDefinition(kPistol, 0, pistol));
    SItemAmmunitionData pistolAmmo = SItemAmmunitionData::Defaults();
    pistolAmmo.calibre = 13;
    pistolAmmo.boxSize = 15;
    table.Register(kPistolAmmo, CreateAmmunitionDefinition(kPistolAmmo, pistolAmmo));
    SItemWeaponData sniper = SItemWeaponData::Defaults(1);
    sniper.calibre = 9;
    sniper.clipSize = 5;
    sniper.quality = 60;
    sniper.gunType = 3;
    sniper.bestRange = 40.0f;
    sniper.disableAttachments = 1;
    table.Register(kSniper, CreateWeaponDefinition(kSniper, 0, sniper));
    table.Register(kPistolScope, CreateAttachmentDefinition(kPistolScope, 0, SItemAttachmentData::Defaults(2)));
    SItemAmmunitionData rifleAmmoB = SItemAmmunitionData::Defaults();
    rifleAmmoB.calibre = 9;
    table.Register(kRifleAmmoB, CreateAmmunitionDefinition(kRifleAmmoB, rifleAmmoB));

    struct SClothing {
        int16_t id;
        int32_t part;
        int32_t armor;
        int32_t property;
        int32_t camoNight;
    };
    const SClothing clothes[] = {
        {kCap, 0, 10, 2, 1}, {kGasMask, 2, 0, 1, 2}, {kShirt, 3, 5, 2, 4},
        {kTrousers, 5, 8, 2, 8}, {kBoots, 6, 6, 2, 16}, {kSunglasses, 2, 1, 2, 32},
    };
    for (const SClothing& c : clothes) {
        SItemClothingData data = SItemClothingData::Defaults(c.part);
        data.armor = c.armor;
        data.property = c.property;
        data.camoNight = c.camoNight;
        table.Register(c.id, CreateClothingDefinition(c.id, 0, data));
    }

    struct STool {
        int16_t id;
        int32_t type;
        int32_t subType;
        int32_t charges;
        int32_t requirement;
    };
    const STool tools[] = {
        {kMedikit, 0, 0, 3, 20}, {kDefuseKit, 3, 0, 2, 0}, {kLockPick, 5, 3, 5, 0}, {kCrowbar, 5, 2, 5, 0},
        {kToolKit, 6, 0, 5, 0},  {kMine, 2, 0, 1, 0},      {kExplosive, 4, 0, 1, 0}, {kBlueprint, 6, 1, 1, 90},
    };
    for (const STool& t : tools) {
        SItemToolData data = SItemToolData::Defaults(t.type);
        data.subType = t.subType;
        data.charges = t.charges;
        data.requirement = t.requirement;
        table.Register(t.id, CreateToolDefinition(t.id, 0, data));
    }
}

// A template with every attribute and skill at value (the file's defaults
// are 55), faction and items as given.
inline std::unique_ptr<Logic::Kv::SCharacterTemplate> MakeTemplate(const std::string& name, int32_t faction,
                                                                  int32_t value = 60,
                                                                  std::vector<int16_t> items = {})
{
    auto characterTemplate = std::make_unique<Logic::Kv::SCharacterTemplate>();
    characterTemplate->name = name;
    characterTemplate->faction = faction;
    for (int32_t i = 0; i < 10; ++i)
        characterTemplate->values[i] = value;
    characterTemplate->items = std::move(items);
    return characterTemplate;
}

// The next percentage rolls the generator will give, without taking them.
inline int32_t PeekPercent(const CBaseRandom& random, int32_t skip = 0)
{
    CBaseRandom copy = random;
    for (int32_t i = 0; i < skip; ++i)
        copy.NextUInt32();
    return int32_t((uint64_t(copy.NextUInt32()) * 100) >> 32);
}

// A seed whose generator satisfies the test (which peeks at its rolls).
template <typename TTest>
uint32_t FindSeed(TTest test)
{
    for (uint32_t seed = 1;; ++seed) {
        if (test(CBaseRandom(seed)))
            return seed;
    }
}

// What a character needs around it: the clock, the generator and the items.
class CCharacterWorld {
public:
    CCharacterWorld() { FillCharacterItemTable(table); }

    // The template is kept for the character's life.
    Logic::Kv::CWorldCharacter& Make(std::unique_ptr<Logic::Kv::SCharacterTemplate> characterTemplate,
                                     Logic::Kv::CNetwork* network = nullptr)
    {
        templates.push_back(std::move(characterTemplate));
        characters.push_back(std::make_unique<Logic::Kv::CWorldCharacter>(clock, random, *templates.back(),
                                                                           int32_t(characters.size()) + 1, table,
                                                                           network));
        return *characters.back();
    }

    uint32_t clock = 54000;
    CBaseRandom random{0xDEADBEEF};
    Logic::Kv::CItemDefinitionTable table;
    std::vector<std::unique_ptr<Logic::Kv::SCharacterTemplate>> templates;
    std::vector<std::unique_ptr<Logic::Kv::CWorldCharacter>> characters;
};

}  // namespace LogicTest
