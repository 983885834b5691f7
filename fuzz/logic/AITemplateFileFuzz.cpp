// Reads arbitrary text as the AI template file: the reader never takes more
// blocks than the text names "Template", and what it reads is written back
// and read again to the same values.
// fuzz max_len: 65536
#include "fuzz/FuzzScriptSyntax.h"
#include "fuzz/logic/FuzzLogic.h"
#include "logic/ai/AIVocabulary.h"
#include "tools/ToolAITemplateFiles.h"
#include "tools/demodata/DemoDataContent.h"
#include "tools/demodata/DemoDataSeeds.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using namespace Logic::Kv;

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    seeds.Add("fixture", ToolAITemplateFileText());
    seeds.Add("written", ToolAITemplateText({{"Guard", {"Attack 80", "Grenade 0", "CoverOverTime 3.5"}},
                                             {"Coward", {"Berserk 0", "CallHelp 90", "Path route"}}}));
    // Seeds from the demo data set: its AI templates.
    for (const Tools::Demo::SDemoFile& file :
         Tools::Demo::DemoSeedFiles(&Tools::Demo::AddStartupFiles, "\\templatesaidescription.txt", FUZZ_MAX_LEN))
        seeds.Add(Tools::Demo::DemoSeedName(file.path), file.bytes);
}

void FuzzWriteDictionary(CFuzzDictionary& dictionary)
{
    FuzzKeywordDictionary(dictionary, "Keywords of the AI template file.", AITemplateKeywordTables());
    FuzzScriptSyntaxDictionary(dictionary);
    dictionary.Comment("Name quotes.");
    dictionary.Add("'");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > FUZZ_MAX_LEN)
        return 0;
    FuzzQuietLog();
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<SAITemplate> templates = ReadAITemplatesText(text);

    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return char(std::tolower(uint8_t(c))); });
    size_t named = 0;
    for (size_t at = lower.find("template"); at != std::string::npos; at = lower.find("template", at + 1))
        ++named;
    FuzzCheck(templates.size() <= named);

    // Names that the writer can quote and values it can write read back.
    std::vector<SToolAITemplate> written;
    for (const SAITemplate& record : templates) {
        if (record.name.find_first_of("'\"\n\r") != std::string::npos)
            return 0;
        written.push_back({record.name,
                           {"Attack " + std::to_string(record.attack), "Berserk " + std::to_string(record.berserk),
                            "Grenade " + std::to_string(record.grenade), "CallHelp " + std::to_string(record.callHelp)}});
    }
    const std::vector<SAITemplate> again = ReadAITemplatesText(ToolAITemplateText(written));
    FuzzCheck(again.size() == templates.size());
    for (size_t i = 0; i < again.size(); ++i) {
        FuzzCheck(again[i].name == templates[i].name && again[i].attack == templates[i].attack &&
                  again[i].berserk == templates[i].berserk && again[i].grenade == templates[i].grenade &&
                  again[i].callHelp == templates[i].callHelp);
    }
    return 0;
}
