// Writes text tables as they lie on disk: the entry count, the largest id,
// the language directory with the skips, then the blocks in order. Every
// block must hold entryCount entries for the table to be consistent. For test
// data and tests; the game only reads them.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct SToolLanguageBlock {
    std::string code;
    std::vector<std::pair<uint32_t, std::u16string>> entries;
};

std::vector<uint8_t> ToolWriteTextTable(uint32_t entryCount, uint32_t largestId,
                                        const std::vector<SToolLanguageBlock>& languages);

// Parses a readable text source: "[code]" starts a language block, "id<TAB>text"
// adds a text (UTF-8), '#' lines and blank lines are skipped. The blocks must
// be the languages in order and each must hold every id below textCount once;
// otherwise false with the reason in error (line number included).
bool ToolParseTextBlocks(const std::string& source, const std::vector<std::string>& languages, uint32_t textCount,
                         std::vector<SToolLanguageBlock>& blocks, std::string& error);
