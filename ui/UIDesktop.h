// The desktop: the root window of an interface tree with its input state
// (CUIControls), its UI display and the registries of textures, fonts,
// font outputs, text tables and interface sounds. It answers the sound and
// key-name requests windows pass up, runs the per-frame input and drawing
// passes and draws a dragged item above everything. Main thread only.
#pragma once

#include "base/BaseSmallObject.h"
#include "base/BaseText.h"
#include "ui/UIWindow.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CCntrlMain;
class CDspTexture;
class CDspViewCamera;
class CMatVector3;
class CSndSound;
class CUIControls;
class CUIDesktop;
class CUIFont;
class CUIFontOutput;
class CUIText;

// What is dragged: drawn by the desktop above everything while the drag lasts.
class CUIDragDropItem : public CBaseSmallObject<> {
public:
    virtual ~CUIDragDropItem() = default;
    virtual void Draw(CUIDisplay& display) = 0;

    SUIPoint position;
    float dragTime = 0.0f;
    uint32_t tag = 0;
    uint8_t overTarget = 0;
};

// Attached to a button to make it a drag source, a drop target or both.
class CUIDragDropContainer {
public:
    virtual bool CanAccept(CUIDragDropItem* item) = 0;
    // Performs the transfer from the source.
    virtual bool Drop(CUIDragDropItem* item, CUIDragDropContainer* source) = 0;
    virtual bool CanDrag() = 0;
    // True when a press on the source acts as a click instead of a drag.
    virtual bool OnPress(CUIControls& input);
    virtual CUIDragDropItem* CreateItem() = 0;
    // Fills the item and starts the drag.
    virtual bool BeginDrag(CUIDragDropItem* item) = 0;
    virtual void OnDragEnded() = 0;
    virtual void OnDropped() = 0;
    virtual ~CUIDragDropContainer() = default;

    uint8_t canDrag = 0;
    uint8_t acceptsDrops = 0;
    uint32_t tag = 0;
    uint8_t dragActive = 0;
    CUIDesktop* desktop = nullptr;
};

// The input state every window's input pass reads: the pointer (mouse
// mode) or the navigation cell (gamepad mode), the buttons, the consumed
// mark and the drag in progress.
class CUIControls {
public:
    static constexpr int32_t kStickThreshold = 7900;
    static constexpr int32_t kRepeatFrames = 20;
    // Entries of a controller block.
    static constexpr int32_t kPadStickX = 0;
    static constexpr int32_t kPadStickY = 1;
    static constexpr int32_t kPadButtons = 8;  // pad button b at entry 8 + b
    static constexpr int32_t kPadLeft = 8;
    static constexpr int32_t kPadRight = 9;
    static constexpr int32_t kPadUp = 10;
    static constexpr int32_t kPadDown = 11;
    static constexpr int32_t kPadConfirm = 12;
    static constexpr int32_t kPadCancel = 13;
    static constexpr int32_t kPadFurther = 14;

    explicit CUIControls(CCntrlMain* device);
    virtual ~CUIControls();
    CUIControls(const CUIControls&) = delete;
    CUIControls& operator=(const CUIControls&) = delete;

    // The per-frame refresh, ending a drag whose button went up.
    void Update();
    bool BeginDrag(CUIDragDropContainer* container);
    bool OfferDrop(CUIDragDropContainer* container);

    // The service's state of a key code; 0 for codes without a state.
    int32_t KeyState(uint32_t key) const;
    // The state of a button of the pad; 0 for a pad outside 0 to 3 or a
    // button past the controller block.
    int32_t PadButtonState(int32_t pad, uint32_t button) const;
    // A controller block entry of the pad; 0 outside the pads.
    int32_t PadEntry(int32_t pad, int32_t entry) const;

    CCntrlMain* device;
    int16_t mouseOffsetX = 0, mouseOffsetY = 0;
    int16_t cursorX = 0, cursorY = 0;
    int16_t originX = 0, originY = 0;
    uint8_t consumed = 0;
    uint32_t buttons = 0;
    uint32_t previousButtons = 0;
    uint8_t secondaryHeld = 0;
    uint8_t previousSecondaryHeld = 0;
    uint32_t mode = 0;  // 0 mouse, 1 gamepad
    uint32_t allowedDirections = 0;
    uint32_t movedDirections = 0;
    int32_t repeatCountdown = 0;
    int32_t padIndex = 0;
    uint8_t backKeyArmed = 1;
    CUIDragDropItem* dragItem = nullptr;
    CUIDragDropContainer* dragSource = nullptr;
    CUIDragDropContainer* dropTarget = nullptr;
};

// The compiled-in key names of one interface language.
struct SUIKeyNameTable {
    int32_t languageIndex = 0;
    std::unique_ptr<CBaseText> text;
};

// The name of a key code: false (and the empty text) for a code without a row.
bool UIGetKeyName(uint32_t key, const SUIKeyNameTable& table, std::u16string& name);
// The text id of a key code's row, or -1.
int32_t UIKeyNameTextId(uint32_t key);

class CUIDesktop : public CUIWindow {
public:
    static constexpr uint32_t kSoundObjects = 4;

    CUIDesktop(const SUIRect& rect, uint16_t glyphCapacity, uint16_t quadCapacity, uint16_t lineCapacity,
               uint16_t pointCapacity);
    ~CUIDesktop() override;

    bool GetKeyName(uint32_t key, std::u16string& name) override;
    void PlaySound(int32_t sound) override;
    virtual void OnBeforeDraw(CUIDisplay& display);
    virtual void OnAfterDraw(CUIDisplay& display);

    // The desktop's input pass.
    bool Update(float dt);
    using CUIWindow::Update;
    void Render(float width, float height);
    // Screen pixels of a world point, each clamped to -32000..32000.
    void WorldToScreen(const CDspViewCamera& camera, const CMatVector3& point, float out[2]) const;

    bool AddTexture(const std::string& name, const std::string& fileName);
    CDspTexture* FindTexture(const std::string& name) const;
    bool LoadFont(const std::string& name, const std::string& path);
    CUIFont* FindFont(const std::string& name) const;
    CUIFontOutput* AddFontOutput(const std::string& outputName, const std::string& fontName);
    // Null for a name not registered.
    CUIFontOutput* GetFontOutput(const std::string& name) const;
    bool LoadText(const std::string& path, const std::string& languageCode, uint32_t contextId);
    CUIText* FindText(uint32_t contextId) const;
    // The text context of the lowest id; null without any.
    CUIText* FirstText() const;
    void AddSound(int32_t sound, const std::string& fileName);
    void StopSound(int32_t sound);
    const std::vector<CSndSound*>* FindSounds(int32_t sound) const;
    void ClearRegistries();

    static std::unique_ptr<SUIKeyNameTable> LoadBuiltinTexts(int32_t languageIndex);
    // The same for a language code.
    static std::unique_ptr<SUIKeyNameTable> LoadBuiltinTexts(const std::string& languageCode);
    void SetKeyNames(std::unique_ptr<SUIKeyNameTable> table) { keyNames = std::move(table); }

    CUIControls& Controls() { return *controls; }
    CUIDisplay& Display() { return *display; }

private:
    std::unique_ptr<CUIControls> controls;
    std::unique_ptr<SUIKeyNameTable> keyNames;
    std::map<std::string, std::unique_ptr<CUIFont>> fonts;
    std::map<std::string, std::unique_ptr<CUIFontOutput>> fontOutputs;
    std::map<std::string, std::unique_ptr<CDspTexture>> textures;
    std::map<uint32_t, std::unique_ptr<CUIText>> texts;
    std::map<int32_t, std::vector<CSndSound*>> sounds;
    std::unique_ptr<CUIDisplay> display;
};
