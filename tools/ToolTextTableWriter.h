// Writes text tables as they lie on disk: the entry count, the largest id,
// the language directory with the skips, then the blocks in order. Every
// block must hold entryCount entries for the table to be consistent. For test
// data and tests; the game only reads them.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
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

// The main of a build step that turns a readable source file (argv[1]) into a
// C++ source (argv[2]): make gets the source's text and fills the output or
// the reason it fails. Exit code 0, 1 on a failure, 2 on a wrong command line.
int ToolRunSourceBuilder(int argc, char** argv, const char* usage,
                         const std::function<bool(const std::string& source, std::string& output, std::string& error)>& make);

// "const uint8_t name[N] = {...};" for a generated source, twenty bytes a line.
void ToolWriteByteArray(std::ostream& out, const char* name, const std::vector<uint8_t>& bytes);
