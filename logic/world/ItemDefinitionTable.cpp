#include "logic/world/ItemDefinitionTable.h"

#include <utility>

namespace Logic::Kv {

const SItemDefinition* CItemDefinitionTable::Find(int32_t id) const
{
    const auto found = definitions.find(id);
    return found != definitions.end() ? found->second.get() : nullptr;
}

bool CItemDefinitionTable::Register(int32_t id, std::unique_ptr<SItemDefinition> definition)
{
    if (definition == nullptr || !IsUsableItemDefinition(*definition))
        return false;
    if (definitions.find(id) != definitions.end())
        return false;
    ++kindCounts[definition->kind];
    definitions.emplace(id, std::move(definition));
    return true;
}

int32_t CItemDefinitionTable::GetKindCount(int32_t kind) const
{
    if (kind < 0 || kind >= ITEM_KIND_COUNT)
        return 0;
    return kindCounts[kind];
}

const SItemDefinition* FindItemDefinition(const CItemDefinitionTable& table, int32_t id)
{
    return table.Find(id);
}

bool RegisterItemDefinition(CItemDefinitionTable& table, int32_t id, std::unique_ptr<SItemDefinition> definition)
{
    return table.Register(id, std::move(definition));
}

const SItemDefinition* FindItemByTypeAndSubType(const CItemDefinitionTable& table, int32_t type, int32_t subType)
{
    for (const auto& [id, definition] : table.GetDefinitions()) {
        if (definition->kind == ITEM_KIND_ITEM && definition->data.item.type == type &&
            definition->data.item.subType == subType)
            return definition.get();
    }
    return nullptr;
}

const SItemDefinition* FindAmmunitionByCalibre(const CItemDefinitionTable& table, int32_t calibre)
{
    for (const auto& [id, definition] : table.GetDefinitions()) {
        if (definition->kind == ITEM_KIND_AMMUNITION && definition->data.ammunition.calibre == calibre)
            return definition.get();
    }
    return nullptr;
}

}  // namespace Logic::Kv
