#include "logic/ai/AIVocabulary.h"

#include "base/BaseKeyword.h"
#include "base/BaseLog.h"
#include "base/UtlScriptParser.h"
#include "filesystem/FsFileInput.h"

#include <memory>

namespace Logic::Kv {

const char* const kAIRoleNames[AI_ROLE_COUNT] = {
    "Attacker", "BuldingDefender", "AreaDefender", "SelfDefender", "Wanderer", "Militia", "Civilian", "Child",
};

const char* const kAIBehaviourNames[AI_BEHAVIOUR_NAME_COUNT] = {
    "Attack",          "Berserk",          "Melee",          "Grenade",
    "Heal",            "Call Help",        "Investigate",    "Evade Grenade",
    "Defend Location", "Stroll Around",    "Run To/From",    "Take A Walk",
    "Wander over Map", "Beg",              "Flee",           "CrouchFrightened",
    "Look At Noise",   "Tactical Move",    "Take Cover PreComb", "Take Cover",
    "Guard",           "ReturnToGuardPos", "Reload",         "ChangeArmament",
    "Take AttackPos",  "EvadeOtherPlayer",
};

const char* const kAIAlertStateNames[AI_ALERT_STATE_COUNT] = {
    "Invalid",     "Unalerted",  "HeardSth",          "NoticedSth",         "HasHadEnemyContact",     "SeenDeadAlly",
    "SeenMerc",    "NearCombat", "KnowsEnemyInRange", "KnowsEnemyOutRange", "FollowingSharedCommand", "EnemyContact",
};

namespace {

enum : int32_t { KEY_TEMPLATE = 1 };
enum : int32_t { KEY_COVER_OVER_TIME = 1, KEY_ATTACK, KEY_BERSERK, KEY_GRENADE, KEY_CALL_HELP, KEY_PATH };

const SBaseKeyword kTopKeys[] = {{"Template", KEY_TEMPLATE}, {"end", -1}};
const SBaseKeyword kBodyKeys[] = {
    {"CoverOverTime", KEY_COVER_OVER_TIME},
    {"Attack", KEY_ATTACK},
    {"Berserk", KEY_BERSERK},
    {"Grenade", KEY_GRENADE},
    {"CallHelp", KEY_CALL_HELP},
    {"Path", KEY_PATH},
    {"end", -1},
};

void ReadBody(const std::string& body, SAITemplate& record)
{
    CUtlScriptParser parser(body);
    std::string word;
    while (parser.ReadIdentifier(word)) {
        switch (BaseLookupKeyword(kBodyKeys, word)) {
        case KEY_COVER_OVER_TIME: parser.ReadFloat(record.coverOverTime); break;
        case KEY_ATTACK: parser.ReadInt(record.attack); break;
        case KEY_BERSERK: parser.ReadInt(record.berserk); break;
        case KEY_GRENADE: parser.ReadInt(record.grenade); break;
        case KEY_CALL_HELP: parser.ReadInt(record.callHelp); break;
        default:
            // "Path" has no field behind it and loses its line like any
            // other word; so does a character that starts no word.
            if (!parser.SkipLine())
                return;
            break;
        }
    }
}

// Blanks and comments before the next piece; false at the end.
bool SkipBlanks(CUtlScriptParser& parser)
{
    return parser.SkipWhitespace() && parser.SkipComments();
}

// "(" quoted name ")" "{" body "}" after the keyword; false, with the
// parser left where the form broke, when a piece is missing.
bool ReadBlockHeader(CUtlScriptParser& parser, std::string& name, std::string& body)
{
    if (!SkipBlanks(parser) || !parser.ReadOpen(true) || !SkipBlanks(parser) || !parser.ReadQuotedString(name))
        return false;
    if (!SkipBlanks(parser) || !parser.IsChar(')') || !parser.Advance())
        return false;
    if (!SkipBlanks(parser) || !parser.ReadOpen(false) || !parser.ReadBlock(body))
        return false;
    parser.Advance();
    return true;
}

}  // namespace

std::vector<SAITemplate> ReadAITemplatesText(const std::string& text)
{
    std::vector<SAITemplate> templates;
    CUtlScriptParser parser(text);
    std::string word;
    while (parser.ReadIdentifier(word)) {
        if (BaseLookupKeyword(kTopKeys, word) != KEY_TEMPLATE) {
            // An empty word is a character that starts none: it loses its
            // line too, so the reader never stands still.
            if (!parser.SkipLine())
                break;
            continue;
        }
        SAITemplate record;
        std::string body;
        if (!ReadBlockHeader(parser, record.name, body))
            continue;
        ReadBody(body, record);
        templates.push_back(std::move(record));
    }
    return templates;
}

std::vector<SAITemplate> LoadAITemplates(const std::string& dataFolder)
{
    const std::string path = dataFolder + "configs\\templatesAIdescription.txt";
    // Nothing decides by the templates, so a missing file is no reason to
    // stop the game.
    CFsFileInput file(path, true);
    if (!file.IsOpen()) {
        BaseLog(path + ": no AI templates");
        return {};
    }
    std::string text(file.GetSize(), '\0');
    if (!text.empty())
        file.Read(text.data(), uint32_t(text.size()));
    if (!file.IsOpen())
        return {};
    // The text ends at its first zero byte, as every text file does.
    text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
    return ReadAITemplatesText(text);
}

std::vector<const SBaseKeyword*> AITemplateKeywordTables()
{
    return {kTopKeys, kBodyKeys};
}

}  // namespace Logic::Kv
