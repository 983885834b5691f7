/*
 * Draws the interface's texts, images, frames and buttons with what a font output supplies, and
 * runs the press logic of buttons. Constructors copy the normal colours into the element, while
 * disabled, hover and pressed ones are read from the font output at drawing time. A button's
 * Update turns pointer state into flag bits, and its Draw turns those bits into a look. The fader
 * stands apart and drives a window's alpha over time.
 */
#include "ui/UIWindowElements.h"

#include "math/MatScalar.h"
#include "ui/UIDesktop.h"
#include "ui/UIFontOutput.h"

#include <cmath>

// Colour slots of the font output that elements read.
namespace {

constexpr int32_t kColorText = 1;
constexpr int32_t kColorHoverText = 2;
constexpr int32_t kColorDisabledText = 3;
constexpr int32_t kColorPressedText = 4;
constexpr int32_t kColorImage = 9;
constexpr int32_t kColorHoverImage = 10;
constexpr int32_t kColorDisabledImage = 11;
constexpr int32_t kColorPressedImage = 12;
constexpr int32_t kColorFrame = 13;
constexpr int32_t kColorDisabledFrame = 14;

// Coordinates are 16 bits wide, so the sum is cut to its low 16 bits: 32767 + 1 comes out as
// -32768, not clamped.
int16_t Add16(int32_t a, int32_t b)
{
    return int16_t(uint16_t(uint32_t(a + b)));
}

}  // namespace

// The font output is dereferenced here and kept as a plain pointer, so it must not be null and
// must outlive the element's last drawing. The other values are copies, which later changes to the
// font output do not reach.
CUIWindowElement::CUIWindowElement(const SUIRect& rect, bool passive, CUIFontOutput* fontOutput)
    : CUIWindow(rect, passive ? WF_PASSIVE : 0),
      fontOutput(fontOutput),
      horizontalAlignment(fontOutput->horizontalAlignment),
      verticalAlignment(fontOutput->verticalAlignment),
      fontSize(fontOutput->styleSize),
      lineSpacing(fontOutput->lineSpacing),
      imageColor(fontOutput->GetColor(kColorImage)),
      textColor(fontOutput->GetColor(kColorText)),
      frameColor(fontOutput->GetColor(kColorFrame))
{
}

// PassOf compares exact types, so a class derived from one of these gets Own unless its own
// override names it.
CUIWindow::EInputPass CUIWindowElement::InputPass() const
{
    return PassOf<CUIWindowElement, CUIWindowTextView, CUIWindowImageView, CUIWindowFrame>(
        EInputPass::Window);
}

// Halves are cut toward zero: an image 64 wide starts 18 into an element 100 wide, and one 33 wide
// starts at -1 in an element 30 wide. Right and bottom follow from the new left and top, which
// keeps the natural size.
SUIRect CUIWindowElement::CentredImageRect() const
{
    const int32_t width = imageRect.right - imageRect.left;
    const int32_t height = imageRect.bottom - imageRect.top;
    const int16_t left = Add16(rect.left, (Width() - width) / 2);
    const int16_t top = Add16(rect.top, (Height() - height) / 2);
    return {left, top, Add16(left, width), Add16(top, height)};
}

void CUIWindowElement::PrepareLayout()
{
    fontOutput->SetSize(fontSize);
    fontOutput->SetLineHeight(lineSpacing);
}

// Call it right before the text output, since another element may have left its size or colour in
// the same font output. A caller wanting another colour overwrites slot 0 afterwards, as the text
// button does.
void CUIWindowElement::PrepareText(int32_t layerOffset)
{
    fontOutput->layerOffset = uint8_t(layerOffset + layer);
    PrepareLayout();
    fontOutput->colors[0] = (flags & WF_DISABLED) ? fontOutput->GetColor(kColorDisabledText) : textColor;
}

CUIWindowTextView::CUIWindowTextView(const SUIRect& rect, CUIFontOutput* fontOutput, const std::u16string& caption)
    : CUIWindowElement(rect, true, fontOutput)
{
    text = caption;
}

void CUIWindowTextView::Draw(CUIDisplay& /*display*/)
{
    PrepareText(0);
    if (style & kStyleWrap) {
        std::u16string wrapped;
        fontOutput->WrapText(uint16_t(Width()), text, wrapped);
        fontOutput->OutputTextInRect(verticalAlignment, wrapped, rect, horizontalAlignment);
    } else {
        fontOutput->OutputTextInRect(verticalAlignment, text, rect, horizontalAlignment);
    }
}

CUIWindowImageView::CUIWindowImageView(const SUIRect& rect, CUIFontOutput* fontOutput)
    : CUIWindowElement(rect, true, fontOutput)
{
    SUIRect found;
    if (CDspTexture* texture = fontOutput->FindImage(0, found)) {
        image = texture;
        imageRect = found;
    }
}

void CUIWindowImageView::Draw(CUIDisplay& display)
{
    if (image == nullptr)
        return;
    const SUIColorRecord& colour = (flags & WF_DISABLED) ? fontOutput->GetColor(kColorDisabledImage) : imageColor;
    // An image view stretches its image unless the style bit is set; an image button centres it
    // unless kStyleStretchImage is set.
    const SUIRect target = (style & kStyleCentredImage) ? CentredImageRect() : rect;
    display.AddQuad(target, image, imageRect, colour, true, layer);
}

CUIWindowFrame::CUIWindowFrame(const SUIRect& rect, CUIFontOutput* fontOutput)
    : CUIWindowElement(rect, true, fontOutput)
{
}

// The border is four strips that meet along the corner diagonals. For a rectangle 0, 0, 100, 50
// and a border of 4 by 4, the top strip has the outer edge (0, 0) to (100, 0) and the inner edge
// (4, 4) to (96, 4).
void CUIWindowFrame::Draw(CUIDisplay& display)
{
    const SUIColorRecord& record = (flags & WF_DISABLED) ? fontOutput->GetColor(kColorDisabledFrame) : frameColor;
    uint32_t c[4];
    record.Corners(c);
    const uint32_t inner = UIColorLerp(c[0], c[2], 128);
    const int16_t bx = fontOutput->borderSize.x, by = fontOutput->borderSize.y;
    const int16_t l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
    const int16_t il = Add16(l, bx), it = Add16(t, by), ir = Add16(r, -bx), ib = Add16(b, -by);
    // Each strip: its outer edge, then its inner edge in the same direction.
    const SUIPoint strips[4][4] = {
        {{l, t}, {r, t}, {il, it}, {ir, it}},
        {{r, t}, {r, b}, {ir, it}, {ir, ib}},
        {{l, b}, {r, b}, {il, ib}, {ir, ib}},
        {{l, t}, {l, b}, {il, it}, {il, ib}},
    };
    const uint32_t outer[4] = {c[0], UIColorLerp(c[1], c[2], 128), c[2], UIColorLerp(c[3], c[0], 128)};
    for (int s = 0; s < 4; ++s) {
        const uint32_t colours[4] = {outer[s], outer[s], inner, inner};
        display.AddCornerQuad(strips[s], colours, layer);
    }
}

CUIWindowButtonElement::CUIWindowButtonElement(const SUIRect& rect, CUIFontOutput* fontOutput, uint32_t command)
    : CUIWindowElement(rect, false, fontOutput), command(command)
{
    for (uint32_t i = 0; i < kSoundSlots; ++i)
        sounds[i] = fontOutput->sounds[i];
}

CUIWindow::EInputPass CUIWindowButtonElement::InputPass() const
{
    return PassOf<CUIWindowButtonElement, CUIWindowTextButton, CUIWindowImageButton>(
        EInputPass::Button);
}

SUIButtonLook CUIWindowButtonElement::Look() const
{
    // Normal, pointer over, pressed, disabled: text and image colour slots
    // (0 for the element's own), background and overlay image slots.
    static constexpr int32_t kLooks[4][4] = {{0, 0, 0, 4},
                                             {kColorHoverText, kColorHoverImage, 3, 7},
                                             {kColorPressedText, kColorPressedImage, 2, 6},
                                             {kColorDisabledText, kColorDisabledImage, 1, 5}};
    // The first match wins, so a disabled button looks disabled even with WF_PRESSED set. The row
    // number is no slot number: row 2, pressed, reads text colour 4, and row 3, disabled, reads
    // text colour 3.
    const int index = (flags & WF_DISABLED) ? 3 : (flags & WF_PRESSED) ? 2 : (flags & WF_MOUSE_OVER) ? 1 : 0;
    const int32_t* row = kLooks[index];
    SUIButtonLook look;
    look.textColor = index == 0 ? textColor : fontOutput->GetColor(row[0]);
    look.imageColor = index == 0 ? imageColor : fontOutput->GetColor(row[1]);
    look.backgroundSlot = row[2];
    look.overlaySlot = row[3];
    if (index == 1) {
        look.shift = fontOutput->hoverShift;
        look.growth = fontOutput->hoverGrowth;
    } else if (index == 2) {
        look.shift = fontOutput->pressShift;
        look.growth = fontOutput->pressGrowth;
    }
    return look;
}

// Growth acts on both sides, so the size changes by twice its value: left 10 and right 50 with
// shift 1 and growth 2 become 9 and 53.
SUIRect CUIWindowButtonElement::Shifted(const SUIRect& r, SUIPoint shift, SUIPoint growth)
{
    return {Add16(r.left, shift.x - growth.x), Add16(r.top, shift.y - growth.y), Add16(r.right, shift.x + growth.x),
            Add16(r.bottom, shift.y + growth.y)};
}

// Layers fix the order: background at the element's layer, the DrawBetween image one above, the
// overlay two above, and a text button's caption three above.
void CUIWindowButtonElement::DrawImages(CUIDisplay& display, const SUIButtonLook& look)
{
    const SUIRect target = Shifted(rect, look.shift, look.growth);
    SUIRect source;
    if (CDspTexture* background = fontOutput->FindImage(look.backgroundSlot, source))
        display.AddQuad(target, background, source, look.imageColor, true, layer);
    DrawBetween(display, look);
    const bool toggle = (style & kStyleToggle) != 0;
    // On a toggle the overlay marks the selected state and kStyleNoOverlay has no effect; other
    // buttons show it unless that bit is set.
    if ((toggle && (flags & WF_SELECTED)) || (!toggle && !(style & kStyleNoOverlay))) {
        if (CDspTexture* overlay = fontOutput->FindImage(look.overlaySlot, source))
            display.AddQuad(target, overlay, source, look.imageColor, true, layer + 2);
    }
}

// A click spans several passes, carried by the flags. The pointer over the button with no trigger
// held sets WF_HOVER_ENTERED, a trigger going down then sets WF_PRESSED, and its release sets
// WF_CLICKED, which the next pass clears. So the old bits are read first and rewritten at the end.
bool CUIWindowButtonElement::Update(CUIControls& input, float dt)
{
    const bool r = CUIWindow::Update(input, dt);
    // A disabled button is hit without handling the input: it still shows
    // its tool-tip and its press sound.
    const bool hit = r || (flags & WF_MOUSE_OVER);
    flags &= ~WF_CLICKED;
    shownTime += dt;
    // Most buttons of a frame are away from the pointer: their marks are
    // cleared and nothing else happens.
    if (!hit) {
        // WF_HOVER_ENTERED is set where the enter sound plays, so a pointer that came and went
        // with a trigger held makes neither sound.
        if (flags & WF_HOVER_ENTERED)
            PlaySound(sounds[kSoundLeave]);
        flags &= ~(WF_HOVER_ENTERED | WF_MOUSE_OVER | WF_PRESSED | WF_SECONDARY_HELD | WF_SECONDARY_CLICKED);
        pressClicked = false;
        return r;
    }
    bool held = false, secondary = false, clicked = false, secondaryClicked = false;

    // A secondary click is a release: WF_SECONDARY_HELD still holds the previous pass's state,
    // while secondary, captured by reference, holds this one's.
    auto secondaryTest = [&] {
        if (!(flags & WF_DISABLED) && (flags & WF_SECONDARY_ENABLED) && (flags & WF_SECONDARY_HELD) && !secondary)
            secondaryClicked = true;
    };
    auto enterTest = [&] {
        if (!(flags & WF_HOVER_ENTERED)) {
            PlaySound(sounds[kSoundEnter]);
            flags |= WF_HOVER_ENTERED;
        }
    };

    // During a drag the button is at most a place to drop on. Held and secondary stay false, so
    // the marks of a press are cleared at the end without a click.
    if (input.dragSource != nullptr) {
        if ((flags & WF_DROP_TARGET) && dragContainer != nullptr && input.dragItem != nullptr)
            input.OfferDrop(dragContainer);
        else
            flags &= ~(WF_MOUSE_OVER | WF_HOVER_WITHIN);
    } else {
        flags |= WF_HOVER_WITHIN;
        const std::u16string& tip =
            ((style & kStyleAlternateToolTip) && !alternateToolTip.empty()) ? alternateToolTip : toolTip;
        // This is a copy because the key name is appended, and the tip itself must stay as it is
        // for the next pass. The search starts at the root, so a binding in another window of the
        // tree counts too.
        std::u16string shown = tip;
        CUIWindow* root = GetRoot();
        const uint32_t key = root->FindKeyForCommand(command);
        std::u16string keyName;
        if (key != kUIKeyNone && root->GetKeyName(key, keyName))
            shown += keyName;
        ShowToolTip(shown);
        hoverTime += dt;

        // Either entry will do; the defaults {0, 7} listen to button 0 alone, as 7 marks an unused
        // entry.
        for (uint32_t button : triggerButtons) {
            if (button != kNoTriggerButton && button < 32 && (input.buttons >> button & 1))
                held = true;
        }
        secondary = input.secondaryHeld != 0;
        if (held) {
            if (!(flags & WF_HOVER_ENTERED))
                return r;  // the press began outside
            if (flags & WF_PRESSED) {
                secondaryTest();
            } else if (flags & WF_DISABLED) {
                // WF_PRESSED is set at the end for a disabled button too, so this sound plays once
                // per press and not on each pass.
                PlaySound(sounds[kSoundDisabled]);
            } else {
                if ((flags & WF_DRAG_SOURCE) && dragContainer != nullptr) {
                    // A drag is tried when the container does not take the press as a click. A
                    // click made here flips no toggle and plays the press sound, not the click
                    // sound.
                    if (dragContainer->OnPress(input))
                        clicked = pressClicked = true;
                    else if (dragContainer->CanDrag() && input.BeginDrag(dragContainer))
                        flags |= WF_DRAG_STARTED;
                }
                PlaySound(sounds[kSoundPress]);
            }
        } else {
            if ((flags & WF_PRESSED) && (flags & WF_HOVER_ENTERED)) {
                if (!(flags & WF_DISABLED) && !pressClicked) {
                    clicked = true;
                    if (style & kStyleToggle)
                        SetHighlightFlag(!(flags & WF_SELECTED));
                    PlaySound(sounds[kSoundClick]);
                }
            } else {
                secondaryTest();
            }
            // The enter mark is given with no trigger held, so a press carried in from outside
            // cannot become a click.
            enterTest();
        }
    }

    auto set = [this](uint32_t bit, bool on) {
        if (on)
            flags |= bit;
        else
            flags &= ~bit;
    };
    set(WF_PRESSED, (flags & WF_HOVER_ENTERED) && held);
    pressClicked = pressClicked && held;
    set(WF_SECONDARY_HELD, secondary);
    set(WF_CLICKED, clicked);
    set(WF_SECONDARY_CLICKED, secondaryClicked);
    return r;
}

// Hiding drops the pointer marks without a leave sound, so a button shown again does not complete
// a press begun before it was hidden.
void CUIWindowButtonElement::OnVisibilityChanged(bool shown)
{
    if (shown)
        shownTime = 0.0f;
    else
        flags &= ~(WF_MOUSE_OVER | WF_PRESSED | WF_CLICKED | WF_HOVER_ENTERED | WF_HOVER_WITHIN);
}

void CUIWindowButtonElement::Trigger(uint32_t secondary)
{
    HandleCommand(secondary, command, parameter);
}

CUIWindowTextButton::CUIWindowTextButton(const SUIRect& rect, CUIFontOutput* fontOutput, uint32_t command,
                                         const std::u16string& caption)
    : CUIWindowButtonElement(rect, fontOutput, command)
{
    text = caption;
}

void CUIWindowTextButton::Draw(CUIDisplay& display)
{
    const SUIButtonLook look = Look();
    DrawImages(display, look);
    // PrepareText writes its own choice into colour 0, so the look's colour has to follow it. It
    // also sets the size that GetFace is read for below.
    PrepareText(3);
    fontOutput->colors[0] = look.textColor;
    SUIRect target = Shifted(rect, look.shift, look.growth);
    if (style & kStyleWrap) {
        // A wrapped caption keeps one font size free on each side: a target 100 wide at size 12
        // wraps at 76. The lower bound of 0 matters because a negative width cast to 16 bits would
        // become a very large one.
        const int16_t size = fontOutput->GetFace() != nullptr ? fontOutput->GetFace()->size : 0;
        target.left = Add16(target.left, size);
        target.right = Add16(target.right, -size);
        std::u16string wrapped;
        fontOutput->WrapText(uint16_t(std::max(0, target.right - target.left)), text, wrapped);
        fontOutput->OutputTextInRect(verticalAlignment, wrapped, target, horizontalAlignment);
    } else {
        fontOutput->OutputTextInRect(verticalAlignment, text, target, horizontalAlignment);
    }
}

void CUIWindowImageButton::Draw(CUIDisplay& display)
{
    DrawImages(display, Look());
}

void CUIWindowImageButton::DrawBetween(CUIDisplay& display, const SUIButtonLook& look)
{
    DrawImage(display, look.imageColor, look.growth, look.shift);
}

void CUIWindowImageButton::DrawImage(CUIDisplay& display, const SUIColorRecord& colour, SUIPoint growth,
                                     SUIPoint shift)
{
    if (image == nullptr)
        return;
    const SUIRect target = (style & kStyleStretchImage) ? rect : CentredImageRect();
    display.AddQuad(Shifted(target, shift, growth), image, imageRect, colour, true, layer + 1);
}

void CUIFader::StartFadeIn(float parameter, float fadeDuration)
{
    curveKind = 1;
    curveParameter = parameter;
    elapsed = 0.0f;
    duration = fadeDuration;
    state = kFadingIn;
}

void CUIFader::StartFadeOut(float parameter, float fadeDuration)
{
    StartFadeIn(parameter, fadeDuration);
    state = kFadingOut;
}

// With a duration of 0.5 and steps of 0.2, the curve is read at 0.4 and 0.8 and the third step
// ends the fade. In the shown and hidden states alpha is left alone.
bool CUIFader::Update(CUIWindow* window, float dt)
{
    elapsed += dt;
    // A fade without duration ends at once rather than dividing by zero.
    const bool over = elapsed > duration || !(duration > 0.0f);
    const SMatEaseCurve curve{int32_t(curveKind), curveParameter};
    float value;
    if (state == kFadingIn) {
        if (over) {
            elapsed = 0.0f;
            state = kShown;
            value = 1.0f;
        } else {
            value = MatEvaluateEaseCurve(curve, elapsed / duration);
        }
    } else if (state == kFadingOut) {
        if (over) {
            // Alpha keeps its last faded value here; the false result tells the caller to hide the
            // window.
            state = kHidden;
            elapsed = 0.0f;
            return false;
        }
        value = 1.0f - MatEvaluateEaseCurve(curve, elapsed / duration);
    } else {
        return state != kHidden;
    }
    window->SetAlpha(value, true);
    return state != kHidden;
}
