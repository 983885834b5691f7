// Element classes the game's windows create in their visitors' factories in
// place of the plain template elements: a vertical gauge whose tool-tip
// states its value, the quick bar's portrait frame with its flash and
// marked overlays, a strip of equal segments of which one can be selected,
// and the desktop's single tool-tip view, which sizes itself to its text,
// fades in after a delay and draws its own frame. Main thread only.
#pragma once

#include "ui/UIWindowElements.h"

#include <cstdint>
#include <string>


namespace Client::Interface {

class CDesktop;

// Colour slots of the font output these elements draw with.
inline constexpr int32_t kColorToolTipBackground = 8;  // also undivided segments
inline constexpr int32_t kColorToolTipBorder = 9;
inline constexpr int32_t kColorHovered = 10;
inline constexpr int32_t kColorDisabled = 11;
inline constexpr int32_t kColorPressed = 12;

class CBarButton : public CUIWindowImageButton {
public:
    // The tool-tip is formatted into this many UTF-16 units, terminator included.
    static constexpr size_t kToolTipUnits = 600;

    // The image is inline image 4 of the font output.
    CBarButton(CUIFontOutput* fontOutput, CDesktop* desktop, const SUIRect& rect, uint32_t command);

    // Each value clamped to 0..limit; the tool-tip states them while the
    // maximum is above 0.
    void SetValues(int32_t newValue, int32_t newMaximum, int32_t newSecondary);

    // The gauge: the maximum at half brightness, the value over it, and the
    // marker line at the secondary level.
    void DrawImage(CUIDisplay& display, const SUIColorRecord& colour, SUIPoint growth, SUIPoint shift) override;

    CDesktop* desktop;
    int32_t value = 0;
    int32_t maximum = 1;
    int32_t secondary = 1;
    int32_t limit = 1;
    std::u16string label;

protected:
    EInputPass InputPass() const override;

private:
    // What the tool-tip was last formatted from, and the text it got.
    int32_t formattedValue = -1;
    int32_t formattedMaximum = -1;
    std::u16string formattedLabel;
    std::u16string formattedText;
};

class CPortraitImageButton : public CUIWindowImageButton {
public:
    static constexpr uint32_t kMarkedImage = 80;
    static constexpr uint32_t kFlashImage = 79;
    static constexpr float kFlashFall = 2.0f;  // per second

    // Reports secondary clicks. The desktop's template set gives the
    // overlays' images.
    CPortraitImageButton(CUIFontOutput* fontOutput, CDesktop* desktop, const SUIRect& rect, uint32_t command);

    void Draw(CUIDisplay& display) override;
    bool Update(CUIControls& input, float dt) override;

    CDesktop* desktop;
    float flash = 0.0f;
    float marked = 0.0f;
};

class CDynamicDivisionButton : public CUIWindowImageButton {
public:
    CDynamicDivisionButton(CUIFontOutput* fontOutput, const SUIRect& rect, uint32_t command, bool vertical);

    // A selection beyond the new count becomes 0, a hovered segment beyond it none.
    void SetDivisionCount(int32_t count);

    void Draw(CUIDisplay& display) override;
    bool Update(CUIControls& input, float dt) override;
    // Selects the hovered segment and sends the command; nothing outside one.
    void Trigger(uint32_t secondary) override;

    bool vertical;
    int32_t divisions = 1;
    int32_t selected = -1;
    int32_t hovered = -1;
};

class CToolTipView : public CUIWindowTextView {
public:
    static constexpr float kDelay = 0.8f;
    static constexpr float kRateRequested = 12.0f;
    static constexpr float kRateReleased = 100.0f;

    // Wraps at the rectangle's width.
    CToolTipView(CUIFontOutput* fontOutput, const SUIRect& rect);

    // Requests the tool-tip for this frame; a new text is wrapped and the
    // view sized to it.
    void SetText(const std::u16string& newText);
    // Once per frame after the window tree's update.
    void Fade(float dt);
    // The request flag, cleared by the desktop before each frame's update.
    bool IsRequested() const { return (flags & WF_SELECTED) != 0; }
    void ClearRequest() { flags &= ~WF_SELECTED; }

    void Draw(CUIDisplay& display) override;

    std::u16string currentText;
    int32_t maxWidth;
    float delay = kDelay;
};

}  // namespace Client::Interface
