#include "logic/world/ItemDefinition.h"

#include "logic/world/IntegerRules.h"

#include <cmath>

namespace Logic::Kv {

SItemWeaponData SItemWeaponData::Defaults(int32_t category)
{
    SItemWeaponData data{};
    data.category = category;
    data.gunType = ITEM_GUN_TYPE_NONE;
    data.rpm = 600;
    data.bestRange = 1.0f;
    data.spread = 0.0f;
    data.stanceFactors[0] = 1.0f;
    data.stanceFactors[1] = 0.9f;
    data.stanceFactors[2] = 0.3f;
    data.stanceFactors[3] = 0.8f;
    return data;
}

SItemAmmunitionData SItemAmmunitionData::Defaults()
{
    SItemAmmunitionData data{};
    data.projectiles = 1;
    data.boxSize = 10;
    data.armorFactor = 1.0f;
    return data;
}

SItemClothingData SItemClothingData::Defaults(int32_t part)
{
    SItemClothingData data{};
    data.part = part;
    data.property = 2;
    return data;
}

SItemToolData SItemToolData::Defaults(int32_t type)
{
    SItemToolData data{};
    data.type = type;
    data.charges = 1;
    data.requirement = -50;
    data.range = 1.0f;
    return data;
}

SItemAttachmentData SItemAttachmentData::Defaults(int32_t type)
{
    SItemAttachmentData data{};
    data.type = type;
    return data;
}

SItemConsumableData SItemConsumableData::Defaults(int32_t type)
{
    SItemConsumableData data{};
    data.type = type;
    data.stackSize = 1;
    return data;
}

SItemCollectibleData SItemCollectibleData::Defaults()
{
    SItemCollectibleData data{};
    data.stackSize = 1;
    return data;
}

namespace {

std::unique_ptr<SItemDefinition> NewDefinition(int32_t kind, int16_t id, int32_t resourceId, int16_t stackSize)
{
    auto definition = std::make_unique<SItemDefinition>();
    definition->kind = kind;
    definition->id = id;
    definition->resourceId = resourceId;
    definition->stackSize = stackSize;
    return definition;
}

}  // namespace

int32_t ComputeWeaponPrice(const SItemWeaponData& data)
{
    // The root is rounded to float precision before the product on purpose:
    // the truncation of the result depends on it.
    const float root = static_cast<float>(std::sqrt(static_cast<double>(data.bestRange)));
    const int32_t qualityDamage = IntMul(data.quality, data.damage);
    const int32_t burstAndClip = IntAdd(IntMul(data.burst, 25), IntMul(data.clipSize, 10));
    const double x = static_cast<double>(root) * (qualityDamage * 0.001 + burstAndClip);
    return IntMul(5, TruncToInt32(x) / 5);
}

int32_t ComputeClothingPrice(const SItemClothingData& data)
{
    int32_t price = IntMul(15, data.armor);
    price = IntAdd(price, data.camoNight / 2);
    price = IntAdd(price, data.camoUrban / 2);
    price = IntAdd(price, data.camoWoods / 2);
    price = IntAdd(price, data.camoDesert / 2);
    return price;
}

int32_t ComputeAttachmentPrice(const SItemAttachmentData& data)
{
    return IntAdd(IntMul(25, data.accuracy), IntMul(8, data.silencing));
}

std::unique_ptr<SItemDefinition> CreateWeaponDefinition(int16_t id, int32_t resourceId, const SItemWeaponData& data)
{
    auto definition = NewDefinition(ITEM_KIND_WEAPON, id, resourceId, 1);
    definition->data.weapon = data;
    definition->price = ComputeWeaponPrice(data);
    return definition;
}

std::unique_ptr<SItemDefinition> CreateAmmunitionDefinition(int16_t id, const SItemAmmunitionData& data)
{
    // Five boxes to a stack, kept in 16 bits as the record stores it.
    auto definition = NewDefinition(ITEM_KIND_AMMUNITION, id, -1, static_cast<int16_t>(IntMul(data.boxSize, 5)));
    definition->data.ammunition = data;
    return definition;
}

std::unique_ptr<SItemDefinition> CreateClothingDefinition(int16_t id, int32_t resourceId, const SItemClothingData& data)
{
    auto definition = NewDefinition(ITEM_KIND_CLOTHING, id, resourceId, 1);
    definition->data.clothing = data;
    definition->price = ComputeClothingPrice(data);
    return definition;
}

std::unique_ptr<SItemDefinition> CreateToolDefinition(int16_t id, int32_t resourceId, const SItemToolData& data)
{
    auto definition = NewDefinition(ITEM_KIND_ITEM, id, resourceId, 1);
    definition->data.item = data;
    return definition;
}

std::unique_ptr<SItemDefinition> CreateAttachmentDefinition(int16_t id, int32_t resourceId,
                                                            const SItemAttachmentData& data)
{
    auto definition = NewDefinition(ITEM_KIND_ATTACHMENT, id, resourceId, 1);
    definition->data.attachment = data;
    definition->price = ComputeAttachmentPrice(data);
    return definition;
}

std::unique_ptr<SItemDefinition> CreateConsumableDefinition(int16_t id, const SItemConsumableData& data)
{
    auto definition = NewDefinition(ITEM_KIND_CONSUMABLE, id, -1, static_cast<int16_t>(data.stackSize));
    definition->data.consumable = data;
    return definition;
}

std::unique_ptr<SItemDefinition> CreateCollectibleDefinition(int16_t id, const SItemCollectibleData& data)
{
    auto definition = NewDefinition(ITEM_KIND_COLLECTIBLE, id, -1, static_cast<int16_t>(data.stackSize));
    definition->data.collectible = data;
    return definition;
}

const char* GetItemDefinitionFault(const SItemDefinition& definition)
{
    if (definition.kind < 0 || definition.kind >= ITEM_KIND_COUNT)
        return "its kind is unknown";
    if (definition.id == -1)
        return "the id -1 marks an empty stack";
    if (definition.IsStackable() && definition.stackSize < 1)
        return "a stack size below 1 holds nothing";
    return nullptr;
}

}  // namespace Logic::Kv
