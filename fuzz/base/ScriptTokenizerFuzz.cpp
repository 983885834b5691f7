// Drives the tokenizer and script reader over arbitrary text: the first byte
// says how many of the next bytes choose the readers, the rest is the text.
// Checks that no reader runs past the text, loses count of lines or moves
// when it only looks ahead.
// fuzz max_len: 262144
#include "base/BaseKeyword.h"
#include "base/UtlScriptParser.h"
#include "fuzz/FuzzSupport.h"
#include "tools/ToolCharacterFiles.h"
#include "tools/ToolItemFiles.h"
#include "fuzz/FuzzScriptSyntax.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

const SBaseKeyword kKeywords[] = {{"axis", 0x61786973}, {"anchor", 2}, {"", 3}, {"end", -1}};

}  // namespace

// Every reader on the script files the game ships: op count 16, ops 0-15.
void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    std::string ops(1, char(15));
    for (char op = 0; op < 16; ++op)
        ops += char(op * 3 % 22);
    seeds.Add("characters", ops + ToolCharacterFileText());
    seeds.Add("perception", ops + ToolPerceptionFileText());
    int index = 0;
    for (const SToolTextFile& file : ToolItemDescriptionFixture())
        seeds.Add("items-" + std::to_string(index++), ops + file.text);
    seeds.Add("tokens", ops + "axis (1.5, -2, 3e2) \"quoted \\\" text\" // comment\n/* block */ anchor { inner } end\n");
}

void FuzzWriteDictionary(CFuzzDictionary& dictionary)
{
    FuzzKeywordDictionary(dictionary, "The keywords the readers look up.", {kKeywords});
    FuzzScriptSyntaxDictionary(dictionary);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > FUZZ_MAX_LEN)
        return 0;
    const size_t opCount = size_t(data[0] % 16) + 1;
    if (size < 1 + opCount)
        return 0;
    const uint8_t* ops = data + 1;
    const std::string text(reinterpret_cast<const char*>(data + 1 + opCount), size - 1 - opCount);

    // Lines before each position: the line number there is one more.
    std::vector<int32_t> linesBefore(text.size() + 1, 0);
    for (size_t i = 0; i < text.size(); ++i)
        linesBefore[i + 1] = linesBefore[i] + (text[i] == '\n' ? 1 : 0);

    CUtlScriptParser parser(text);
    std::string out;
    const size_t stepLimit = text.size() * 2 + 64;
    for (size_t step = 0; step < stepLimit && !parser.AtEnd(); ++step) {
        const size_t before = parser.GetPosition();
        int32_t i = 0;
        uint32_t u = 0;
        float x = 0, y = 0, z = 0;
        char c = 0;
        switch (ops[step % opCount] % 22) {
        case 0: parser.Advance(); break;
        case 1: parser.PeekNext(c); FuzzCheck(parser.GetPosition() == before); break;
        case 2: parser.PeekNonBlank(c); FuzzCheck(parser.GetPosition() == before); break;
        case 3: parser.SkipWhitespace(false); break;
        case 4: parser.SkipWhitespace(true); break;
        case 5: parser.SkipLine(); break;
        case 6: parser.CBaseStringParser::ReadIdentifier(out); break;
        case 7: parser.ReadQuotedString(out); break;
        case 8: parser.ReadInt(i); break;
        case 9: parser.ReadUInt(u); break;
        case 10: parser.ReadFloat(x); break;
        case 11: parser.SkipComments(); break;
        case 12: parser.ReadIdentifier(out); break;
        case 13: parser.ReadKeyword(kKeywords, out); break;
        case 14: parser.ReadVector3(x, y, z); break;
        case 15: parser.ReadVector2(x, y); break;
        case 16: parser.ReadOpen(true); break;
        case 17: parser.ReadOpen(false); break;
        case 18: parser.ReadComma(); break;
        case 19: parser.ReadCloseParen(); break;
        case 20: {
            const int32_t line = parser.GetLine();
            parser.HasTokenOnLine();
            FuzzCheck(parser.GetPosition() == before && parser.GetLine() == line);
            break;
        }
        default: parser.ReadBlock(out); break;
        }
        FuzzCheck(parser.GetPosition() >= before && parser.GetPosition() <= text.size());
        FuzzCheck(parser.GetLine() == 1 + linesBefore[parser.GetPosition()]);
        FuzzCheck(out.size() <= text.size());
    }
    return 0;
}
