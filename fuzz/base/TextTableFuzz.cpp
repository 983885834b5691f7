// Reads arbitrary bytes as a text table: the first byte picks the language
// asked for, the rest is the stream. Every id is then looked up.
// fuzz max_len: 1048576
#include "base/BaseMemoryStream.h"
#include "base/BaseText.h"
#include "fuzz/FuzzSupport.h"
#include "tools/demodata/DemoDataContent.h"
#include "tools/demodata/DemoDataSeeds.h"
#include "tools/ToolTextTableWriter.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// The languages asked for, by the first byte.
const char* const kCodes[] = {"eng", "GER", "fra", "", "x"};

}  // namespace

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    const std::vector<uint8_t> two = ToolWriteTextTable(
        3, 5,
        {{"eng", {{0, u"Yes"}, {2, u"Cancel"}, {5, u"Price: {0}"}}},
         {"ger", {{0, u"Ja"}, {2, u"Abbrechen"}, {5, u"Preis: {0} \u20AC"}}}});
    seeds.Add("two-languages-eng", 0, two);
    seeds.Add("two-languages-ger", 1, two);
    const std::vector<uint8_t> three = ToolWriteTextTable(
        2, 3,
        {{"eng", {{1, u"Start"}, {3, u"Quit"}}},
         {"ger", {{1, u"Beginnen"}, {3, u"Beenden"}}},
         {"fra", {{3, u"Quitter"}, {1, u"Commencer"}}}});
    seeds.Add("three-languages-fra", 2, three);
    seeds.Add("three-languages-unknown", 4, three);
    seeds.Add("one-language", 3, ToolWriteTextTable(1, 0, {{"fra", {{0, u"Oui"}}}}));
    seeds.Add("empty-texts", 0, ToolWriteTextTable(2, 9, {{"eng", {{9, u""}, {0, u"%d of %s"}}}}));
    // Seeds from the demo data set: its text tables.
    for (const Tools::Demo::SDemoFile& file :
         Tools::Demo::DemoSeedFiles(&Tools::Demo::AddInterfaceFiles, ".ctx", FUZZ_MAX_LEN - 1))
        seeds.Add(Tools::Demo::DemoSeedName(file.path), 0, file.bytes);
}

// The language codes the target asks for.
void FuzzWriteDictionary(CFuzzDictionary& dictionary)
{
    dictionary.Comment("Language codes asked for.");
    for (const char* code : kCodes)
        dictionary.Add(std::string(code));
    dictionary.Add(std::string("ger"));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > FUZZ_MAX_LEN)
        return 0;
    CBaseMemoryStreamIn stream(data + 1, uint32_t(size - 1), false, (data[0] & 0x80) != 0);
    CBaseText text(stream, kCodes[(data[0] & 0x7F) % 5]);

    size_t units = 0;
    for (uint32_t id = 0; id < text.GetCount(); ++id)
        units += text.GetText(id).size();
    // Every text read comes from the stream, two bytes a unit.
    FuzzCheck(units * 2 <= size);
    FuzzCheck(text.GetText(text.GetCount()) == text.GetFallbackText());
    return 0;
}
