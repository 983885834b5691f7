// Script reader of the text configuration files: the tokenizer over its own
// copy of the text, with block and line comments skipped between tokens,
// keywords, brackets, vectors and raw blocks.
//
// Every reader also exists as a static taking any CBaseStringParser, so a
// parser over a borrowed text can read scripts too.
#pragma once

#include "base/BaseStringParser.h"

#include <cstdint>
#include <string>

struct SBaseKeyword;

class CUtlScriptParser : public CBaseStringParser {
public:
    explicit CUtlScriptParser(const std::string& text) : CBaseStringParser(text, false) {}

    // Skips comments (and the whitespace after each); true while text
    // remains. Whitespace at the current position is skipped only after a
    // comment, and a '/' that starts no comment is dropped. An unterminated
    // block comment gives false.
    bool SkipComments() { return SkipComments(*this); }
    // Whitespace and comments, then an identifier.
    bool ReadIdentifier(std::string& out) { return ReadIdentifier(*this, out); }
    // The code of the next identifier in the table: -1 for an unknown word,
    // and for an empty word (no identifier here, or the end of the text)
    // unless the table has a row with an empty name.
    int32_t ReadKeyword(const SBaseKeyword* table, std::string& out) { return ReadKeyword(*this, table, out); }
    // Floats in order; false at the first that fails. Comments between them
    // are not skipped.
    bool ReadVector3(float& x, float& y, float& z) { return ReadVector3(*this, x, y, z); }
    bool ReadVector2(float& x, float& y) { return ReadVector2(*this, x, y); }
    // Skips whitespace to '(' (paren) or '{' and consumes it; false when
    // another character comes first (it stays unread) or nothing follows.
    bool ReadOpen(bool paren) { return ReadOpen(*this, paren); }
    bool ReadComma() { return ReadComma(*this); }
    // Moves past the next ')', whatever lies before it; false when none
    // remains or nothing follows it.
    bool ReadCloseParen() { return ReadCloseParen(*this); }
    // Whether a token follows before the current line ends; the position
    // and line are left as they were.
    bool HasTokenOnLine() { return HasTokenOnLine(*this); }
    // After an opening '{': the raw text up to the '}' that closes it, nested
    // braces kept, comments and the whitespace after each removed. The
    // parser stops on the closing '}'; false when the text ends first.
    bool ReadBlock(std::string& out) { return ReadBlock(*this, out); }

    // Stops with false once the text runs past lastLine, where a look along
    // one line has its answer.
    static bool SkipComments(CBaseStringParser& parser, int32_t lastLine = INT32_MAX);
    static bool ReadIdentifier(CBaseStringParser& parser, std::string& out);
    static int32_t ReadKeyword(CBaseStringParser& parser, const SBaseKeyword* table, std::string& out);
    static bool ReadVector3(CBaseStringParser& parser, float& x, float& y, float& z);
    static bool ReadVector2(CBaseStringParser& parser, float& x, float& y);
    static bool ReadOpen(CBaseStringParser& parser, bool paren);
    static bool ReadComma(CBaseStringParser& parser);
    static bool ReadCloseParen(CBaseStringParser& parser);
    static bool HasTokenOnLine(CBaseStringParser& parser);
    static bool ReadBlock(CBaseStringParser& parser, std::string& out);

private:
    static bool ReadChar(CBaseStringParser& parser, char wanted);
};
