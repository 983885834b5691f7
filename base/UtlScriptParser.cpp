#include "base/UtlScriptParser.h"

#include "base/BaseKeyword.h"

bool CUtlScriptParser::SkipComments(CBaseStringParser& parser, int32_t lastLine)
{
    while (parser.IsChar('/')) {
        if (!parser.Advance())
            return false;
        if (parser.IsChar('*')) {
            // The opening '*' does not close the comment: "/*/" stays open.
            for (;;) {
                if (!parser.Advance() || parser.line > lastLine)
                    return false;
                if (parser.IsChar('*')) {
                    char next = 0;
                    if (!parser.PeekNext(next))
                        return false;
                    if (next == '/') {
                        // Left on the '/', which the next round drops; a '*' or
                        // '/' right after it starts another comment.
                        parser.Advance();
                        break;
                    }
                }
            }
        } else if (parser.IsChar('/')) {
            if (!parser.SkipLine())
                return false;
        }
        while (parser.IsWhitespace()) {
            if (!parser.Advance() || parser.line > lastLine)
                return false;
        }
        if (parser.AtEnd() || parser.line > lastLine)
            return false;
    }
    return !parser.AtEnd();
}

bool CUtlScriptParser::ReadIdentifier(CBaseStringParser& parser, std::string& out)
{
    return parser.SkipWhitespace() && SkipComments(parser) && parser.ReadIdentifier(out);
}

int32_t CUtlScriptParser::ReadKeyword(CBaseStringParser& parser, const SBaseKeyword* table, std::string& out)
{
    out.clear();
    if (parser.SkipWhitespace() && SkipComments(parser))
        parser.ReadIdentifier(out);
    return BaseLookupKeyword(table, out);
}

bool CUtlScriptParser::ReadVector3(CBaseStringParser& parser, float& x, float& y, float& z)
{
    return parser.ReadFloat(x) && parser.ReadFloat(y) && parser.ReadFloat(z);
}

bool CUtlScriptParser::ReadVector2(CBaseStringParser& parser, float& x, float& y)
{
    return parser.ReadFloat(x) && parser.ReadFloat(y);
}

bool CUtlScriptParser::ReadChar(CBaseStringParser& parser, char wanted)
{
    if (!parser.SkipWhitespace() || !parser.IsChar(wanted))
        return false;
    return parser.Advance();
}

bool CUtlScriptParser::ReadOpen(CBaseStringParser& parser, bool paren)
{
    return ReadChar(parser, paren ? '(' : '{');
}

bool CUtlScriptParser::ReadComma(CBaseStringParser& parser)
{
    return ReadChar(parser, ',');
}

bool CUtlScriptParser::ReadCloseParen(CBaseStringParser& parser)
{
    while (!parser.AtEnd()) {
        if (parser.IsChar(')'))
            return parser.Advance();
        parser.Advance();
    }
    return false;
}

bool CUtlScriptParser::HasTokenOnLine(CBaseStringParser& parser)
{
    const size_t startPosition = parser.current;
    const int32_t startLine = parser.line;
    // A comment takes the whitespace after it, line ends included; a token
    // reached past a line end is on a later line.
    const bool found = parser.SkipWhitespace(true) && SkipComments(parser, startLine) && parser.line == startLine &&
                       !parser.IsWhitespace();
    parser.current = startPosition;
    parser.line = startLine;
    return found;
}

bool CUtlScriptParser::ReadBlock(CBaseStringParser& parser, std::string& out)
{
    out.clear();
    size_t depth = 1;
    for (;;) {
        if (!SkipComments(parser))
            return false;
        const char c = parser.GetChar();
        if (c == '{') {
            ++depth;
        } else if (c == '}') {
            if (depth == 1)
                return true;
            --depth;
        }
        out += c;
        if (!parser.Advance())
            return false;
    }
}
