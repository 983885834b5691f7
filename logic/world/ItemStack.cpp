#include "logic/world/ItemStack.h"

#include "logic/world/IntegerRules.h"
#include "logic/world/ItemDefinitionTable.h"

namespace Logic::Kv {

void CItemStack::InitFromDescription(const SItemDefinition& definition, int32_t newCount)
{
    id = definition.id;
    count = static_cast<int16_t>(newCount);
    condition = 0;
    charges = 0;
    switch (definition.kind) {
    case ITEM_KIND_AMMUNITION:
        count = static_cast<int16_t>(definition.data.ammunition.boxSize);
        break;
    case ITEM_KIND_WEAPON:
        condition = static_cast<int16_t>(definition.data.weapon.quality);
        break;
    case ITEM_KIND_CLOTHING:
        condition = 100;
        break;
    case ITEM_KIND_ITEM:
        charges = static_cast<int16_t>(definition.data.item.charges);
        break;
    default:
        break;
    }
}

int32_t CItemStack::GetWeight(const CItemDefinitionTable& table) const
{
    if (IsEmpty())
        return 0;
    const SItemDefinition* definition = table.Find(id);
    if (definition == nullptr)
        return 0;
    if (definition->IsStackable())
        return IntMul(definition->weight, count);
    return definition->weight;
}

int32_t CItemStack::GetValue(const CItemDefinitionTable& table) const
{
    if (IsEmpty())
        return 0;
    const SItemDefinition* definition = table.Find(id);
    if (definition == nullptr)
        return 0;
    // A divisor of 0 or less (a weapon without "Quality", an item of 0
    // charges) means no scaling; the table holds no stackable item with a
    // stack size below 1, the test only guards hand-made definitions.
    int32_t value = definition->price;
    if (definition->IsStackable()) {
        if (definition->stackSize > 0)
            value = IntDiv(IntMul(value, count), definition->stackSize);
    } else if (definition->kind == ITEM_KIND_ITEM) {
        const int16_t maxCharges = static_cast<int16_t>(definition->data.item.charges);
        if (maxCharges > 0)
            value = IntDiv(IntMul(value, charges), maxCharges);
    } else if (definition->kind == ITEM_KIND_WEAPON) {
        const int16_t quality = static_cast<int16_t>(definition->data.weapon.quality);
        if (quality > 0)
            value = IntDiv(IntMul(value, condition), quality);
    } else if (definition->kind == ITEM_KIND_CLOTHING) {
        value = IntDiv(IntMul(value, condition), 100);
    }
    return value < 1 ? 1 : value;
}

int32_t CItemStack::GetSellPrice(const CItemDefinitionTable& table) const
{
    if (IsEmpty())
        return 0;
    const int32_t value = GetValue(table);
    const SItemDefinition* definition = table.Find(id);
    if (definition != nullptr && definition->kind == ITEM_KIND_COLLECTIBLE)
        return value;
    return IntDiv(IntMul(2, value), 3);
}

bool CItemStack::Read(CBaseStreamIn& stream)
{
    if (!BaseReadCheckedSpace(stream, STORED_SIZE))
        return false;
    stream.ReadScalar(id).ReadScalar(count).ReadScalar(charges).ReadScalar(condition);
    return true;
}

void CItemStack::Write(CBaseStreamOut& stream) const
{
    stream.WriteScalar(id).WriteScalar(count).WriteScalar(charges).WriteScalar(condition);
}

}  // namespace Logic::Kv
