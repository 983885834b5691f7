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

// "configs/weapons.txt": "Weapon" and "Attachment" entries.
class CWeaponSet {
public:
    CWeaponSet() = default;
    CWeaponSet(const std::string& path, Logic::Kv::CItemDefinitionTable& table);
    CWeaponSet(const CWeaponSet&) = delete;
    CWeaponSet& operator=(const CWeaponSet&) = delete;

    void ReadText(const std::string& text, const std::string& source, Logic::Kv::CItemDefinitionTable& table);

    const CWeaponDescription* FindWeapon(int32_t id) const;
    const CWeaponAttachmentDescription* FindAttachment(int32_t id) const;
    const std::map<int32_t, std::unique_ptr<CWeaponDescription>>& GetWeapons() const { return weapons; }
    const std::map<int32_t, std::unique_ptr<CWeaponAttachmentDescription>>& GetAttachments() const
    {
        return attachments;
    }

private:
    std::map<int32_t, std::unique_ptr<CWeaponDescription>> weapons;
    std::map<int32_t, std::unique_ptr<CWeaponAttachmentDescription>> attachments;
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
SItemDescriptionSets LoadItemDescriptions(const std::string& rootPath, Logic::Kv::CCharacterDatabase& database);

// The keyword tables of the item description files, for tools that list their words.
std::vector<const SBaseKeyword*> ItemDescriptionKeywordTables();

}  // namespace Game::Kv
