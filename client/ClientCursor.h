// The game's mouse cursor. For now only the resource id of the shape the
// window shows; the shapes by game state, the software cursor and the
// changed-shape report come with the client system.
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
