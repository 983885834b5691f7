#include "logic/world/CharacterDatabase.h"

#include "base/BaseKeyword.h"
#include "base/BaseLog.h"
#include "base/UtlScriptParser.h"
#include "filesystem/FsFileInput.h"
#include "logic/world/FileObject.h"
#include "logic/world/IntegerRules.h"
#include "logic/world/ItemStack.h"

#include <utility>

namespace Logic::Kv {

namespace {

// Keyword codes are four-letter constants, as chunk tags are.
constexpr int32_t Code(const char (&letters)[5])
{
    return int32_t(MakeFileObjectTag(letters));
}

const SBaseKeyword kCharacterHeader[] = {{"Character", 1}, {"end", -1}};

// Codes 0-35 store into the template's values; the others have their own
// handling.
const SBaseKeyword kCharacterKeys[] = {
    {"Path", Code("path")},
    {"AddItem", Code("item")},
    {"AddTradeItem", Code("titm")},
    {"Agility", 0},
    {"Dexterity", 1},
    {"Strength", 2},
    {"Wisdom", 3},
    {"Perception", 4},
    {"Medical", 5},
    {"Explosives", 6},
    {"Marksmanship", 7},
    {"Sneak", 8},
    {"Mechanics", 9},
    {"Detect", 10},
    {"HiringFee", 13},
    {"HiringDeathRate", 14},
    {"HiringReputation", 15},
    {"VoiceType", 16},
    {"EyeColor", 20},
    {"FacialAnimType", 18},
    {"RecruitAchievement", 35},
    {"Portrait", 17},
    {"TextIndex", 19},
    {"RejectAnswer", 21},
    {"NPCType", Code("npty")},
    {"Cap", 22},
    {"Head", 23},
    {"Torso", 25},
    {"Vest", 26},
    {"Legs", 27},
    {"Feet", 28},
    {"Glasses", 24},
    {"Attachment", Code("attc")},
    {"Gender", Code("gend")},
    {"SkinColor", Code("sktp")},
    {"XPForKilling", 31},
    {"Level", 32},
    {"UnlockTrader", Code("untr")},
    {"TraderMoney", 34},
    {"Trait", Code("trat")},
    {"Likes", Code("like")},
    {"Dislikes", Code("disl")},
    {"Hates", Code("hats")},
    {"end", -1},
};

const SBaseKeyword kTraits[] = {
    {"ShotgunAdept", 0},
    {"ShotgunExpert", 1},
    {"HandgunAdept", 2},
    {"HandgunExpert", 3},
    {"AssaultRifleAdept", 4},
    {"AssaultRifleExpert", 5},
    {"SniperRifleAdept", 6},
    {"SniperRifleExpert", 7},
    {"MachineGunAdept", 8},
    {"MachineGunExpert", 9},
    {"SubmachineGunAdept", 10},
    {"SubmachineGunExpert", 11},
    {"ExplosivesAdept", 12},
    {"ExplosivesExpert", 13},
    {"MeleeAdept", 14},
    {"MeleeExpert", 15},
    {"Loner", 16},
    {"TeamPlayer", 17},
    {"Macho", 18},
    {"Amazon", 19},
    {"NightOps", 20},
    {"Nightblind", 21},
    {"DeathWish", 22},
    {"Wimp", 23},
    {"Untouched", 24},
    {"ShortSighted", 25},
    {"Nudist", 26},
    {"Tough", 27},
    {"Runner", 28},
    {"Overweight", 29},
    {"Chameleon", 30},
    {"Gunslinger", 31},
    {"Bargainer", 32},
    {"Scavenger", 33},
    {"Scout", 34},
    {"Pathfinder", 35},
    {"end", -1},
};

// First relation entry of each relation keyword.
constexpr int32_t kHatesFirst = 0;
constexpr int32_t kDislikesFirst = 2;
constexpr int32_t kLikesFirst = 4;

// Parses the raw text of one "Character" block into the template. A
// relation entry whose index is not 0 or 1 is logged (after where) and
// ignored; the rest of the block still counts. False when one was.
bool ParseTemplate(const std::string& block, SCharacterTemplate& result, const std::string& where)
{
    bool allRead = true;
    CUtlScriptParser parser(block);
    std::string word;
    for (;;) {
        const int32_t code = parser.ReadKeyword(kCharacterKeys, word);
        if (code == -1) {
            if (parser.AtEnd() || !parser.SkipLine())
                return allRead;
            continue;
        }
        if (code >= 0 && code < SCharacterTemplate::VALUE_COUNT) {
            parser.ReadInt(result.values[code]);
            continue;
        }
        int32_t number = 0;
        switch (code) {
        case Code("item"):
            parser.ReadInt(number);
            result.items.push_back(int16_t(number));
            break;
        case Code("titm"):
            parser.ReadInt(number);
            result.tradeItems.push_back(int16_t(number));
            break;
        case Code("attc"):
            parser.ReadInt(number);
            result.attachments.push_back(number);
            break;
        case Code("npty"): parser.ReadInt(result.npcType); break;
        case Code("gend"): parser.ReadInt(result.gender); break;
        case Code("sktp"): parser.ReadInt(result.skinColor); break;
        case Code("untr"): result.values[SCharacterTemplate::VALUE_UNLOCK_TRADER] = 1; break;
        case Code("trat"): {
            std::string trait;
            parser.ReadIdentifier(trait);
            if (int32_t(result.traits.size()) < SCharacterTemplate::MAX_TRAITS)
                result.traits.push_back(BaseLookupKeyword(kTraits, trait));
            break;
        }
        case Code("path"): {
            std::string ignored;
            parser.ReadQuotedString(ignored);
            break;
        }
        case Code("like"):
        case Code("disl"):
        case Code("hats"): {
            parser.ReadInt(number);
            std::string other;
            parser.ReadQuotedString(other);
            if (number != 0 && number != 1) {
                BaseLog(where + ": relation \"" + word + "\" " + std::to_string(number) + " \"" + other +
                        "\" ignored: index not 0 or 1");
                allRead = false;
                break;
            }
            const int32_t first = code == Code("like") ? kLikesFirst : code == Code("disl") ? kDislikesFirst : kHatesFirst;
            result.relations[first + number] = other;
            break;
        }
        default:
            break;
        }
    }
}

}  // namespace

int32_t FindTraitCode(const std::string& name)
{
    return BaseLookupKeyword(kTraits, name);
}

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

CCharacterDatabase::CCharacterDatabase(const std::string& dataPath)
    : questDefinitions(ReadQuestDefinitions(dataPath, "main_"))
{
    const std::string path = dataPath + "configs\\characters.txt";
    ReadCharacterText(FsLoadTextFile(path), path);
}

bool CCharacterDatabase::ReadCharacterText(const std::string& text, const std::string& source)
{
    bool allRead = true;
    CUtlScriptParser parser(text);
    std::string word;
    std::string block;
    while (parser.ReadIdentifier(word)) {
        if (BaseLookupKeyword(kCharacterHeader, word) == -1) {
            if (!parser.SkipLine())
                break;
            continue;
        }
        // "Character" "(" name "," faction ")" "{" block "}"; a header of
        // another form is skipped and reading goes on with the next word.
        std::string name;
        int32_t faction = 0;
        if (!parser.ReadOpen(true) || !parser.ReadQuotedString(name) || !parser.ReadComma() ||
            !parser.ReadInt(faction) || !parser.ReadCloseParen() || !parser.ReadOpen(false))
            continue;
        if (!parser.ReadBlock(block))
            break;
        parser.Advance();  // past the closing '}'

        auto characterTemplate = std::make_unique<SCharacterTemplate>();
        characterTemplate->name = name;
        characterTemplate->faction = faction;
        if (faction < 0 || faction > 5) {
            BaseLog(source + ": character \"" + name + "\" left out: faction " + std::to_string(faction) +
                    " (not 0-5)");
            allRead = false;
            continue;
        }
        if (!ParseTemplate(block, *characterTemplate, source + ": character \"" + name + "\""))
            allRead = false;
        int32_t& achievement = characterTemplate->values[SCharacterTemplate::VALUE_RECRUIT_ACHIEVEMENT];
        achievement = IntAdd(achievement, -1);
        RegisterTemplate(std::move(characterTemplate));
    }
    return allRead;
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

std::vector<const SBaseKeyword*> CharacterFileKeywordTables()
{
    return {kCharacterHeader, kCharacterKeys, kTraits};
}

}  // namespace Logic::Kv
