// The application's side of the system cursor: the input service keeps a
// pointer to it, and the interface shows, hides and locks the cursor
// through it.
#pragma once

class CCntrlSystemCursor {
public:
    virtual void SetCursorVisible(bool visible) = 0;
    // Locked holds the cursor at the point where it is.
    virtual void SetCursorLocked(bool locked) = 0;
    virtual ~CCntrlSystemCursor() = default;
};
