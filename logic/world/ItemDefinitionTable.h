// The item definition table: every item definition by id, iterated in
// ascending id order, with a count of the definitions registered per kind.
// Owned by the character database; filled once by the item description
// readers and read by the whole game.
#pragma once

#include "logic/world/ItemDefinition.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

namespace Logic::Kv {

class CItemDefinitionTable {
public:
    using DefinitionMap = std::map<int32_t, std::unique_ptr<SItemDefinition>>;

    CItemDefinitionTable() = default;
    CItemDefinitionTable(const CItemDefinitionTable&) = delete;
    CItemDefinitionTable& operator=(const CItemDefinitionTable&) = delete;

    const SItemDefinition* Find(int32_t id) const;
    // Enters the definition under id and counts it for its kind. Refused
    // (false, the table unchanged, the definition freed) when the id is
    // already present, or when the definition is null or not usable
    // (IsUsableItemDefinition).
    bool Register(int32_t id, std::unique_ptr<SItemDefinition> definition);

    // Definitions registered of a kind; 0 for a kind outside 0-6.
    int32_t GetKindCount(int32_t kind) const;
    size_t GetSize() const { return definitions.size(); }
    const DefinitionMap& GetDefinitions() const { return definitions; }

private:
    DefinitionMap definitions;
    int32_t kindCounts[ITEM_KIND_COUNT] = {};
};

// Null when the id is unknown.
const SItemDefinition* FindItemDefinition(const CItemDefinitionTable& table, int32_t id);
bool RegisterItemDefinition(CItemDefinitionTable& table, int32_t id, std::unique_ptr<SItemDefinition> definition);
// The first item (kind 3) in ascending id order with that type and sub-type.
const SItemDefinition* FindItemByTypeAndSubType(const CItemDefinitionTable& table, int32_t type, int32_t subType);
// The first ammunition in ascending id order of that calibre.
const SItemDefinition* FindAmmunitionByCalibre(const CItemDefinitionTable& table, int32_t calibre);

}  // namespace Logic::Kv
