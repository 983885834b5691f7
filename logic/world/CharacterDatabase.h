// Character database: the fixed definitions the game rules are built from.
// Holds the item definition table (filled by the item description readers)
// and the character templates, and prices the templates once all items are
// known. Created once by the logic system and kept for the whole run.
#pragma once

#include "logic/world/ItemDefinitionTable.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Logic::Kv {

// One character template ("Character" block of the character file).
struct SCharacterTemplate {
    static constexpr int32_t VALUE_COUNT = 36;
    // Indices into values.
    static constexpr int32_t VALUE_HIRING_COST = 11;      // fee plus equipment, computed
    static constexpr int32_t VALUE_EQUIPMENT_VALUE = 12;  // computed
    static constexpr int32_t VALUE_HIRING_FEE = 13;

    // Every value at its default.
    SCharacterTemplate();

    int32_t values[VALUE_COUNT];
    std::string name;
    std::vector<int16_t> items;  // the starting inventory
};

class CCharacterDatabase {
public:
    CCharacterDatabase() = default;
    CCharacterDatabase(const CCharacterDatabase&) = delete;
    CCharacterDatabase& operator=(const CCharacterDatabase&) = delete;

    // A later template of the same name takes the entry.
    void RegisterTemplate(std::unique_ptr<SCharacterTemplate> characterTemplate);
    const SCharacterTemplate* FindTemplate(const std::string& name) const;

    // Run once after all item description files are read: each template's
    // equipment value is the sum of the values of one fresh stack of each
    // known starting item (values of 0 or less are not added), its hiring
    // cost the hiring fee plus that.
    void PriceTemplates();

    CItemDefinitionTable& GetItemTable() { return itemTable; }
    const CItemDefinitionTable& GetItemTable() const { return itemTable; }
    // Definitions registered of an item kind.
    int32_t GetItemCount(int32_t kind) const { return itemTable.GetKindCount(kind); }

private:
    std::map<std::string, std::unique_ptr<SCharacterTemplate>> templates;
    CItemDefinitionTable itemTable;
};

}  // namespace Logic::Kv
