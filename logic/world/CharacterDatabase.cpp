#include "logic/world/CharacterDatabase.h"

#include "logic/world/IntegerRules.h"
#include "logic/world/ItemStack.h"

#include <utility>

namespace Logic::Kv {

SCharacterTemplate::SCharacterTemplate()
{
    for (int32_t i = 0; i < VALUE_COUNT; ++i) {
        int32_t value = -1;
        if (i <= 10)
            value = 55;
        else if (i <= 15 || i == 18 || i == 20 || i == 30 || i >= 33)
            value = 0;
        else if (i == 31)
            value = 100;
        else if (i == 32)
            value = 1;
        values[i] = value;
    }
}

void CCharacterDatabase::RegisterTemplate(std::unique_ptr<SCharacterTemplate> characterTemplate)
{
    if (characterTemplate == nullptr)
        return;
    const std::string name = characterTemplate->name;
    templates[name] = std::move(characterTemplate);
}

const SCharacterTemplate* CCharacterDatabase::FindTemplate(const std::string& name) const
{
    const auto found = templates.find(name);
    return found != templates.end() ? found->second.get() : nullptr;
}

void CCharacterDatabase::PriceTemplates()
{
    for (auto& [name, characterTemplate] : templates) {
        int32_t equipment = 0;
        for (const int16_t id : characterTemplate->items) {
            const SItemDefinition* definition = itemTable.Find(id);
            if (definition == nullptr)
                continue;
            CItemStack stack;
            stack.InitFromDescription(*definition, 1);
            const int32_t value = stack.GetValue(itemTable);
            if (value > 0)
                equipment = IntAdd(equipment, value);
        }
        int32_t* values = characterTemplate->values;
        values[SCharacterTemplate::VALUE_EQUIPMENT_VALUE] = equipment;
        values[SCharacterTemplate::VALUE_HIRING_COST] = IntAdd(values[SCharacterTemplate::VALUE_HIRING_FEE], equipment);
    }
}

}  // namespace Logic::Kv
