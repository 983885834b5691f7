/*
 * Maps a shape index to a cursor resource id and raises a flag when the id changes, so the
 * application can apply it later. Locking and hiding are passed on to the input service's system
 * cursor and have no effect while there is none.
 */
#include "client/ClientCursor.h"

#include "input/CntrlMain.h"

namespace Client {

// Index 0 gives 104, the same as kInitialId. Shapes 18, 21 and 22 share 120, so going from one to
// another marks no change.
const int32_t CCursor::kShapeIds[kShapeCount] = {104, 109, 110, 102, 107, 105, 108, 103, 106, 115, 123,
                                                 116, 117, 125, 124, 118, 119, 126, 120, 121, 122, 120,
                                                 120, 127, 112, 113, 111, 114, 130, 129, 128};

void CCursor::SetShape(int32_t index)
{
    // The kind is a field anyone writes: a value past the table is no shape.
    if (index < 0 || index >= kShapeCount)
        return;
    const int32_t id = kShapeIds[index];
    if (id != cursorId) {
        cursorId = id;
        changed = 1;
    }
}

void CCursor::ResetPendingShape()
{
    if (kind != 0) {
        SetShape(0);
        kind = 0;
    }
}

namespace {

CCntrlSystemCursor* InputSystemCursor()
{
    CCntrlMain* input = CCntrlMain::GetInstance();
    return input != nullptr ? input->GetSystemCursor() : nullptr;
}

}  // namespace

void CCursor::SetLocked(bool locked)
{
    if (CCntrlSystemCursor* system = InputSystemCursor())
        system->SetCursorLocked(locked);
}

void CCursor::SetHidden(bool hidden)
{
    if (CCntrlSystemCursor* system = InputSystemCursor())
        system->SetCursorVisible(!hidden);
}

}  // namespace Client
