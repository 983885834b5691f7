// The window framework: every window, widget and screen of the interface is
// a CUIWindow, a rectangle with a flag word, an alpha, owned children in
// drawing order, an optional command handler and hot keys. Once per frame
// the desktop runs the input pass (Update) and the drawing pass (DrawTree)
// over the tree; commands, sounds, tool-tips and key-name requests travel up
// the parent chain. Main thread only.
#pragma once

#include "ui/UIDisplay.h"

#include <cstdint>
#include <string>
#include <typeinfo>
#include <vector>

class CUIControls;
class CUIWindow;

// Flag bits of a window.
inline constexpr uint32_t WF_HIDDEN = 0x1;
inline constexpr uint32_t WF_PASSIVE = 0x2;
inline constexpr uint32_t WF_MOUSE_OVER = 0x4;
inline constexpr uint32_t WF_PRESSED = 0x8;
inline constexpr uint32_t WF_CLICKED = 0x10;
inline constexpr uint32_t WF_HOVER_ENTERED = 0x20;
inline constexpr uint32_t WF_DISABLED = 0x40;
inline constexpr uint32_t WF_MODAL = 0x80;
inline constexpr uint32_t WF_SELECTED = 0x100;
inline constexpr uint32_t WF_NAV_GRID = 0x200;
inline constexpr uint32_t WF_WRAP_VERTICAL = 0x400;
inline constexpr uint32_t WF_WRAP_HORIZONTAL = 0x800;
inline constexpr uint32_t WF_HOVER_WITHIN = 0x1000;
inline constexpr uint32_t WF_DROP_TARGET = 0x2000;
inline constexpr uint32_t WF_DRAG_SOURCE = 0x4000;
inline constexpr uint32_t WF_DRAG_STARTED = 0x8000;
inline constexpr uint32_t WF_SECONDARY_ENABLED = 0x10000;
inline constexpr uint32_t WF_SECONDARY_HELD = 0x20000;
inline constexpr uint32_t WF_SECONDARY_CLICKED = 0x40000;

// Key codes: 0 to 100 keys, 102 to 107 mouse buttons, 129 + b pad button b.
inline constexpr uint32_t kUIKeyPadFirst = 129;
inline constexpr uint32_t kUIKeyNone = 217;
inline constexpr uint32_t kUIPadButtonNone = 24;

// Direction masks of the navigation grid.
inline constexpr uint32_t kUIDirUp = 1;
inline constexpr uint32_t kUIDirRight = 2;
inline constexpr uint32_t kUIDirDown = 4;
inline constexpr uint32_t kUIDirLeft = 8;

struct SUIHotKey {
    uint32_t key = kUIKeyNone;
    uint32_t padButton = kUIPadButtonNone;
    uint8_t usePad = 0;
    uint32_t command = 0;
    uint32_t parameter = 0;
    int32_t sound = -1;
    uint8_t onPress = 0;
};

// Takes commands before the window's parent does. It keeps the windows it
// is attached to, so that whichever of the two goes first unhooks the other.
class CUICommandHandler {
public:
    CUICommandHandler() = default;
    CUICommandHandler(const CUICommandHandler&) = delete;
    CUICommandHandler& operator=(const CUICommandHandler&) = delete;
    // Detaches itself from every window still carrying it.
    virtual ~CUICommandHandler();

    // True when handled.
    virtual bool HandleCommand(uint32_t secondary, uint32_t command, uint32_t parameter) = 0;

    const std::vector<CUIWindow*>& Windows() const { return windows; }

private:
    friend class CUIWindow;
    std::vector<CUIWindow*> windows;
};

class CUIWindow {
public:
    CUIWindow(const SUIRect& rect, uint32_t flags);
    CUIWindow(const CUIWindow&) = delete;
    CUIWindow& operator=(const CUIWindow&) = delete;

    // Slots 0 to 12 in their order.
    // Asks the parent; false at a root.
    virtual bool GetKeyName(uint32_t key, std::u16string& name);
    // The handler, else the parent; false at a root.
    virtual bool HandleCommand(uint32_t secondary, uint32_t command, uint32_t parameter);
    // Deletes the children; does not unlink itself from its parent.
    virtual ~CUIWindow();
    virtual void Draw(CUIDisplay& display);
    // The input pass; true when the input was handled here or below.
    virtual bool Update(CUIControls& input, float dt);
    virtual void OnVisibilityChanged(bool shown);
    virtual bool IsHit(const CUIControls& input) const;
    virtual bool ContainsPoint(const CUIControls& input) const;
    // To the parent unless -1.
    virtual void PlaySound(int32_t sound);
    virtual void ShowToolTip(const std::u16string& text);
    virtual uint32_t GetNavigationDirections(SUIPoint cell) const;
    virtual void Trigger(uint32_t secondary);
    // The first non-zero answer of the visible children.
    virtual uint32_t PollChildren();

    // Appends the child, taking it from its previous parent's list.
    void AddChild(CUIWindow* child);
    // Unlinks the child; its parent field stays.
    void RemoveChild(CUIWindow* child);
    void DestroyChildren();

    static void SetVisible(CUIWindow* window, bool show);
    static void BringToFront(CUIWindow* parent, CUIWindow* child);
    void SetChildrenVisible(bool show);
    void SetEnabled(bool enable, bool recursive);
    void SetAlpha(float value, bool recursive);
    void SetHighlightFlag(bool on);
    void MoveBy(int16_t dx, int16_t dy);
    void MoveChildrenBy(int16_t dx, int16_t dy);
    // The key of the first binding of the command here or below; 217 none.
    uint32_t FindKeyForCommand(uint32_t command) const;
    // The drawing pass: the layer reached.
    uint8_t DrawTree(CUIDisplay& display, uint8_t layer);

    // Detaches from the current handler first; null detaches only.
    void SetCommandHandler(CUICommandHandler* handler);
    CUICommandHandler* GetCommandHandler() const { return commandHandler; }

    bool IsVisible() const { return (flags & WF_HIDDEN) == 0; }
    bool HasFlag(uint32_t bits) const { return (flags & bits) != 0; }
    CUIWindow* GetParent() const { return parent; }
    // The topmost parent.
    CUIWindow* GetRoot();
    const std::vector<CUIWindow*>& Children() const { return children; }
    int16_t Width() const { return int16_t(rect.right - rect.left); }
    int16_t Height() const { return int16_t(rect.bottom - rect.top); }

    // What the input pass reads of every child comes first, on as few cache
    // lines as the fields allow.
    uint32_t flags;
    SUIRect rect;
    SUIPoint navigationCell{-1, -1};

private:
    // InputPass(), asked once: the class of a window does not change.
    int8_t inputPass = -1;
    std::vector<CUIWindow*> children;

public:
    std::vector<SUIHotKey> hotKeys;
    float alpha = 1.0f;

protected:
    // Whose input pass the window runs: its own (an override of Update or of
    // the hit test), the window pass here or the button pass of the window
    // elements. A class answers for itself only, so that a derived class
    // with its own pass is never taken for one of these.
    enum class EInputPass : uint8_t { Own, Window, Button };
    virtual EInputPass InputPass() const;
    // The pass given when this window is exactly one of the classes named.
    template <class... Classes>
    EInputPass PassOf(EInputPass pass) const
    {
        return ((typeid(*this) == typeid(Classes)) || ...) ? pass : EInputPass::Own;
    }

    CUIWindow* parent = nullptr;

private:
    // True when the child is a leaf that this frame's pass would leave as it
    // is; then the pass is done here (a button's shown time counted).
    bool StepOverQuietLeaf(CUIWindow* child, const CUIControls& input, float dt);

    void CollectModalChildren();
    // The input pass of a window with children or bindings, after its own hit.
    bool UpdateBranch(CUIControls& input, float dt, bool hit, bool handled);
    bool HotKeyFires(const SUIHotKey& hotKey, const CUIControls& input) const;

    CUICommandHandler* commandHandler = nullptr;
    std::vector<CUIWindow*> modal;
};
