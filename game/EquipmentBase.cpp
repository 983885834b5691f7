/*
 * Reads the keywords item descriptions share into the description's own fields, then copies those
 * fields onto a rules definition and hands it to the item table. RegisterDefinition copies
 * whatever the fields hold at that moment, so the keywords have to be read first; fields no
 * keyword set go in with their defaults. The table, not the description, owns the definition once
 * it is registered.
 */
#include "game/EquipmentBase.h"

#include "base/BaseLog.h"
#include "base/BaseStringParser.h"
#include "logic/world/IntegerRules.h"

#include <string>
#include <utility>

namespace Game::Kv {

namespace {

// Picture cells are 96 pixels square.
constexpr int32_t kPictureCell = 96;

// The kind is the index, so the names must stand in the order of the kind values. A new kind
// without a name here would leave a null entry, which the string building in the log lines cannot
// take.
const char* KindName(int32_t kind)
{
    static const char* const names[Logic::Kv::ITEM_KIND_COUNT] = {
        "weapon", "ammunition", "clothing", "item", "attachment", "consumable", "collectible"};
    return kind >= 0 && kind < Logic::Kv::ITEM_KIND_COUNT ? names[kind] : "item of unknown kind";
}

}  // namespace

CEquipmentBase::CEquipmentBase(int32_t id, Logic::Kv::CItemDefinitionTable& table) : id(id), itemTable(&table)
{
}

bool CEquipmentBase::ReadCommonKeyword(int32_t code, CBaseStringParser& parser)
{
    using Logic::Kv::IntAdd;
    using Logic::Kv::IntMul;
    switch (code) {
    case KEYWORD_ICON: {
        int32_t texture = 0, x = 0, y = 0, width = 0, height = 0;
        parser.ReadInt(texture);
        parser.ReadInt(x);
        parser.ReadInt(y);
        parser.ReadInt(width);
        parser.ReadInt(height);
        iconTexture = texture;
        // The file gives a size, the rectangle stores edges: x 10 with width 32 becomes left 10,
        // right 42.
        iconRect[0] = static_cast<int16_t>(x);
        iconRect[1] = static_cast<int16_t>(y);
        iconRect[2] = static_cast<int16_t>(IntAdd(x, width));
        iconRect[3] = static_cast<int16_t>(IntAdd(y, height));
        return true;
    }
    case KEYWORD_PICTURE: {
        int32_t texture = 0, column = 0, row = 0, width = 0;
        parser.ReadInt(texture);
        parser.ReadInt(column);
        parser.ReadInt(row);
        parser.ReadInt(width);
        pictureTexture = texture;
        // Column, row and width count cells, and the height is one cell: column 2, row 1, width 3
        // gives left 192, top 96, right 480, bottom 192.
        pictureRect[0] = static_cast<int16_t>(IntMul(kPictureCell, column));
        pictureRect[1] = static_cast<int16_t>(IntMul(kPictureCell, row));
        pictureRect[2] = static_cast<int16_t>(IntMul(kPictureCell, IntAdd(column, width)));
        pictureRect[3] = static_cast<int16_t>(IntAdd(IntMul(kPictureCell, row), kPictureCell));
        return true;
    }
    case KEYWORD_WEIGHT:
        parser.ReadInt(weight);
        return true;
    case KEYWORD_PRICE:
        parser.ReadInt(price);
        return true;
    case KEYWORD_DELIVERABLE:
        deliverable = true;
        return true;
    default:
        // Nothing has been read from the parser here, so the caller can still handle the code as
        // one of its own.
        return false;
    }
}

bool CEquipmentBase::RegisterDefinition(std::unique_ptr<Logic::Kv::SItemDefinition> definition,
                                        const std::string& source)
{
    if (definition == nullptr)
        return false;
    definition->iconIndex = iconTexture;
    for (int i = 0; i < 4; ++i) {
        definition->iconRect[i] = iconRect[i];
        definition->pictureRect[i] = pictureRect[i];
    }
    definition->pictureIndex = pictureTexture;
    definition->weight = weight;
    // The flag is only added; a definition that arrives with it set keeps it.
    if (deliverable)
        definition->flags |= Logic::Kv::ITEM_FLAG_DELIVERABLE;
    if (price != -1)
        definition->price = price;

    // Taken before the move below, since the order in which call arguments are evaluated is not
    // fixed.
    const int32_t itemId = definition->id;
    if (itemTable->Find(itemId) != nullptr) {
        BaseLog(source + ": item id " + std::to_string(itemId) + " (" + KindName(definition->kind) +
                ") is defined again; the first definition is kept");
        return false;
    }
    // Null means no fault. The check follows the copying above so that it judges the definition as
    // it would be registered.
    if (const char* fault = Logic::Kv::GetItemDefinitionFault(*definition)) {
        BaseLog(source + ": item id " + std::to_string(itemId) + " (" + KindName(definition->kind) +
                ") is not registered: " + fault);
        return false;
    }
    return itemTable->Register(itemId, std::move(definition));
}

}  // namespace Game::Kv
