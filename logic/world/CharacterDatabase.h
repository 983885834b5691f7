// Character database: the fixed definitions the game rules are built from.
// Holds the main quest definitions, the character templates read from
// "configs\characters.txt", the item definition table (filled by the item description readers) and
// prices the templates once all items are known. Created once by the logic
// system and kept for the whole run; world characters are made from its
// templates.
#pragma once

#include "logic/world/ItemDefinitionTable.h"
#include "logic/world/WorldQuestDefinitions.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct SBaseKeyword;

namespace Logic::Kv {

// Trait codes of the templates' "Trait" lines.
enum ETrait : int32_t {
    TRAIT_SHOTGUN_ADEPT = 0,  // a gun type g has its adept trait at 2g, its expert trait at 2g + 1
    TRAIT_LONER = 16,
    TRAIT_TEAM_PLAYER = 17,
    TRAIT_MACHO = 18,
    TRAIT_AMAZON = 19,
    TRAIT_NIGHT_OPS = 20,
    TRAIT_NIGHTBLIND = 21,
    TRAIT_DEATH_WISH = 22,
    TRAIT_WIMP = 23,
    TRAIT_UNTOUCHED = 24,
    TRAIT_SHORT_SIGHTED = 25,
    TRAIT_NUDIST = 26,
    TRAIT_TOUGH = 27,
    TRAIT_RUNNER = 28,
    TRAIT_OVERWEIGHT = 29,
    TRAIT_CHAMELEON = 30,
    TRAIT_PATHFINDER = 35,
    TRAIT_UNKNOWN = -1,  // a name the trait table does not hold
};

// The code of a trait name (ignoring case), TRAIT_UNKNOWN when unknown.
int32_t FindTraitCode(const std::string& name);

// One character template ("Character" block of the character file).
struct SCharacterTemplate {
    static constexpr int32_t VALUE_COUNT = 36;
    // Indices into values: 0-4 the attributes, 5-9 the skills.
    static constexpr int32_t VALUE_DETECT = 10;
    static constexpr int32_t VALUE_HIRING_COST = 11;      // fee plus equipment, computed
    static constexpr int32_t VALUE_EQUIPMENT_VALUE = 12;  // computed
    static constexpr int32_t VALUE_HIRING_FEE = 13;
    static constexpr int32_t VALUE_HIRING_DEATH_RATE = 14;
    static constexpr int32_t VALUE_HIRING_REPUTATION = 15;
    static constexpr int32_t VALUE_VOICE = 16;  // -1: none
    static constexpr int32_t VALUE_TEXT_INDEX = 19;  // character texts at +0, +201, +402; -1: none
    static constexpr int32_t VALUE_XP_FOR_KILLING = 31;
    static constexpr int32_t VALUE_LEVEL = 32;
    static constexpr int32_t VALUE_UNLOCK_TRADER = 33;
    static constexpr int32_t VALUE_TRADER_MONEY = 34;
    static constexpr int32_t VALUE_RECRUIT_ACHIEVEMENT = 35;  // as read, less 1
    static constexpr int32_t MAX_TRAITS = 3;
    // Relation entries: hates 0, 1, dislikes 0, 1, likes 0, 1.
    static constexpr int32_t RELATION_COUNT = 6;

    // Every value at its default.
    SCharacterTemplate();

    int32_t values[VALUE_COUNT];
    std::string name;
    int32_t npcType = 0;
    int32_t gender = 0;  // companion gender code; 2 marks a creature
    int32_t skinColor = 0;
    int32_t faction = 0;  // 0-5
    std::string relations[RELATION_COUNT];
    std::vector<int32_t> traits;       // at most three
    std::vector<int32_t> attachments;  // presentation resources of the body
    std::vector<int16_t> items;        // the starting inventory
    std::vector<int16_t> tradeItems;
};

class CCharacterDatabase {
public:
    CCharacterDatabase() = default;
    // Reads the main quests ("configs\main_quests.txt"), then
    // "configs\characters.txt", below the data path (which ends with a
    // separator, or is empty), through the file system's text loader.
    explicit CCharacterDatabase(const std::string& dataPath);
    CCharacterDatabase(const CCharacterDatabase&) = delete;
    CCharacterDatabase& operator=(const CCharacterDatabase&) = delete;

    // Reads the templates of a character file held in memory; source names
    // it in log messages. A block with a faction outside 0-5 is logged and
    // left out whole; a relation entry with an index other than 0 or 1 is
    // logged and ignored, the rest of its block kept. False when anything
    // was left out.
    bool ReadCharacterText(const std::string& text, const std::string& source);

    // A later template of the same name takes the entry.
    void RegisterTemplate(std::unique_ptr<SCharacterTemplate> characterTemplate);
    // Null for an unknown name.
    const SCharacterTemplate* FindTemplate(const std::string& name) const;
    size_t GetTemplateCount() const { return templates.size(); }
    const std::map<std::string, std::unique_ptr<SCharacterTemplate>>& GetTemplates() const { return templates; }

    // Run once after all item description files are read: each template's
    // equipment value is the sum of the values of one fresh stack of each
    // known starting item (values of 0 or less are not added), its hiring
    // cost the hiring fee plus that.
    void PriceTemplates();

    const CQuestDefinitionMap& GetQuestDefinitions() const { return questDefinitions; }
    CQuestDefinitionMap& GetQuestDefinitions() { return questDefinitions; }

    CItemDefinitionTable& GetItemTable() { return itemTable; }
    const CItemDefinitionTable& GetItemTable() const { return itemTable; }
    // Definitions registered of an item kind.
    int32_t GetItemCount(int32_t kind) const { return itemTable.GetKindCount(kind); }

private:
    CQuestDefinitionMap questDefinitions;
    std::map<std::string, std::unique_ptr<SCharacterTemplate>> templates;
    CItemDefinitionTable itemTable;
};

// The keyword tables of the character file, for tools that list its words.
std::vector<const SBaseKeyword*> CharacterFileKeywordTables();

}  // namespace Logic::Kv
