// Item descriptions of the presentation layer: what each entry of the item
// description files says beyond the rules' item definition (icon, picture,
// and for weapons and attachments the model and shot-effect templates). The
// common part also applies the shared values to the rules' definition and
// registers it in the item definition table.
#pragma once

#include "logic/world/ItemDefinitionTable.h"
#include "math/MatVector.h"

#include <cstdint>
#include <memory>
#include <string>

class CBaseStringParser;

namespace Visual {
class CEffectTemplate;
class CResourceTemplate;
}  // namespace Visual

namespace Game::Kv {

class CEquipmentBase {
public:
    // Codes of the keywords every description takes.
    static constexpr int32_t KEYWORD_ICON = 0x69636F6E;         // 'icon'
    static constexpr int32_t KEYWORD_PICTURE = 0x70696374;      // 'pict'
    static constexpr int32_t KEYWORD_WEIGHT = 0x77656768;       // 'wegh'
    static constexpr int32_t KEYWORD_PRICE = 0x70726963;        // 'pric'
    static constexpr int32_t KEYWORD_DELIVERABLE = 0x646C6976;  // 'dliv'

    // The table must outlive the description.
    CEquipmentBase(int32_t id, Logic::Kv::CItemDefinitionTable& table);
    virtual ~CEquipmentBase() = default;
    CEquipmentBase(const CEquipmentBase&) = delete;
    CEquipmentBase& operator=(const CEquipmentBase&) = delete;

    // Reads the argument of a common keyword; false for any other code.
    bool ReadCommonKeyword(int32_t code, CBaseStringParser& parser);

    // Copies icon, picture, weight, the deliverable flag and (when given) the
    // price into the definition and registers it under its 16-bit id. An id
    // already registered keeps its first definition, and a definition the
    // table cannot hold (GetItemDefinitionFault) is dropped; both are logged
    // with the source's name. True when registered.
    bool RegisterDefinition(std::unique_ptr<Logic::Kv::SItemDefinition> definition, const std::string& source);

    int32_t GetId() const { return id; }
    // The low 16 bits of the id, under which the rules know the item.
    int16_t GetItemId() const { return static_cast<int16_t>(id); }
    Logic::Kv::CItemDefinitionTable& GetItemTable() const { return *itemTable; }

    int32_t weight = 1;
    int32_t price = -1;  // -1: not given
    bool deliverable = false;
    int32_t iconTexture = 0;
    int16_t iconRect[4] = {0, 0, 1, 1};  // left, top, right, bottom
    int32_t pictureTexture = 0;
    int16_t pictureRect[4] = {0, 0, 1, 1};  // left, top, right, bottom

private:
    int32_t id;
    Logic::Kv::CItemDefinitionTable* itemTable;
};

// The templates are the template manager's, looked up by the ids the file
// gives while it is read; null when the file gives none or the manager has
// no template of that kind under the id.
class CWeaponDescription : public CEquipmentBase {
public:
    using CEquipmentBase::CEquipmentBase;

    Visual::CResourceTemplate* modelTemplate = nullptr;
    Visual::CEffectTemplate* shotEffectTemplate = nullptr;
    CMatVector3 anchorPoint;  // the muzzle offset, in the model's space
};

class CWeaponAttachmentDescription : public CEquipmentBase {
public:
    using CEquipmentBase::CEquipmentBase;

    Visual::CEffectTemplate* shotEffectTemplate = nullptr;
    Visual::CResourceTemplate* modelTemplate = nullptr;
};

class CClothingDescription : public CEquipmentBase {
public:
    using CEquipmentBase::CEquipmentBase;
};

class CItemDescription : public CEquipmentBase {
public:
    using CEquipmentBase::CEquipmentBase;
};

class CAmmunitionDescription : public CEquipmentBase {
public:
    using CEquipmentBase::CEquipmentBase;
};

class CConsumableDescription : public CEquipmentBase {
public:
    using CEquipmentBase::CEquipmentBase;
};

class CCollectibleDescription : public CEquipmentBase {
public:
    using CEquipmentBase::CEquipmentBase;
};

}  // namespace Game::Kv
