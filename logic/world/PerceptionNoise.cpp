#include "logic/world/PerceptionNoise.h"

#include "base/BaseKeyword.h"
#include "base/BaseLog.h"
#include "base/UtlScriptParser.h"
#include "filesystem/FsFileInput.h"

namespace Logic::Kv {

namespace {

const SBaseKeyword kPerceptionKeys[] = {{"Noise", 1}, {"end", -1}};

}  // namespace

bool ReadPerceptionNoise(const std::string& dataPath, SNoiseTable& table)
{
    const std::string path = dataPath + "configs\\perception.txt";
    return ReadPerceptionNoiseText(FsLoadTextFile(path), path, table);
}

bool ReadPerceptionNoiseText(const std::string& text, const std::string& source, SNoiseTable& table)
{
    CUtlScriptParser parser(text);
    std::string word;
    int32_t next = 0;
    bool overflow = false;
    while (parser.ReadIdentifier(word)) {
        if (BaseLookupKeyword(kPerceptionKeys, word) == -1) {
            if (!parser.SkipLine())
                break;
            continue;
        }
        // "Noise" "(" value ")"; another form is skipped.
        int32_t percent = 0;
        if (!parser.ReadOpen(true) || !parser.ReadInt(percent))
            continue;
        // A ')' that ends the text closes the line too.
        if (!parser.ReadCloseParen() && !(parser.AtEnd() && !text.empty() && text.back() == ')'))
            continue;
        if (next >= SNoiseTable::ENTRY_COUNT) {
            overflow = true;
            continue;
        }
        table.noise[next++] = float(percent) * 0.01f;
    }
    if (overflow)
        BaseLog(source + ": more \"Noise\" lines than the " + std::to_string(SNoiseTable::ENTRY_COUNT) +
                " the table holds; the later ones are ignored");
    return !overflow;
}

std::vector<const SBaseKeyword*> PerceptionFileKeywordTables()
{
    return {kPerceptionKeys};
}

}  // namespace Logic::Kv
