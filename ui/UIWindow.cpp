/*
 * Keeps a tree of interface windows and runs its input and drawing passes. Update goes down the
 * tree with one shared CUIControls, whose consumed mark stops later windows from being hit; clicks
 * become Trigger calls, and hot keys become commands that climb through HandleCommand until one is
 * accepted. DrawTree draws a window before its children and puts modal children on raised layers
 * afterwards. The children list sets the drawing order, and its last visible modal child takes the
 * input. A window owns its children and deletes them, while a command handler is only linked, with
 * both sides kept in step.
 */
#include "ui/UIWindow.h"

#include "ui/UIDesktop.h"
#include "ui/UIWindowElements.h"

#include <algorithm>

namespace {

// Signed 16-bit arithmetic, wrapping.
int16_t Add16(int16_t a, int16_t b)
{
    // The sum is cut to 16 bits, so 32767 plus 1 gives -32768.
    return int16_t(uint16_t(uint16_t(a) + uint16_t(b)));
}

// Marks a pass leaves on a window for the next frame, and the flags that make
// a window's pass more than its own hit test.
constexpr uint32_t kPassMarks = WF_MOUSE_OVER | WF_HOVER_WITHIN | WF_PRESSED | WF_CLICKED | WF_HOVER_ENTERED |
                                WF_SECONDARY_HELD | WF_SECONDARY_CLICKED | WF_NAV_GRID | WF_MODAL;

// The base hit test, inlined into the input pass's walk over the children:
// a call per child costs the pass more than the test itself.
// The pointer (mouse mode) or the navigation cell (gamepad mode) in the
// window's parent's frame.
[[gnu::always_inline]] inline SUIPoint CursorInParent(const CUIControls& input)
{
    return SUIPoint{int16_t(input.cursorX - input.originX), int16_t(input.cursorY - input.originY)};
}

[[gnu::always_inline]] inline bool PointIn(const SUIRect& rect, const CUIControls& input)
{
    const SUIPoint p = CursorInParent(input);
    // The right and bottom edges are outside: a window from 0 to 10 is hit at 9 but not at 10, so
    // two windows sharing an edge are not both hit. An empty rect is not hit at all.
    return rect.left <= p.x && p.x < rect.right && rect.top <= p.y && p.y < rect.bottom;
}

[[gnu::always_inline]] inline bool WindowHit(const CUIWindow& window, const CUIControls& input)
{
    // A navigation grid counts as hit wherever the cursor is, so UpdateBranch can still wrap a
    // cell that has left the grid.
    if (window.flags & WF_NAV_GRID)
        return true;
    if (input.mode == 0)
        return PointIn(window.rect, input);
    // Outside mouse mode the rect plays no part; the cell must match exactly.
    const SUIPoint cell = CursorInParent(input);
    return window.navigationCell.x == cell.x && window.navigationCell.y == cell.y;
}

void Erase(std::vector<CUIWindow*>& list, CUIWindow* window)
{
    // Keeps the order of the others and does nothing when the window is not in the list.
    list.erase(std::remove(list.begin(), list.end(), window), list.end());
}

}  // namespace

CUICommandHandler::~CUICommandHandler()
{
    // A window that outlives its handler must not call it afterwards.
    const std::vector<CUIWindow*> attached = windows;
    // Walks a copy because SetCommandHandler removes the window from the handler's own list.
    for (CUIWindow* window : attached)
        window->SetCommandHandler(nullptr);
}

CUIWindow::CUIWindow(const SUIRect& rect, uint32_t flags) : flags(flags), rect(rect) {}

CUIWindow::~CUIWindow()
{
    DestroyChildren();
    // Takes this window off its handler's list, which would otherwise keep a pointer to a deleted
    // window.
    SetCommandHandler(nullptr);
}

// Changes both ends of the link together: a window is in the list of the handler it points to and
// leaves the old one first. Setting the same handler again does not add a second entry.
void CUIWindow::SetCommandHandler(CUICommandHandler* handler)
{
    if (commandHandler != nullptr)
        Erase(commandHandler->windows, this);
    commandHandler = handler;
    if (handler != nullptr)
        handler->windows.push_back(this);
}

// Passes the question up to the parents; a root without an override answers false.
bool CUIWindow::GetKeyName(uint32_t key, std::u16string& name)
{
    return parent != nullptr && parent->GetKeyName(key, name);
}

// The window's own handler is asked first, then the parents in turn. The first to return true ends
// the climb, and false at the root means that nobody took the command.
bool CUIWindow::HandleCommand(uint32_t secondary, uint32_t command, uint32_t parameter)
{
    if (commandHandler != nullptr && commandHandler->HandleCommand(secondary, command, parameter))
        return true;
    return parent != nullptr && parent->HandleCommand(secondary, command, parameter);
}

void CUIWindow::Draw(CUIDisplay& /*display*/) {}

void CUIWindow::OnVisibilityChanged(bool /*shown*/) {}

bool CUIWindow::ContainsPoint(const CUIControls& input) const
{
    return PointIn(rect, input);
}

bool CUIWindow::IsHit(const CUIControls& input) const
{
    return WindowHit(*this, input);
}

// Climbs until some ancestor overrides it. Sound -1 stands for none, and a root without an
// override stays silent.
void CUIWindow::PlaySound(int32_t sound)
{
    if (sound != -1 && parent != nullptr)
        parent->PlaySound(sound);
}

void CUIWindow::ShowToolTip(const std::u16string& text)
{
    if (parent != nullptr)
        parent->ShowToolTip(text);
}

void CUIWindow::Trigger(uint32_t /*secondary*/) {}

// Returns the first nonzero answer, depth first, and skips hidden windows with everything below
// them. The base adds no answer of its own, so a nonzero one comes from an override.
uint32_t CUIWindow::PollChildren()
{
    for (CUIWindow* child : children) {
        if (!child->IsVisible())
            continue;
        if (const uint32_t answer = child->PollChildren())
            return answer;
    }
    return 0;
}

CUIWindow::EInputPass CUIWindow::InputPass() const
{
    return PassOf<CUIWindow>(EInputPass::Window);
}

// Inlined into the walk, its one caller.
[[gnu::always_inline]] inline bool CUIWindow::StepOverQuietLeaf(CUIWindow* child, const CUIControls& input, float dt)
{
    // A window with marks needs its full Update to clear them, and one with children or hot keys
    // has more to do than a hit test.
    if ((child->flags & kPassMarks) || !child->children.empty() || !child->hotKeys.empty())
        return false;
    // A negative value means not asked yet. The answer is kept, so the virtual call is made once
    // per window.
    if (child->inputPass < 0)
        child->inputPass = int8_t(child->InputPass());
    const auto pass = EInputPass(child->inputPass);
    if (pass == EInputPass::Own)
        return false;
    // Neither pass overrides the hit test: asked without the virtual call.
    if (!input.consumed && WindowHit(*child, input))
        return false;
    if (pass == EInputPass::Button) {
        auto* button = static_cast<CUIWindowButtonElement*>(child);
        if (button->pressClicked)
            return false;
        // The button's Update is left out on this path, so its time is advanced here.
        button->shownTime += dt;
    }
    return true;
}

// Rebuilds the list in child order, so DrawTree draws the last modal child on top.
void CUIWindow::CollectModalChildren()
{
    modal.clear();
    for (CUIWindow* child : children) {
        if (child->IsVisible() && (child->flags & WF_MODAL))
            modal.push_back(child);
    }
}

// A binding is for a key or for a pad button, as usePad says, and one with neither set does not
// fire. With onPress the state must be exactly 1; otherwise any negative state fires, so a held
// state of 2 would fire neither kind.
bool CUIWindow::HotKeyFires(const SUIHotKey& hotKey, const CUIControls& input) const
{
    int32_t state;
    if (!hotKey.usePad && hotKey.key != kUIKeyNone)
        state = input.KeyState(hotKey.key);
    else if (hotKey.usePad && hotKey.padButton != kUIPadButtonNone)
        state = input.PadButtonState(input.padIndex, hotKey.padButton);
    else
        return false;
    return hotKey.onPress ? state == 1 : state < 0;
}

// Returns whether the window was hit while enabled. A disabled leaf under the pointer still gets
// its mouse-over mark but leaves the input unconsumed, so windows visited later can be hit.
bool CUIWindow::Update(CUIControls& input, float dt)
{
    const bool hit = !input.consumed && IsHit(input);
    const bool handled = hit && !(flags & WF_DISABLED);
    // Last frame's hover marks go first, because the parent reads them right after this call.
    flags &= ~(WF_MOUSE_OVER | WF_HOVER_WITHIN);
    // Most windows of a tree are leaves without bindings: only the pointer
    // matters to them.
    if (children.empty() && hotKeys.empty()) {
        if (!(flags & WF_PASSIVE) && hit) {
            flags |= WF_MOUSE_OVER;
            if (handled && !input.consumed)
                input.consumed = 1;
        }
        return handled;
    }
    return UpdateBranch(input, dt, hit, handled);
}

bool CUIWindow::UpdateBranch(CUIControls& input, float dt, bool hit, bool handled)
{
    // The frontmost modal child takes the input alone; found without
    // building the list the drawing needs.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        CUIWindow* child = *it;
        // Returns before the other children, the navigation and this window's hot keys are looked
        // at, so an open modal child silences them.
        if (child->IsVisible() && (child->flags & WF_MODAL))
            return child->Update(input, dt);
    }

    if (!(flags & WF_PASSIVE) && hit)
        flags |= WF_MOUSE_OVER;

    // Corrects the cell before the children are tested: it steps past hidden cells and then wraps
    // at the outermost visible ones.
    if (handled && !children.empty() && (flags & WF_NAV_GRID) && input.mode == 1) {
        const SUIPoint cursor = CursorInParent(input);
        int16_t cellX = cursor.x, cellY = cursor.y;
        // Starts beyond the expected cells so that the first visible child replaces all four
        // limits.
        int32_t minX = 30000, maxX = -30000, minY = 30000, maxY = -30000;
        for (const CUIWindow* child : children) {
            if (child->flags & WF_PASSIVE)
                continue;
            if (child->IsVisible()) {
                minX = std::min<int32_t>(minX, child->navigationCell.x);
                maxX = std::max<int32_t>(maxX, child->navigationCell.x);
                minY = std::min<int32_t>(minY, child->navigationCell.y);
                maxY = std::max<int32_t>(maxY, child->navigationCell.y);
            } else if (child->navigationCell.x == cellX && child->navigationCell.y == cellY) {
                // Step over a hidden cell in the direction of travel.
                cellY = int16_t(cellY + ((input.movedDirections & kUIDirUp) ? -1 : 1));
            }
        }
        // With visible columns 0 to 3, moving right from 3 gives 4, which becomes 0, and moving
        // left from 0 gives -1, which becomes 3.
        if (flags & WF_WRAP_HORIZONTAL) {
            if (cellX < minX)
                cellX = int16_t(maxX);
            else if (cellX > maxX)
                cellX = int16_t(minX);
        }
        if (flags & WF_WRAP_VERTICAL) {
            if (cellY < minY)
                cellY = int16_t(maxY);
            else if (cellY > maxY)
                cellY = int16_t(minY);
        }
        // Written back before the walk, so that the children's hit tests use the corrected cell.
        input.cursorX = cellX;
        input.cursorY = cellY;
    }

    // Visits the children in list order. Once one consumes the input, those after it no longer
    // count as hit.
    for (CUIWindow* child : children) {
        if (!child->IsVisible() || StepOverQuietLeaf(child, input, dt))
            continue;
        const bool r = child->Update(input, dt);
        // Carries the hover up one level per return, so the ancestors of a hovered window learn of
        // it too.
        if (child->flags & (WF_HOVER_WITHIN | WF_MOUSE_OVER))
            flags |= WF_HOVER_WITHIN;
        if (r) {
            handled = true;
            if (child->flags & (WF_CLICKED | WF_SECONDARY_CLICKED)) {
                // A primary click passes 0 and a secondary one 1; with both marks the primary
                // wins. The walk ends here because Trigger may change the children being iterated.
                // This window's own hot keys are skipped for the frame.
                child->Trigger((child->flags & WF_CLICKED) ? 0 : 1);
                return true;
            }
        }
    }

    // Comes after the children so that they have the first chance. An enabled window hit between
    // its children still consumes the input, which keeps it from the windows visited later.
    if (handled && !(flags & WF_PASSIVE) && !input.consumed)
        input.consumed = 1;

    // Neither the hit nor the consumed mark is asked for here, so bindings work wherever the
    // pointer is.
    if (!(flags & WF_DISABLED)) {
        // Until a binding fires nothing can change them; from the first one
        // that does, a command may, so the rest are walked in a copy.
        size_t first = 0;
        while (first < hotKeys.size() && !HotKeyFires(hotKeys[first], input))
            ++first;
        if (first < hotKeys.size()) {
            const std::vector<SUIHotKey> keys = hotKeys;
            for (size_t k = first; k < keys.size(); ++k) {
                const SUIHotKey& hotKey = keys[k];
                // The first binding was already tested in the search above; the later ones are
                // tested only after the commands before them have run.
                if (k != first && !HotKeyFires(hotKey, input))
                    continue;
                if (hotKey.sound != -1)
                    PlaySound(hotKey.sound);
                HandleCommand(0, hotKey.command, hotKey.parameter);
            }
        }
    }
    return handled;
}

// Tells which ways the cursor can move from a cell. A visible modal child answers first, then a
// visible navigation grid; otherwise this window compares its own children. From (1, 1) with
// children at (1, 0) and (2, 1), the answer is up and right.
uint32_t CUIWindow::GetNavigationDirections(SUIPoint cell) const
{
    for (const CUIWindow* child : children) {
        if (child->IsVisible() && (child->flags & WF_MODAL))
            return child->GetNavigationDirections(cell);
    }
    for (const CUIWindow* child : children) {
        if (child->IsVisible() && (child->flags & WF_NAV_GRID))
            return child->GetNavigationDirections(cell);
    }
    uint32_t mask = 0;
    for (const CUIWindow* child : children) {
        if (!child->IsVisible())
            continue;
        const SUIPoint c = child->navigationCell;
        if (c.x == cell.x) {
            // With wrapping, one visible child in the column is enough for both directions, even
            // the one at the cell itself. Without it the child must be directly next to the cell.
            if (flags & WF_WRAP_VERTICAL)
                mask |= kUIDirUp | kUIDirDown;
            else if (c.y == cell.y - 1)
                mask |= kUIDirUp;
            else if (c.y == cell.y + 1)
                mask |= kUIDirDown;
        }
        if (c.y == cell.y) {
            if (flags & WF_WRAP_HORIZONTAL)
                mask |= kUIDirRight | kUIDirLeft;
            else if (c.x == cell.x - 1)
                mask |= kUIDirLeft;
            else if (c.x == cell.x + 1)
                mask |= kUIDirRight;
        }
    }
    return mask;
}

// Returns the layer reached, which the caller passes on to the next sibling, so windows drawn
// after a raised modal child start from its layer.
uint8_t CUIWindow::DrawTree(CUIDisplay& display, uint8_t layer)
{
    // A nearly transparent window skips its own drawing, but its children are still drawn with
    // their own alpha.
    if (alpha > 0.0001f) {
        display.alpha = alpha;
        Draw(display);
    }
    CollectModalChildren();
    // The drawing below may show or hide windows; keep this frame's list.
    const std::vector<CUIWindow*> raised = modal;
    uint8_t reached = layer;
    // A copy, so that a Draw which adds or reorders children does not upset the loop.
    const std::vector<CUIWindow*> list = children;
    for (CUIWindow* child : list) {
        if (child->IsVisible() && !(child->flags & WF_MODAL))
            reached = child->DrawTree(display, reached);
    }
    const uint8_t remembered = display.GetLayer();
    for (CUIWindow* child : raised) {
        // Each modal child goes 25 layers higher: from layer 0 two of them get 25 and 50. The cap
        // turns 240 into 255 instead of wrapping round to a low layer.
        reached = uint8_t(std::min<int32_t>(reached + 25, 255));
        display.SetLayer(reached);
        child->DrawTree(display, reached);
    }
    // Puts back the layer that was set before the modal children, so what is drawn next is not
    // raised with them.
    display.SetLayer(remembered);
    return reached;
}

// Makes this window the owner and puts the child last. It leaves its former parent first, so it is
// not listed, and later deleted, twice; adding it again to the same parent moves it to the end.
void CUIWindow::AddChild(CUIWindow* child)
{
    if (child->parent != nullptr)
        child->parent->RemoveChild(child);
    children.push_back(child);
    child->parent = this;
}

// Takes the child out of the list without deleting it, so the caller becomes responsible for it. A
// window not in the list is ignored.
void CUIWindow::RemoveChild(CUIWindow* child)
{
    auto it = std::find(children.begin(), children.end(), child);
    if (it != children.end())
        children.erase(it);
}

void CUIWindow::DestroyChildren()
{
    std::vector<CUIWindow*> list;
    // The member list is emptied before the deletes, so code reached from a child's destructor
    // finds no half-destroyed siblings in it.
    list.swap(children);
    for (CUIWindow* child : list)
        delete child;
}

void CUIWindow::SetVisible(CUIWindow* window, bool show)
{
    // Most calls, made every frame, find the window as it should be: they
    // leave before anything is saved for the change.
    if (show == window->IsVisible())
        return;
    // Raised before it is shown, so that it is the last modal child, the one UpdateBranch picks.
    if (show && (window->flags & WF_MODAL) && window->parent != nullptr)
        BringToFront(window->parent, window);
    // Called while WF_HIDDEN still has its old value, so an override must rely on its argument for
    // the new state.
    window->OnVisibilityChanged(show);
    // Marks left from before the window was hidden would otherwise bring it back looking hovered
    // or pressed.
    if (show)
        window->flags &= ~(WF_MOUSE_OVER | WF_PRESSED | WF_CLICKED | WF_HOVER_ENTERED | WF_HOVER_WITHIN);
    // Tells the direct children that are not hidden themselves; deeper levels are not reached from
    // here. The list is walked in place, so OnVisibilityChanged must not add or remove children of
    // this window.
    for (CUIWindow* child : window->children) {
        if (child->IsVisible())
            child->OnVisibilityChanged(show);
    }
    if (show)
        window->flags &= ~WF_HIDDEN;
    else
        window->flags |= WF_HIDDEN;
}

void CUIWindow::SetChildrenVisible(bool show)
{
    // Walks a copy because showing a modal child reorders the list through BringToFront.
    const std::vector<CUIWindow*> list = children;
    for (CUIWindow* child : list) {
        if (child->IsVisible() != show)
            SetVisible(child, show);
    }
}

// Swaps the child with the last one instead of shifting the rest: raising B in A, B, C, D gives A,
// D, C, B. The same is then done for each ancestor, so the whole branch comes to the front.
void CUIWindow::BringToFront(CUIWindow* parent, CUIWindow* child)
{
    while (parent != nullptr) {
        std::vector<CUIWindow*>& list = parent->children;
        if (list.size() > 1) {
            auto it = std::find(list.begin(), list.end(), child);
            if (it != list.end())
                std::iter_swap(it, list.end() - 1);
        }
        child = parent;
        parent = parent->parent;
    }
}

void CUIWindow::SetEnabled(bool enable, bool recursive)
{
    if (enable)
        flags &= ~WF_DISABLED;
    else
        flags |= WF_DISABLED;
    // Update tests each window's own flag, so without recursion the children keep their state.
    if (recursive) {
        for (CUIWindow* child : children)
            child->SetEnabled(enable, true);
    }
}

// Alpha is not multiplied down the tree, so fading a whole branch needs the recursive form, which
// overwrites the children's own values.
void CUIWindow::SetAlpha(float value, bool recursive)
{
    alpha = value;
    if (recursive) {
        for (CUIWindow* child : children)
            child->SetAlpha(value, true);
    }
}

void CUIWindow::SetHighlightFlag(bool on)
{
    if (on)
        flags |= WF_SELECTED;
    else
        flags &= ~WF_SELECTED;
}

// Moves the whole branch, since the children's rects do not follow this one by themselves.
// Navigation cells stay as they are.
void CUIWindow::MoveBy(int16_t dx, int16_t dy)
{
    rect.left = Add16(rect.left, dx);
    rect.right = Add16(rect.right, dx);
    rect.top = Add16(rect.top, dy);
    rect.bottom = Add16(rect.bottom, dy);
    MoveChildrenBy(dx, dy);
}

// Shifts the contents while this window's own rect stays in place.
void CUIWindow::MoveChildrenBy(int16_t dx, int16_t dy)
{
    for (CUIWindow* child : children)
        child->MoveBy(dx, dy);
}

// Searches this window's bindings first, then the visible, enabled children depth first. Pad
// buttons are returned offset by kUIKeyPadFirst, so one number can stand for a key or a button.
uint32_t CUIWindow::FindKeyForCommand(uint32_t command) const
{
    for (const SUIHotKey& hotKey : hotKeys) {
        if (hotKey.command == command)
            return hotKey.usePad ? kUIKeyPadFirst + hotKey.padButton : hotKey.key;
    }
    for (const CUIWindow* child : children) {
        if (!child->IsVisible() || (child->flags & WF_DISABLED))
            continue;
        const uint32_t key = child->FindKeyForCommand(command);
        if (key != kUIKeyNone)
            return key;
    }
    return kUIKeyNone;
}

// Follows the parents upwards; a window without a parent is its own root.
CUIWindow* CUIWindow::GetRoot()
{
    CUIWindow* window = this;
    while (window->parent != nullptr)
        window = window->parent;
    return window;
}
