// The game program's cursors (resources 102 to 130) and its icon (101),
// drawn here and compiled into the program. A cursor resource is its hot
// spot (two 16-bit values, x then y) followed by a 32 x 32 BMP of 32 bits
// per pixel with alpha; the icon is the BMP alone.
#pragma once

#include <cstdint>
#include <vector>

constexpr int32_t kToolFirstCursorId = 102;
constexpr int32_t kToolLastCursorId = 130;
constexpr int32_t kToolGameIconId = 101;
constexpr uint32_t kToolCursorSize = 32;

struct SToolCursorPicture {
    uint16_t hotX = 0;
    uint16_t hotY = 0;
    // Rows top-down, 0xAARRGGBB.
    std::vector<uint32_t> pixels;
};

// The picture of a cursor id; an empty one outside 102 to 130.
SToolCursorPicture ToolDrawCursor(int32_t id);
// The resource bytes of a cursor id.
std::vector<uint8_t> ToolCursorResource(int32_t id);
// The program's icon as a BMP.
std::vector<uint8_t> ToolGameIcon();
