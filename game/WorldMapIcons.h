// The cells of the interface's world-map icon sheet, which the desktop's
// map icons and the characters' squad numbers both draw from: 20-pixel
// squares, 26 to a row, the row named by its top.
#pragma once

#include "ui/UIDisplay.h"

#include <cstdint>

namespace Game {

inline constexpr const char* kWorldMapIcons = "ui_icons_worldmap";
inline constexpr int16_t kWorldMapIconSize = 20;
inline constexpr int16_t kWorldMapIconColumns = 26;

// The cell of an index in the row from top: column index mod 26.
inline SUIRect WorldMapIconCell(int32_t index, int16_t top)
{
    const int16_t left = int16_t(kWorldMapIconSize * (index % kWorldMapIconColumns));
    return SUIRect{left, top, int16_t(left + kWorldMapIconSize), int16_t(top + kWorldMapIconSize)};
}

}  // namespace Game
