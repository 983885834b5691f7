// fuzz max_len: 8192
//
// The player body file reader. Every entry carries a slot it can have, a
// fourth name only on "Head" entries and a key that the female variant
// moves to -id-2; entries cannot come from nothing (each takes at least a
// keyword and two quotes); and the entries written back through the body
// file writer read back as the same entries. Resource names the reader
// passes as safe hold no ".." component and no root.
#include "fuzz/FuzzSupport.h"
#include "tools/demodata/DemoDataContent.h"
#include "tools/demodata/DemoDataSeeds.h"

#include "game/PlayerBodyFile.h"
#include "game/PlayerResources.h"
#include "tools/game/ToolCharacterSet.h"
#include "tools/game/ToolPlayerBodyFile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Game::Kv::SPlayerBodyEntry;

bool SameEntries(const std::vector<SPlayerBodyEntry>& a, const std::vector<SPlayerBodyEntry>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].slot != b[i].slot || a[i].id != b[i].id || a[i].female != b[i].female ||
            a[i].resourceId != b[i].resourceId)
            return false;
        for (int k = 0; k < 4; ++k) {
            if (a[i].names[k] != b[i].names[k])
                return false;
        }
    }
    return true;
}

std::string WriteBack(const std::vector<SPlayerBodyEntry>& entries)
{
    Tools::CToolPlayerBodyFile file;
    for (const SPlayerBodyEntry& e : entries) {
        if (e.slot == Game::Kv::kBodyEntryResource) {
            file.Resource(e.id, e.names[0]);
            continue;
        }
        std::vector<std::string> names(e.names, e.names + (e.slot == Game::Kv::kSlotHead ? 4 : 3));
        file.Part(Game::Kv::kBodyPartSlotNames[e.slot], e.id, e.female ? 'f' : 'm', e.resourceId, names);
    }
    return file.Text();
}

bool HasParentComponent(const std::string& name)
{
    size_t start = 0;
    for (;;) {
        const size_t end = name.find_first_of("/\\", start);
        const std::string part = name.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part == "..")
            return true;
        if (end == std::string::npos)
            return false;
        start = end + 1;
    }
}

}  // namespace

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    seeds.Add("character-set", Tools::CharacterBodyFileText());
    Tools::CToolPlayerBodyFile edges;
    edges.Comment("edge cases", true)
        .Resource(1, "m_head_01.crf")
        .Resource(1, "sub\\..\\m_head_01.crf")
        .Part("head", 10, 'f', 1, {"a", "b", "c", ""})
        .Part("HEAD", 10, 'm', 1, {"a", "b", "c", "d"})
        .Part("Attachment", -40, 'x', 2, {"", "", ""})
        .Comment("unknown words skip their line")
        .Line("Hat 1 m 2 \"a\" \"b\" \"c\"")
        .Line("Torso 3f4 'a\" \"b' \"c\" /* unterminated");
    seeds.Add("edges", edges.Text());
    // Seeds from the demo data set: its player body file.
    for (const Tools::Demo::SDemoFile& file :
         Tools::Demo::DemoSeedFiles(&Tools::Demo::AddStartupFiles, "\\playerbodies.txt", FUZZ_MAX_LEN))
        seeds.Add(Tools::Demo::DemoSeedName(file.path), file.bytes);
}

void FuzzWriteDictionary(CFuzzDictionary& dictionary)
{
    dictionary.Comment("keywords");
    dictionary.AddKeywords(Game::Kv::PlayerBodyKeywords());
    dictionary.Comment("comments, quotes, gender letters and path parts");
    for (const char* entry : {"//", "/*", "*/", "\"", "'", " f ", " m ", "..", "\\", ".crf"})
        dictionary.Add(std::string(entry));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > FUZZ_MAX_LEN)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<SPlayerBodyEntry> entries = Game::Kv::ReadPlayerBodyFile(text);
    FuzzCheck(entries.size() * 5 <= size);
    for (const SPlayerBodyEntry& e : entries) {
        FuzzCheck(e.slot >= Game::Kv::kBodyEntryResource && e.slot < Game::Kv::kBodyPartSlotCount);
        if (e.slot != Game::Kv::kSlotHead)
            FuzzCheck(e.names[3].empty());
        if (e.slot == Game::Kv::kBodyEntryResource) {
            FuzzCheck(!e.female && e.resourceId == 0 && e.names[1].empty() && e.names[2].empty());
            if (Game::Kv::IsSafeResourceName(e.names[0])) {
                FuzzCheck(!HasParentComponent(e.names[0]));
                FuzzCheck(e.names[0][0] != '/' && e.names[0][0] != '\\');
            }
        }
        FuzzCheck(e.female ? uint32_t(e.Key()) + uint32_t(e.id) + 2u == 0u : e.Key() == e.id);
        // Names end at either quote.
        for (const std::string& name : e.names)
            FuzzCheck(name.find_first_of("\"'") == std::string::npos);
    }
    FuzzCheck(SameEntries(Game::Kv::ReadPlayerBodyFile(WriteBack(entries)), entries));
    return 0;
}
