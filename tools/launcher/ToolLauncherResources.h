// The launcher's compiled resources, made at build time: the text table from
// its readable source, and the icon and picture, drawn here as BMP files.
#pragma once

#include "tools/ToolTextTableWriter.h"

#include <cstdint>
#include <string>
#include <vector>

// Languages of the launcher's table, in its order.
extern const char* const kToolLauncherLanguages[9];
constexpr uint32_t kToolLauncherTextCount = 19;

// Parses the source: "[code]" starts a language block, "id<TAB>text" adds a
// text, '#' lines and blank lines are skipped. Every block must hold each id
// 0..18 once and the blocks must be the nine languages in order; otherwise
// false with the reason in error (line number included).
bool ToolParseLauncherTexts(const std::string& source, std::vector<SToolLanguageBlock>& blocks, std::string& error);

// A BMP of 32 bits per pixel, bottom-up rows.
std::vector<uint8_t> ToolWriteBmp(uint32_t width, uint32_t height, const std::vector<uint32_t>& argbPixels);
// The launcher's icon (32 x 32) and its banner picture (516 x 160).
std::vector<uint8_t> ToolLauncherIcon();
std::vector<uint8_t> ToolLauncherPicture();
