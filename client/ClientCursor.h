// Stand-in for the game's mouse cursor until the cursor with its shapes by
// game state, its software cursor and its changed-shape report is built:
// only the resource id of the shape the window shows.
#pragma once

#include <cstdint>

namespace Client {

class CCursor {
public:
    explicit CCursor(int32_t resourceId) : cursorId(resourceId) {}

    int32_t GetCursorId() const { return cursorId; }
    void SetCursorId(int32_t resourceId) { cursorId = resourceId; }

private:
    int32_t cursorId;
};

}  // namespace Client
