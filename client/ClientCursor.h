// The game's mouse cursor: the shape chosen by kind, shown as one of the
// program's cursor resources 102 to 130. The application shows a changed
// shape at its next update; locking and hiding go to the input service's
// system cursor (the application).
#pragma once

#include "game/Cursor.h"

#include <cstdint>

class CCntrlSystemCursor;

namespace Client {

class CCursor : public Game::Kv::CCursor {
public:
    static constexpr int32_t kShapeCount = 31;
    static constexpr int32_t kInitialId = 104;
    // Cursor resource id by shape index.
    static const int32_t kShapeIds[kShapeCount];

    explicit CCursor(CCntrlSystemCursor* application) : application(application) {}

    // An index outside the table leaves the shape as it is.
    void SetShape(int32_t index);
    void SetCursor(int32_t shape) override { SetShape(shape); }
    void SetLocked(bool locked) override;
    void SetHidden(bool hidden) override;

    // The start of a frame: a kind written since asks for the plain pointer
    // again, and the kind goes back to 0.
    void ResetPendingShape();

    int32_t GetCursorId() const { return cursorId; }
    bool IsChanged() const { return changed != 0; }
    void ClearChanged() { changed = 0; }

private:
    CCntrlSystemCursor* application;
    int32_t cursorId = kInitialId;
    uint8_t changed = 0;
};

}  // namespace Client
