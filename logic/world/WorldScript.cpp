#include "logic/world/WorldScript.h"

#include "base/BaseKeyword.h"
#include "base/UtlScriptParser.h"

namespace Logic::Kv {

int32_t WorldReadEntryKeyword(CBaseStringParser& parser, const SBaseKeyword* table)
{
    std::string word;
    for (;;) {
        if (!parser.SkipWhitespace())
            return -1;
        if (parser.IsChar('/')) {
            if (!parser.SkipLine())
                return -1;
            continue;
        }
        const int32_t code = CUtlScriptParser::ReadKeyword(parser, table, word);
        if (code != -1)
            return code;
        if (parser.AtEnd())
            return -1;
        // A character that starts no word would otherwise be read forever.
        if (word.empty())
            parser.Advance();
    }
}

bool WorldNumberFollows(const CBaseStringParser& parser)
{
    const std::string& text = parser.GetText();
    size_t at = parser.GetPosition();
    auto skipBlanks = [&text, &at] {
        while (at < text.size() && CBaseStringParser::IsWhitespaceChar(text[at]))
            ++at;
    };
    skipBlanks();
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        ++at;
        skipBlanks();
    }
    return at < text.size() && CBaseStringParser::IsDigitChar(text[at]);
}

bool WorldReadBlock(CBaseStringParser& parser, std::string& block)
{
    if (!CUtlScriptParser::ReadOpen(parser, false))
        return false;
    if (CUtlScriptParser::ReadBlock(parser, block))
        parser.Advance();
    return true;
}

bool WorldReadHeaderEnd(CBaseStringParser& parser)
{
    // ReadCloseParen is also false when the ')' is the last character,
    // which still closes the header.
    const bool closed = parser.GetText().find(')', parser.GetPosition()) != std::string::npos;
    CUtlScriptParser::ReadCloseParen(parser);
    return closed;
}

}  // namespace Logic::Kv
