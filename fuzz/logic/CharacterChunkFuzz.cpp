// Loads a world character chunk (with its inventory, experience and
// statistics chunks) from arbitrary bytes, the way a damaged savegame would
// offer it; the first byte chooses the byte order. A character that loads
// must save to a chunk that loads back to the same bytes, and must take
// ticks, hits, healing and every rating without trapping.
// fuzz max_len: 65536
#include "base/BaseMemoryStream.h"
#include "base/BaseRandom.h"
#include "fuzz/logic/FuzzLogic.h"
#include "logic/world/CharacterDatabase.h"
#include "logic/world/WorldCharacter.h"
#include "fuzz/logic/FuzzChunkHeaders.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

using namespace Logic::Kv;

namespace {

// Items of every kind at ids 0-9 with the edge values data can give.
const CItemDefinitionTable& Table()
{
    static CItemDefinitionTable* table = [] {
        auto* items = new CItemDefinitionTable();
        SItemWeaponData weapon = SItemWeaponData::Defaults(1);
        weapon.clipSize = 0x7FFFFFFF;
        weapon.calibre = 1;
        weapon.gunType = 3;
        items->Register(0, CreateWeaponDefinition(0, 0, weapon));
        SItemAmmunitionData ammunition = SItemAmmunitionData::Defaults();
        ammunition.calibre = 1;
        ammunition.boxSize = 6553;
        items->Register(1, CreateAmmunitionDefinition(1, ammunition));
        SItemClothingData mask = SItemClothingData::Defaults(2);
        mask.property = 1;
        mask.armor = 0x7FFFFFFF;
        items->Register(2, CreateClothingDefinition(2, 0, mask));
        SItemToolData tool = SItemToolData::Defaults(5);
        tool.subType = 3;
        tool.requirement = -0x7FFFFFFF;
        items->Register(3, CreateToolDefinition(3, 0, tool));
        items->Register(4, CreateAttachmentDefinition(4, 0, SItemAttachmentData::Defaults(1)));
        SItemConsumableData consumable = SItemConsumableData::Defaults(0);
        consumable.stackSize = 1;
        items->Register(5, CreateConsumableDefinition(5, consumable));
        SItemCollectibleData collectible = SItemCollectibleData::Defaults();
        collectible.stackSize = 32767;
        items->Register(6, CreateCollectibleDefinition(6, collectible));
        SItemWeaponData knife = SItemWeaponData::Defaults(3);
        knife.clipSize = 5;
        items->Register(7, CreateWeaponDefinition(7, 0, knife));
        SItemClothingData legs = SItemClothingData::Defaults(5);
        legs.armor = -0x7FFFFFFF;
        items->Register(8, CreateClothingDefinition(8, 0, legs));
        SItemToolData medikit = SItemToolData::Defaults(0);
        items->Register(9, CreateToolDefinition(9, 0, medikit));
        return items;
    }();
    return *table;
}

const SCharacterTemplate& Template()
{
    static SCharacterTemplate* characterTemplate = [] {
        auto* made = new SCharacterTemplate();
        made->name = "Fuzz";
        made->traits = {TRAIT_RUNNER, TRAIT_UNTOUCHED, TRAIT_NUDIST};
        made->relations[0] = "Fuzz";
        made->relations[4] = "Fuzz";
        made->items = {0, 1, 2, 3};
        return made;
    }();
    return *characterTemplate;
}

}  // namespace

// Characters of the template as made, and after a fight and a level-up, in
// both byte orders.
void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    for (uint8_t first : {uint8_t(0), uint8_t(1)}) {
        const bool swap = (first & 1) != 0;
        uint32_t clock = 54000;
        CBaseRandom random(7);
        CWorldCharacter character(clock, random, Template(), 1, Table(), nullptr);
        seeds.Add(swap ? "fresh-swapped" : "fresh", first, FuzzChunk(character, swap));
        uint32_t flags = CWorldCharacter::FLAG_BLEED_ON_HIT;
        int32_t amount = 30;
        character.ApplyDamage(2, amount, flags, 1.0f, 1);
        character.GetExperience().AddExperience(1400);
        character.Update(7.5f, 4, false);
        seeds.Add(swap ? "wounded-swapped" : "wounded", first, FuzzChunk(character, swap));
    }
}

void FuzzWriteDictionary(CFuzzDictionary& dictionary)
{
    FuzzChunkHeaderDictionary(dictionary);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > FUZZ_MAX_LEN)
        return 0;
    const bool swap = (data[0] & 1) != 0;
    CBaseMemoryStreamIn in(data + 1, uint32_t(size - 1), false, swap);
    uint32_t clock = 54000;
    CBaseRandom random(data[0]);
    CWorldCharacter character(clock, random, Template(), 1, Table(), nullptr);
    const std::vector<uint8_t> fresh = FuzzChunk(character, swap);
    if (!CFileObject::ReadChunk(in, character)) {
        FuzzCheck(FuzzChunk(character, swap) == fresh);
        return 0;
    }

    const std::vector<uint8_t> saved = FuzzChunk(character, swap);
    CWorldCharacter reloaded(clock, random, Template(), 2, Table(), nullptr);
    FuzzCheckChunkReloads(saved, reloaded, swap);

    for (int32_t kind = -1; kind < 20; ++kind)
        character.GetDerivedValue(kind, float(kind) * 7.0f - 30.0f);
    for (int32_t check = 0; check < 8; ++check)
        character.RollSkillCheck(check, 0.5f);
    character.GetMoraleLevel();
    for (int32_t part = 0; part < 6; ++part) {
        int32_t amount = 1000 * part + 1;
        uint32_t flags = CWorldCharacter::FLAG_BLEED_ON_HIT;
        character.ApplyDamage(part, amount, flags, 2.0f, part % 3);
    }
    character.SetTimer(CWorldCharacter::TIMER_GAS_EXPOSURE, 3.0f);
    for (int32_t tick = 0; tick < 8; ++tick)
        character.Update(7.5f, tick * 4, tick == 3);
    character.UpdateStrategic(true);
    character.UpdateRelation(reloaded, 2);
    character.Heal(0xFFFFFFFF);
    CWorldCharacterInventory& inventory = character.GetInventory();
    inventory.AutoReload();
    inventory.CountAmmoForWeapon();
    inventory.GetMagazineFillRatio();
    inventory.UseItemCharge();
    inventory.ValidateWeaponSlots();
    inventory.EquipFirstWeapon();
    inventory.SplitStack(CWorldCharacterInventory::SLOT_BACKPACK, 3, 2);
    inventory.RemoveItems(1, 100);
    std::vector<CItemStack> dropped;
    inventory.CollectDroppedItems(dropped, random);
    character.GetExperience().AddExperience(0x7FFFFFFF);
    character.GetExperience().ApplyIncreases(character);
    return 0;
}
