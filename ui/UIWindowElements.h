// The leaves of interface trees: elements that draw a text, an image, a
// frame or a button with the look of a font output (its colours, images,
// sounds, shifts and alignment), and the alpha fader of overlay windows.
// Main thread only.
#pragma once

#include "ui/UIColor.h"
#include "ui/UIWindow.h"

#include <cstdint>
#include <string>

class CDspTexture;
class CUIDragDropContainer;
class CUIFontOutput;

class CUIWindowElement : public CUIWindow {
public:
    // Style bits.
    static constexpr uint16_t kStyleWrap = 0x1;
    static constexpr uint16_t kStyleCentredImage = 0x2;
    static constexpr uint16_t kStyleStretchImage = 0x4;
    static constexpr uint16_t kStyleToggle = 0x8;
    static constexpr uint16_t kStyleNoOverlay = 0x10;
    static constexpr uint16_t kStyleAlternateToolTip = 0x20;

    CUIWindowElement(const SUIRect& rect, bool passive, CUIFontOutput* fontOutput);

    // Sets the font output up for the element's text at the layer offset.
    void PrepareText(int32_t layerOffset);
    // The face of the element's size and its line spacing, for measuring and
    // drawing alike.
    void PrepareLayout();
    // The image rectangle's natural size centred in the element (integer
    // halves of the differences).
    SUIRect CentredImageRect() const;

    CUIFontOutput* fontOutput;
    std::u16string text;
    uint32_t horizontalAlignment;
    uint32_t verticalAlignment;
    uint16_t style = 0;
    int16_t fontSize;
    int16_t lineSpacing;
    SUIColorRecord imageColor;
    SUIColorRecord textColor;
    SUIColorRecord frameColor;
    CDspTexture* image = nullptr;
    SUIRect imageRect{0, 0, 1, 1};
    uint8_t layer = 0;

protected:
    EInputPass InputPass() const override;
};

class CUIWindowTextView : public CUIWindowElement {
public:
    CUIWindowTextView(const SUIRect& rect, CUIFontOutput* fontOutput, const std::u16string& text);
    void Draw(CUIDisplay& display) override;
};

class CUIWindowImageView : public CUIWindowElement {
public:
    // Image 0 of the font output.
    CUIWindowImageView(const SUIRect& rect, CUIFontOutput* fontOutput);
    void Draw(CUIDisplay& display) override;
};

class CUIWindowFrame : public CUIWindowElement {
public:
    CUIWindowFrame(const SUIRect& rect, CUIFontOutput* fontOutput);
    void Draw(CUIDisplay& display) override;
};

// What a button draws with in its current look.
struct SUIButtonLook {
    SUIColorRecord textColor;
    SUIColorRecord imageColor;
    int32_t backgroundSlot = 0;
    int32_t overlaySlot = 4;
    SUIPoint shift;
    SUIPoint growth;
};

class CUIWindowButtonElement : public CUIWindowElement {
public:
    static constexpr uint32_t kSoundSlots = 14;
    static constexpr int32_t kSoundEnter = 0;
    static constexpr int32_t kSoundLeave = 1;
    static constexpr int32_t kSoundPress = 2;
    static constexpr int32_t kSoundClick = 3;
    static constexpr int32_t kSoundDisabled = 7;
    static constexpr uint32_t kNoTriggerButton = 7;

    CUIWindowButtonElement(const SUIRect& rect, CUIFontOutput* fontOutput, uint32_t command);

    bool Update(CUIControls& input, float dt) override;
    void OnVisibilityChanged(bool shown) override;
    // Sends the command.
    void Trigger(uint32_t secondary) override;

    // The look of the current flags: disabled over pressed over pointer-over.
    SUIButtonLook Look() const;
    // The rectangle moved by shift and grown by growth.
    static SUIRect Shifted(const SUIRect& r, SUIPoint shift, SUIPoint growth);

    int32_t sounds[kSoundSlots];
    CUIDragDropContainer* dragContainer = nullptr;
    uint32_t command;
    uint32_t parameter = 0;
    std::u16string toolTip;
    std::u16string alternateToolTip;
    float shownTime = 0.0f;
    float hoverTime = 0.0f;
    uint32_t triggerButtons[2] = {0, kNoTriggerButton};
    // The held press already clicked (its drag container took it as a
    // click), so its release sends nothing more.
    bool pressClicked = false;

protected:
    EInputPass InputPass() const override;
    // Background (and the hook's image) and overlay of the look.
    void DrawImages(CUIDisplay& display, const SUIButtonLook& look);
    virtual void DrawBetween(CUIDisplay& /*display*/, const SUIButtonLook& /*look*/) {}
};

class CUIWindowTextButton : public CUIWindowButtonElement {
public:
    CUIWindowTextButton(const SUIRect& rect, CUIFontOutput* fontOutput, uint32_t command,
                        const std::u16string& caption);
    void Draw(CUIDisplay& display) override;
};

class CUIWindowImageButton : public CUIWindowButtonElement {
public:
    using CUIWindowButtonElement::CUIWindowButtonElement;
    void Draw(CUIDisplay& display) override;
    // Slot 13: the button's own image between background and overlay.
    virtual void DrawImage(CUIDisplay& display, const SUIColorRecord& colour, SUIPoint growth, SUIPoint shift);

protected:
    void DrawBetween(CUIDisplay& display, const SUIButtonLook& look) override;
};

// Fades a window's alpha in or out along an ease curve.
class CUIFader {
public:
    static constexpr uint32_t kShown = 0;
    static constexpr uint32_t kHidden = 1;
    static constexpr uint32_t kFadingIn = 2;
    static constexpr uint32_t kFadingOut = 3;

    void StartFadeIn(float parameter, float duration);
    void StartFadeOut(float parameter, float duration);
    // False once the window is to be hidden.
    bool Update(CUIWindow* window, float dt);

    uint32_t curveKind = 0;
    float curveParameter = 0.0f;
    uint32_t state = kShown;
    float elapsed = 0.0f;
    float duration = 0.0f;
};
