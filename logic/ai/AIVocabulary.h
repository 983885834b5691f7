// The AI's fixed vocabularies: the names of the roles an AI character is
// given, of the behaviours a brain carries out and of the alert states, in
// code order; and the AI template file, whose records the army controller
// keeps for its lifetime.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SBaseKeyword;

namespace Logic::Kv {

constexpr int32_t AI_ROLE_COUNT = 8;
constexpr int32_t AI_BEHAVIOUR_NAME_COUNT = 26;
constexpr int32_t AI_ALERT_STATE_COUNT = 12;

extern const char* const kAIRoleNames[AI_ROLE_COUNT];
extern const char* const kAIBehaviourNames[AI_BEHAVIOUR_NAME_COUNT];
extern const char* const kAIAlertStateNames[AI_ALERT_STATE_COUNT];

// One "Template" block of the template file.
struct SAITemplate {
    std::string name;
    int32_t attack = 50;
    int32_t berserk = 10;
    int32_t grenade = 10;
    int32_t callHelp = 10;
    float coverOverTime = 1.0f;
};

// Reads "configs\templatesAIdescription.txt" under the data folder (which
// ends with a separator, or is empty). A missing file gives an empty list
// and a log line.
std::vector<SAITemplate> LoadAITemplates(const std::string& dataFolder);
// The records of the text in file order. A block whose name, parentheses or
// braces are not in place is skipped, and so is the line of a word that is
// not "Template"; a template of a name already read is kept as well.
std::vector<SAITemplate> ReadAITemplatesText(const std::string& text);

// The readers' keyword tables, top level then body.
std::vector<const SBaseKeyword*> AITemplateKeywordTables();

}  // namespace Logic::Kv
