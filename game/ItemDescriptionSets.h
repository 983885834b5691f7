// The item description sets: the readers of the six item description files
// in "configs/" and the descriptions they keep by item id. Each entry of a
// file also becomes a rules-side item definition, registered in the
// character database's item table; after the six files the database prices
// its character templates.
//
// A later entry with an id already in a set replaces the earlier one in the
// set, while the item table keeps the first definition of an id.
#pragma once

#include "game/EquipmentBase.h"
#include "game/WeaponNodes.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct SBaseKeyword;

namespace Logic::Kv {
class CCharacterDatabase;
}

namespace Visual {
class CTemplateManager;
}

namespace Game::Kv {

template <class TDescription>
class CItemDescriptionSet {
public:
    using DescriptionMap = std::map<int32_t, std::unique_ptr<TDescription>>;

    const TDescription* Find(int32_t id) const
    {
        const auto found = descriptions.find(id);
        return found != descriptions.end() ? found->second.get() : nullptr;
    }
    size_t GetSize() const { return descriptions.size(); }
    const DescriptionMap& GetDescriptions() const { return descriptions; }

protected:
    void Insert(std::unique_ptr<TDescription> description)
    {
        const int32_t id = description->GetId();
        descriptions[id] = std::move(description);
    }

private:
    DescriptionMap descriptions;
};

// Each set has two ways in: from a file through the file system (a file that
// cannot be opened takes the file system's fatal-error path), and from a
// text already in memory, where source names the text in log messages.

// "configs/weapons.txt": "Weapon" and "Attachment" entries. "ResourceId"
// and "ShotEffectId" name templates of the template manager; without a
// manager every id names none. The set keeps one ready node per weapon and
// per attachment description.
class CWeaponSet {
public:
    using WeaponMap = std::map<int32_t, std::unique_ptr<CWeaponDescription>>;
    using AttachmentMap = std::map<int32_t, std::unique_ptr<CWeaponAttachmentDescription>>;

    // The manager, when given, must outlive the set.
    explicit CWeaponSet(const Visual::CTemplateManager* templates = nullptr);
    CWeaponSet(const std::string& path, const Visual::CTemplateManager* templates,
               Logic::Kv::CItemDefinitionTable& table);
    CWeaponSet(const CWeaponSet&) = delete;
    CWeaponSet& operator=(const CWeaponSet&) = delete;
    // The weapon descriptions and nodes, then the attachment descriptions
    // and nodes.
    ~CWeaponSet();

    void ReadText(const std::string& text, const std::string& source, Logic::Kv::CItemDefinitionTable& table);

    // Every kept node shows its models and effects in their first states.
    void LoadResources();
    // A new node on the description of the id, which the caller owns; null
    // when the id has no weapon (attachment) description.
    std::unique_ptr<CWeapon> CreateWeapon(int32_t id) const;
    std::unique_ptr<CWeaponAttachment> CreateAttachment(int32_t id) const;

    const CWeaponDescription* FindWeapon(int32_t id) const;
    const CWeaponAttachmentDescription* FindAttachment(int32_t id) const;
    // The node kept for the id, or null.
    CWeapon* FindWeaponNode(int32_t id) const;
    CWeaponAttachment* FindAttachmentNode(int32_t id) const;
    const WeaponMap& GetWeapons() const { return weapons; }
    const AttachmentMap& GetAttachments() const { return attachments; }
    const Visual::CTemplateManager* GetTemplates() const { return templates; }

private:
    const Visual::CTemplateManager* templates;
    WeaponMap weapons;
    std::map<int32_t, std::unique_ptr<CWeapon>> weaponNodes;
    AttachmentMap attachments;
    std::map<int32_t, std::unique_ptr<CWeaponAttachment>> attachmentNodes;
};

// "configs/clothings.txt": "Clothing" entries.
class CClothingSet : public CItemDescriptionSet<CClothingDescription> {
public:
    CClothingSet() = default;
    CClothingSet(const std::string& path, Logic::Kv::CItemDefinitionTable& table);
    void ReadText(const std::string& text, const std::string& source, Logic::Kv::CItemDefinitionTable& table);
};

// "configs/items.txt": "Item" entries.
class CItemSet : public CItemDescriptionSet<CItemDescription> {
public:
    CItemSet() = default;
    CItemSet(const std::string& path, Logic::Kv::CItemDefinitionTable& table);
    void ReadText(const std::string& text, const std::string& source, Logic::Kv::CItemDefinitionTable& table);
};

// "configs/ammunition.txt": "Ammunition" entries.
class CAmmunitionSet : public CItemDescriptionSet<CAmmunitionDescription> {
public:
    CAmmunitionSet() = default;
    CAmmunitionSet(const std::string& path, Logic::Kv::CItemDefinitionTable& table);
    void ReadText(const std::string& text, const std::string& source, Logic::Kv::CItemDefinitionTable& table);
};

// "configs/consumables.txt": "Consumable" entries.
class CConsumableSet : public CItemDescriptionSet<CConsumableDescription> {
public:
    CConsumableSet() = default;
    CConsumableSet(const std::string& path, Logic::Kv::CItemDefinitionTable& table);
    void ReadText(const std::string& text, const std::string& source, Logic::Kv::CItemDefinitionTable& table);
};

// "configs/collectibles.txt": "Collectible" entries.
class CCollectibleSet : public CItemDescriptionSet<CCollectibleDescription> {
public:
    CCollectibleSet() = default;
    CCollectibleSet(const std::string& path, Logic::Kv::CItemDefinitionTable& table);
    void ReadText(const std::string& text, const std::string& source, Logic::Kv::CItemDefinitionTable& table);
};

// The clothing description of an id, or null.
const CClothingDescription* FindClothingDescription(int32_t id, const CClothingSet& set);

// The six sets, read in the game's order.
struct SItemDescriptionSets {
    std::unique_ptr<CWeaponSet> weapons;
    std::unique_ptr<CClothingSet> clothings;
    std::unique_ptr<CItemSet> items;
    std::unique_ptr<CAmmunitionSet> ammunition;
    std::unique_ptr<CConsumableSet> consumables;
    std::unique_ptr<CCollectibleSet> collectibles;
};

// Reads the six files below rootPath ("configs/weapons.txt" first, then
// clothings, items, ammunition, consumables, collectibles) into the
// database's item table, then prices the database's character templates.
// The weapons' templates come from the manager; null gives none (a reader
// of the rules alone).
SItemDescriptionSets LoadItemDescriptions(const std::string& rootPath, Logic::Kv::CCharacterDatabase& database,
                                          const Visual::CTemplateManager* templates = nullptr);

// The keyword tables of the item description files, for tools that list their words.
std::vector<const SBaseKeyword*> ItemDescriptionKeywordTables();

}  // namespace Game::Kv
