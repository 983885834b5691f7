// Reads arbitrary text as the character file and as the perception file.
// Whatever the text, every template that is registered has a faction of
// 0-5 and at most three traits, and the noise table is never written past
// its end.
// fuzz max_len: 262144
#include "fuzz/logic/FuzzLogic.h"
#include "logic/world/CharacterDatabase.h"
#include "logic/world/PerceptionNoise.h"
#include "tools/ToolCharacterFiles.h"
#include "fuzz/FuzzScriptSyntax.h"
#include "tools/demodata/DemoDataContent.h"
#include "tools/demodata/DemoDataSeeds.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace Logic::Kv;

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    seeds.Add("characters", ToolCharacterFileText());
    seeds.Add("perception", ToolPerceptionFileText());
    // Seeds from the demo data set: its character file.
    for (const Tools::Demo::SDemoFile& file :
         Tools::Demo::DemoSeedFiles(&Tools::Demo::AddStartupFiles, "\\characters.txt", FUZZ_MAX_LEN))
        seeds.Add(Tools::Demo::DemoSeedName(file.path), file.bytes);
}

void FuzzWriteDictionary(CFuzzDictionary& dictionary)
{
    FuzzKeywordDictionary(dictionary, "Keywords of the character file.", CharacterFileKeywordTables());
    FuzzKeywordDictionary(dictionary, "Keywords of the perception file.", PerceptionFileKeywordTables());
    FuzzScriptSyntaxDictionary(dictionary);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > FUZZ_MAX_LEN)
        return 0;
    FuzzQuietLog();
    const std::string text(reinterpret_cast<const char*>(data), size);

    CCharacterDatabase database;
    database.ReadCharacterText(text, "characters.txt");
    for (const auto& [name, characterTemplate] : database.GetTemplates()) {
        FuzzCheck(characterTemplate->faction >= 0 && characterTemplate->faction <= 5);
        FuzzCheck(characterTemplate->traits.size() <= size_t(SCharacterTemplate::MAX_TRAITS));
        FuzzCheck(characterTemplate->name == name);
    }
    database.PriceTemplates();

    SNoiseTable table;
    ReadPerceptionNoiseText(text, "perception.txt", table);
    return 0;
}
