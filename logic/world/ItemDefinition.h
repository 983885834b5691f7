// Item definitions: the fixed description of every item the rules know,
// created once per item while the item description files are read and
// referenced everywhere else by its 16-bit id. Holds the record with its
// per-kind data, the defaults of that data, and one constructor per kind
// that sets the definition's defaults and default price.
#pragma once

#include <cstdint>
#include <memory>

namespace Logic::Kv {

enum EItemKind : int32_t {
    ITEM_KIND_WEAPON = 0,
    ITEM_KIND_AMMUNITION = 1,
    ITEM_KIND_CLOTHING = 2,
    ITEM_KIND_ITEM = 3,  // tools and kits with charges
    ITEM_KIND_ATTACHMENT = 4,
    ITEM_KIND_CONSUMABLE = 5,
    ITEM_KIND_COLLECTIBLE = 6,
};
constexpr int32_t ITEM_KIND_COUNT = 7;

// Ammunition, consumables and collectibles merge into stacks of many pieces.
constexpr bool IsStackableItemKind(int32_t kind)
{
    return kind == ITEM_KIND_AMMUNITION || kind == ITEM_KIND_CONSUMABLE || kind == ITEM_KIND_COLLECTIBLE;
}

// Flag bit 0: the shop can deliver the item.
constexpr int32_t ITEM_FLAG_DELIVERABLE = 0x1;

// Gun type when "GunType" names none of the known ones.
constexpr int32_t ITEM_GUN_TYPE_NONE = 6;

// Kind data. Each Defaults() gives the values an item of its kind has when
// its description leaves them out; the head value comes from the section
// header.
struct SItemWeaponData {
    int32_t category;  // weapon class: 0 launcher, 1 rifle, 2 hand gun, 3 knife, 4 none
    int32_t gunType;
    int32_t calibre;
    int32_t quality;  // the most condition a weapon of this kind can have
    int32_t damage;
    int32_t burst;
    int32_t autoFire;
    int32_t rpm;
    int32_t clipSize;  // magazine capacity
    float bestRange;
    float spread;
    float stanceFactors[4];  // by stance: prone, ducked, standing, aiming
    uint8_t disableAttachments;

    static SItemWeaponData Defaults(int32_t category);
};

struct SItemAmmunitionData {
    int32_t calibre;
    int32_t damageType;
    int32_t projectiles;
    int32_t boxSize;  // pieces in a new stack; a stack holds five boxes
    float armorFactor;

    static SItemAmmunitionData Defaults();
};

struct SItemClothingData {
    int32_t part;  // body part, which selects the equipment slot
    int32_t armor;
    // Clothing attributes 0-4, in this order.
    int32_t camoNight;
    int32_t camoUrban;
    int32_t camoWoods;
    int32_t camoDesert;
    int32_t property;  // 1 marks a gas mask

    static SItemClothingData Defaults(int32_t part);
};

struct SItemToolData {
    int32_t type;  // 0 medikit, 1 grenade, 2 mine, 3 defuse, 4 explosive, 5 opener, 6 tool
    int32_t subType;
    int32_t charges;      // the maximum charges
    int32_t requirement;  // the least skill that can use it
    int32_t efficiency;
    float range;

    static SItemToolData Defaults(int32_t type);
};

struct SItemAttachmentData {
    int32_t type;  // weapon class it fits
    int32_t accuracy;
    int32_t silencing;

    static SItemAttachmentData Defaults(int32_t type);
};

struct SItemConsumableData {
    int32_t type;  // 0 food, 1 drink, 2 drug, 3 magazine
    int32_t stackSize;
    int32_t efficiency;

    static SItemConsumableData Defaults(int32_t type);
};

struct SItemCollectibleData {
    int32_t stackSize;
    int32_t convertToMoney;

    static SItemCollectibleData Defaults();
};

// The member that is valid is the one of the definition's kind.
union UItemKindData {
    SItemWeaponData weapon;
    SItemAmmunitionData ammunition;
    SItemClothingData clothing;
    SItemToolData item;
    SItemAttachmentData attachment;
    SItemConsumableData consumable;
    SItemCollectibleData collectible;
};

struct SItemDefinition {
    bool IsStackable() const { return IsStackableItemKind(kind); }
    bool IsDeliverable() const { return (flags & ITEM_FLAG_DELIVERABLE) != 0; }

    int32_t kind = ITEM_KIND_WEAPON;
    int16_t id = 0;
    int32_t resourceId = -1;  // for the presentation; the rules do not read it
    int32_t flags = 0;
    int32_t price = -1;  // -1 until set
    int32_t weight = 1;  // of one piece
    int16_t stackSize = 1;
    int32_t iconIndex = 0;
    int16_t iconRect[4] = {0, 0, 1, 1};  // x0, y0, x1, y1
    int32_t pictureIndex = 0;
    int16_t pictureRect[4] = {0, 0, 1, 1};  // x0, y0, x1, y1 in pixels of 96-pixel cells
    UItemKindData data{};
};

// The constructors, one per kind. Weapons, clothing and attachments get their
// default price; the others keep -1 until the description gives "Price".
std::unique_ptr<SItemDefinition> CreateWeaponDefinition(int16_t id, int32_t resourceId, const SItemWeaponData& data);
std::unique_ptr<SItemDefinition> CreateAmmunitionDefinition(int16_t id, const SItemAmmunitionData& data);
std::unique_ptr<SItemDefinition> CreateClothingDefinition(int16_t id, int32_t resourceId, const SItemClothingData& data);
std::unique_ptr<SItemDefinition> CreateToolDefinition(int16_t id, int32_t resourceId, const SItemToolData& data);
std::unique_ptr<SItemDefinition> CreateAttachmentDefinition(int16_t id, int32_t resourceId,
                                                            const SItemAttachmentData& data);
std::unique_ptr<SItemDefinition> CreateConsumableDefinition(int16_t id, const SItemConsumableData& data);
std::unique_ptr<SItemDefinition> CreateCollectibleDefinition(int16_t id, const SItemCollectibleData& data);

// Default prices of the kinds that have one, in 32-bit integer arithmetic.
int32_t ComputeWeaponPrice(const SItemWeaponData& data);
int32_t ComputeClothingPrice(const SItemClothingData& data);
int32_t ComputeAttachmentPrice(const SItemAttachmentData& data);

// Why a definition cannot stand in the table, or null when it can: its kind
// must be known, its id must not be -1 (which marks an empty stack), and a
// stackable kind needs a stack size of at least 1 (every stack computation
// divides by it, and splitting a count into stacks steps by it).
const char* GetItemDefinitionFault(const SItemDefinition& definition);
inline bool IsUsableItemDefinition(const SItemDefinition& definition)
{
    return GetItemDefinitionFault(definition) == nullptr;
}

}  // namespace Logic::Kv
