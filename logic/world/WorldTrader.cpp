#include "logic/world/WorldTrader.h"

#include "logic/world/ItemDefinitionTable.h"
#include "logic/world/ItemStack.h"

namespace Logic::Kv {

CWorldTrader::CWorldTrader(const std::string& name, const CItemDefinitionTable& table)
    : CFileObject(TAG, VERSION), table(&table), name(name), goods(CContainer::KIND_TRADER, table)
{
}

CWorldTrader::CWorldTrader(const CItemDefinitionTable& table, CBaseStreamIn& stream)
    : CFileObject(TAG, VERSION), table(&table), goods(CContainer::KIND_TRADER, table)
{
    loaded = CFileObject::ReadChunk(stream, *this);
}

void CWorldTrader::AddGoods(const std::vector<int16_t>& itemIds)
{
    for (const int16_t id : itemIds) {
        const SItemDefinition* definition = table->Find(id);
        if (definition == nullptr)
            continue;
        CItemStack stack;
        stack.InitFromDescription(*definition, 1);
        goods.AddStack(stack);
    }
}

bool CWorldTrader::Load(CBaseStreamIn& stream, uint16_t /*version*/)
{
    std::string storedName;
    uint8_t storedLocked = 0;
    int32_t storedMoney = 0;
    if (!BaseReadCheckedString(stream, storedName) || !BaseReadChecked(stream, storedLocked) ||
        !BaseReadChecked(stream, storedMoney))
        return false;
    CContainer storedGoods(CContainer::KIND_TRADER, *table);
    if (!CFileObject::ReadChunk(stream, storedGoods))
        return false;
    name = storedName;
    locked = storedLocked != 0;
    money = storedMoney;
    goods.Assign(storedGoods);
    return true;
}

bool CWorldTrader::Save(CBaseStreamOut& stream) const
{
    stream.WriteString(name);
    stream.WriteUInt8(locked ? 1 : 0).WriteInt32(money);
    return CFileObject::WriteChunk(stream, goods);
}

}  // namespace Logic::Kv
