// Pieces of the strategic map's text readers (sector, location and level
// setting files): entries that start with a keyword, and raw blocks in
// braces that a reader of their own takes apart.
#pragma once

#include "logic/world/FileObject.h"

#include <cstdint>
#include <string>

class CBaseStringParser;
struct SBaseKeyword;

namespace Logic::Kv {

// The keyword code of four letters, as the readers' tables give them.
constexpr int32_t WorldKeywordCode(const char (&letters)[5])
{
    return int32_t(MakeFileObjectTag(letters));
}

// The code of the next word that is in the table. Lines whose first
// character is '/' are skipped, and words (or single characters) that are
// not in the table passed over; -1 when the text ends.
int32_t WorldReadEntryKeyword(CBaseStringParser& parser, const SBaseKeyword* table);

// Whether an integer follows: after blanks an optional sign, blanks again,
// then a digit, as the integer readers take one. Those readers give 0 for a
// word or a sign alone; a value that must be kept when no number follows
// asks this first.
bool WorldNumberFollows(const CBaseStringParser& parser);

// When an opening brace follows: the raw text up to its closing brace (or
// to the end of the text when it never closes), the parser left past the
// brace. False, nothing consumed, when no brace follows.
bool WorldReadBlock(CBaseStringParser& parser, std::string& block);

// Moves past the ')' that closes a header; false when the text holds none,
// so the header is not complete.
bool WorldReadHeaderEnd(CBaseStringParser& parser);

}  // namespace Logic::Kv
