// The built-in key names: the readable source's languages and text count,
// and the compiled-in source written from it.
#pragma once

#include "tools/ToolTextTableWriter.h"

#include <cstdint>
#include <string>
#include <vector>

// Languages of the key-name table, in its order (the first is the one a
// language without a block reads).
extern const char* const kToolKeyNameLanguages[7];
// Text ids 0 to 122: 0 the empty name, then the names of the key codes.
constexpr uint32_t kToolKeyNameTextCount = 123;

bool ToolParseKeyNames(const std::string& source, std::vector<SToolLanguageBlock>& blocks, std::string& error);
// A C++ source defining kUIKeyNameText and kUIKeyNameTextSize, the text
// table as the game reads it.
std::string ToolWriteKeyNameSource(const std::vector<uint8_t>& table);
