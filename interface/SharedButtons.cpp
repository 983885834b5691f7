/*
 * Implements four elements that keep a little state between frames and draw it as quads. Owners
 * push values in through setters or public fields, Update or Fade moves the state on, and Draw
 * turns it into geometry. The gauge rewrites its own tool-tip from its values, and the strip's
 * Trigger relies on the segment its last Update found. The tool-tip view needs SetText before Fade
 * within a frame, since Fade reads the request flag that SetText sets.
 */
#include "interface/SharedButtons.h"

#include "base/BaseFormat.h"
#include "base/BaseString.h"
#include "interface/Desktop.h"
#include "ui/UIDesktop.h"
#include "ui/UIFontOutput.h"
#include "ui/UITemplates.h"

#include <algorithm>

namespace Client::Interface {

namespace {

// Screen coordinates wrap in signed 16 bits, as everywhere in the interface.
int16_t S16(int64_t v)
{
    // Going through unsigned types keeps the low 16 bits, so 40000 becomes -25536 instead of being
    // clamped.
    return int16_t(uint16_t(uint64_t(v)));
}

constexpr SUIRect kWholeTexture{0, 0, 1, 1};
constexpr uint32_t kMarkerColour = 0xFF000000u;
constexpr uint32_t kOverlayGrey = 0x00808080u;

}  // namespace

// --- bar ---------------------------------------------------------------------------

CBarButton::CBarButton(CUIFontOutput* fontOutput, CDesktop* desktop, const SUIRect& rect, uint32_t command)
    : CUIWindowImageButton(rect, fontOutput, command), desktop(desktop)
{
    // The image and its rectangle change only together, when the slot has a texture; DrawImage
    // skips a null image.
    SUIRect found;
    if (CDspTexture* texture = fontOutput->FindImage(4, found)) {
        image = texture;
        imageRect = found;
    }
}

CUIWindow::EInputPass CBarButton::InputPass() const
{
    return PassOf<CBarButton>(EInputPass::Button);
}

void CBarButton::SetValues(int32_t newValue, int32_t newMaximum, int32_t newSecondary)
{
    // The plain tool-tip becomes the label before the formatted text overwrites it; otherwise
    // later calls would format already formatted text.
    if (label.empty())
        label = toolTip;
    // A negative limit counts as 0, because std::clamp needs an upper bound no lower than the
    // lower one.
    const int32_t top = std::max(limit, 0);
    value = std::clamp(newValue, 0, top);
    maximum = std::clamp(newMaximum, 0, top);
    secondary = std::clamp(newSecondary, 0, top);
    // Guards the division below; the tool-tip keeps its previous text.
    if (maximum <= 0)
        return;
    // Bars are set every frame; the text is written again only when what it
    // states changed, or someone else wrote over it.
    if (formattedValue == value && formattedMaximum == maximum && BaseSameText(formattedLabel, label) &&
        BaseSameText(formattedText, toolTip))
        return;
    // Value and maximum are clamped to the limit but not to each other. Value 50 and maximum 80
    // under a limit of 200 read "62% (50/80)", the fraction being cut; the product is taken in 64
    // bits so that it cannot overflow.
    std::u16string formatted =
        BaseFormat(u"%ls %d%% (%d/%d)", label, int32_t(int64_t(value) * 100 / maximum), value, maximum);
    if (formatted.size() > kToolTipUnits - 1)
        formatted.resize(kToolTipUnits - 1);
    toolTip = std::move(formatted);
    formattedValue = value;
    formattedMaximum = maximum;
    formattedLabel = label;
    formattedText = toolTip;
}

void CBarButton::DrawImage(CUIDisplay& display, const SUIColorRecord& colour, SUIPoint /*growth*/, SUIPoint shift)
{
    // The heights below divide by the limit.
    if (image == nullptr || limit <= 0)
        return;
    const int64_t imageWidth = imageRect.right - imageRect.left;
    const int64_t imageHeight = imageRect.bottom - imageRect.top;
    const int64_t left = int64_t(rect.left) + (Width() - imageWidth) / 2 + shift.x;
    const int64_t bottom = int64_t(rect.bottom) + shift.y;
    SUIColorRecord dim = colour;
    dim.ScaleBrightness(0.5f);
    const struct {
        int32_t level;
        const SUIColorRecord& colour;
    } passes[] = {{maximum, dim}, {value, colour}};
    for (const auto& pass : passes) {
        // The height is the level's share of the limit, not of the maximum, and the whole image is
        // squeezed into it rather than cropped: 64 high at level 50 of 200 gives 16.
        const int64_t h = imageHeight * pass.level / limit;
        display.AddQuad({S16(left), S16(bottom - h), S16(left + imageWidth), S16(bottom)}, image, imageRect,
                        pass.colour, true, layer + 1);
    }
    if (secondary != maximum) {
        const int64_t top = int64_t(rect.bottom) - imageHeight * secondary / limit;
        display.AddUniformQuad({S16(left - 1), S16(top), S16(left + imageWidth + 1), S16(top + 2)}, nullptr,
                               kWholeTexture, kMarkerColour, true, layer + 2);
    }
}

// --- portrait ----------------------------------------------------------------------

CPortraitImageButton::CPortraitImageButton(CUIFontOutput* fontOutput, CDesktop* desktop, const SUIRect& rect,
                                           uint32_t command)
    : CUIWindowImageButton(rect, fontOutput, command), desktop(desktop)
{
    flags |= WF_SECONDARY_ENABLED;
}

bool CPortraitImageButton::Update(CUIControls& input, float dt)
{
    const bool r = CUIWindowImageButton::Update(input, dt);
    // There is no floor: a flash of 1 is over after half a second, and Draw treats zero and below
    // alike.
    flash -= kFlashFall * dt;
    return r;
}

void CPortraitImageButton::Draw(CUIDisplay& display)
{
    // The button's looks: frame image and colour by state, with the
    // state's offset and margin.
    const SUIButtonLook look = Look();
    const SUIRect frame = Shifted(rect, look.shift, look.growth);
    SUIRect source;
    if (CDspTexture* texture = fontOutput->FindImage(look.backgroundSlot, source))
        display.AddQuad(frame, texture, source, look.imageColor, true, layer);

    const SUIColorRecord& portraitColour = (flags & WF_DISABLED) ? fontOutput->GetColor(kColorDisabled) : imageColor;
    const SUIPoint margin{S16(look.growth.x - 2), S16(look.growth.y - 2)};
    DrawImage(display, portraitColour, margin, look.shift);

    const CUITemplates* templates = desktop != nullptr ? desktop->GetTemplates() : nullptr;
    const SUITemplateImage* overlay = nullptr;
    uint32_t alpha = 0;
    int32_t above = 0;
    // A mark wins over a flash and is fully opaque, one layer below the flash's.
    if (marked > 0.0f) {
        overlay = templates != nullptr ? templates->FindImage(kMarkedImage) : nullptr;
        alpha = 255;
        above = 1;
    } else if (flash > 0.0f) {
        overlay = templates != nullptr ? templates->FindImage(kFlashImage) : nullptr;
        // The clamp keeps alpha within a byte if flash is set above 1; 0.5 gives 127, which is
        // later shifted into the top eight bits.
        alpha = uint32_t(255.0f * std::clamp(flash, 0.0f, 1.0f));
        above = 2;
    }
    if (overlay != nullptr && overlay->texture != nullptr)
        display.AddUniformQuad(frame, overlay->texture, overlay->rect, kOverlayGrey | alpha << 24, true,
                               layer + above);
}

// --- division strip ----------------------------------------------------------------

CDynamicDivisionButton::CDynamicDivisionButton(CUIFontOutput* fontOutput, const SUIRect& rect, uint32_t command,
                                               bool vertical)
    : CUIWindowImageButton(rect, fontOutput, command), vertical(vertical)
{
}

void CDynamicDivisionButton::SetDivisionCount(int32_t count)
{
    divisions = count;
    if (selected > count - 1)
        selected = 0;
    if (hovered > count - 1)
        hovered = -1;
}

bool CDynamicDivisionButton::Update(CUIControls& input, float dt)
{
    const bool r = CUIWindowImageButton::Update(input, dt);
    // Cleared on each update, so that Trigger does nothing once the cursor has left the button.
    hovered = -1;
    if (flags & WF_HOVER_WITHIN) {
        // In gamepad mode a button is hit by its cell, whatever its size:
        // a button without extent has no segment to hover.
        const int32_t extent = vertical ? Height() : Width();
        if (extent > 0) {
            const int32_t along = vertical ? int16_t(input.cursorY - input.originY) - rect.top
                                           : int16_t(input.cursorX - input.originX) - rect.left;
            // Scales the distance along the strip to a segment index: 130 on a 200-unit strip of 4
            // gives 520 / 200 = 2.
            hovered = int32_t(int64_t(along) * divisions / extent);
        }
    }
    return r;
}

void CDynamicDivisionButton::Trigger(uint32_t secondary)
{
    if (hovered == -1)
        return;
    // Written before the command goes out, so that its handler can read the new choice here; the
    // parameter sent does not carry the segment index.
    selected = hovered;
    HandleCommand(secondary, command, parameter);
}

void CDynamicDivisionButton::Draw(CUIDisplay& display)
{
    if (divisions < 2)
        return;
    const int32_t extent = vertical ? Height() : Width();
    // Starts are cut from a running float sum, so rounding does not pile up. An extent of 100 in 3
    // divisions gives starts 0, 33 and 66 with length 32, which leaves a gap between segments.
    const float step = float(extent) / float(divisions);
    const int32_t length = int32_t(step - 1.0f);
    const bool disabled = (flags & WF_DISABLED) != 0;
    const SUIColorRecord& off = fontOutput->GetColor(disabled ? kColorDisabled : kColorToolTipBackground);
    const SUIColorRecord& over = fontOutput->GetColor(disabled ? kColorDisabled : kColorHovered);
    const SUIColorRecord& chosen = disabled ? fontOutput->GetColor(kColorDisabled) : imageColor;
    float position = 0.0f;
    for (int32_t i = 0; i < divisions; ++i) {
        const int32_t start = (vertical ? rect.top : rect.left) + int32_t(position);
        position += step;
        const SUIRect segment = vertical ? SUIRect{rect.left, S16(start), rect.right, S16(start + length)}
                                         : SUIRect{S16(start), rect.top, S16(start + length), rect.bottom};
        // Hovering wins over selection, so the chosen segment changes colour under the cursor.
        const SUIColorRecord& colour = i == hovered ? over : i == selected ? chosen : off;
        display.AddQuad(segment, nullptr, kWholeTexture, colour, true, layer);
    }
}

// --- tool-tip ----------------------------------------------------------------------

CToolTipView::CToolTipView(CUIFontOutput* fontOutput, const SUIRect& rect)
    : CUIWindowTextView(rect, fontOutput, u""), maxWidth(rect.right - rect.left)
{
}

void CToolTipView::SetText(const std::u16string& newText)
{
    if (newText.empty())
        return;
    flags |= WF_SELECTED;
    SetVisible(this, true);
    if (newText == currentText)
        return;
    // The comparison needs the unwrapped text; the wrapped lines go into text.
    currentText = newText;
    PrepareLayout();
    // Wraps at the constructor's width, because rect shrinks to fit the text below and would
    // narrow the next one.
    const uint16_t widest = fontOutput->WrapText(uint16_t(std::max(maxWidth, 0)), newText, text);
    const int32_t lines = 1 + int32_t(std::count(text.begin(), text.end(), u'\n'));
    rect.right = S16(int32_t(rect.left) + widest + 2);
    // Line height counts only between lines: three lines of 14 give 2 * 14 + 10 = 38.
    rect.bottom = S16(int32_t(rect.top) + (lines - 1) * fontOutput->lineHeight + 10);
}

void CToolTipView::Fade(float dt)
{
    const bool requested = IsRequested();
    float target;
    if (delay > 0.0f) {
        delay -= dt;
        target = 0.0f;
    } else {
        target = requested ? 1.0f : 0.0f;
    }
    // Alpha closes this share of the remaining gap per frame. At a dt of 0.016 a requested tip
    // closes 0.192 of it, while a released one reaches the clamp of 1 and drops at once.
    const float rate = std::clamp(dt * (requested ? kRateRequested : kRateReleased), 0.0f, 1.0f);
    SetAlpha(alpha + (target - alpha) * rate, true);
    // The delay is rearmed only after the tip has faded out, so a tip requested again before that
    // needs no new wait.
    if (!requested && alpha <= 0.001f) {
        SetVisible(this, false);
        delay = kDelay;
    }
}

void CToolTipView::Draw(CUIDisplay& display)
{
    PrepareText(0);
    // The rectangle covers the text alone; the frame reaches past it on all four sides.
    const int16_t l = S16(rect.left - 6), t = S16(rect.top - 1), r = S16(rect.right + 12), b = S16(rect.bottom + 7);
    display.AddQuad({l, t, r, b}, nullptr, kWholeTexture, fontOutput->GetColor(kColorToolTipBackground), true, layer);
    const SUIColorRecord& border = fontOutput->GetColor(kColorToolTipBorder);
    const SUIRect edges[4] = {{l, t, r, S16(t + 1)}, {l, S16(b - 1), r, b}, {l, t, S16(l + 1), b}, {S16(r - 1), t, r, b}};
    for (const SUIRect& edge : edges)
        display.AddQuad(edge, nullptr, kWholeTexture, border, true, layer + 1);
    fontOutput->OutputText({rect.left, S16(rect.top + 10)}, text);
}

}  // namespace Client::Interface
