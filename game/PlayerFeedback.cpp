/*
 * Keeps and draws the feedback shown over one character: a marker or squad number, rising values,
 * a health bar, progress marks, a flash and a floating text. Callers only set state; Update moves
 * it on in time, and Render projects the anchor to the screen and draws what the state says.
 * Rising values wait their turn by serial number, and progress marks form a queue of which only
 * the front one runs. Marks and flashes are accepted only for the own-side kind.
 */
#include "game/PlayerFeedback.h"

#include "base/BaseString.h"
#include "display/DspViewCamera.h"
#include "game/WorldMapIcons.h"
#include "logic/System.h"
#include "logic/tactical/Player.h"
#include "logic/world/CharacterDatabase.h"
#include "logic/world/World.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldQuestManager.h"
#include "ui/UIDesktop.h"
#include "ui/UIFontOutput.h"
#include "ui/UITemplates.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace Game::Kv {

namespace {

// Layers of the parts, over the display's current one.
constexpr int32_t kLayerFront = 0, kLayerBarBack = 1, kLayerBarFill = 2, kLayerProgress = 3;
constexpr int32_t kTextLayer = 5;
// The anchor stands this far above the character; nearer the top than
// kTopMargin it is not drawn.
constexpr float kAnchorLift = 18.0f;
constexpr float kTopMargin = 10.0f;

// Modifier flags and their icons, in drawing order; healing lays its mark
// over each.
constexpr struct {
    // Each flag is a single bit and is tested by itself: a value with flags 0x9 shows images 82
    // and 83, kIconStep pixels apart.
    int32_t flag;
    uint32_t image;
} kModifierIcons[] = {{0x1, 82}, {0x2, 84}, {0x8, 83}, {0x20, 85}, {0x40, 161}};
constexpr uint32_t kHealingOverlayImage = 118;
constexpr int32_t kIconStep = 13;

// Indexed by the marker state, so the order has to follow the marker constants. Render draws
// neither a marker nor a squad number for a state past the end of the table.
constexpr uint32_t kMarkerImages[] = {0, 381, 382, 430, 431, 429};
constexpr uint32_t kSquadImage = 434;
// The row of the world-map icons the squad numbers stand in.
constexpr int16_t kSquadRowTop = 212;

constexpr uint32_t kBarBackImage = 116, kBarFillImage = 117;
constexpr uint32_t kProgressFramesImage = 119, kProgressBackImage = 120;
constexpr int32_t kProgressColumns = 8, kProgressRows = 4;
// Indexed by the kind of a progress mark, 0 to 7.
constexpr uint32_t kProgressImages[] = {123, 433, 124, 125, 126, 177, 178, 179};
constexpr uint32_t kSuccessImage = 121, kFailureImage = 122;

constexpr uint32_t kGrey = 0x808080u;
constexpr uint32_t kWhite = 0xFFFFFFu;
constexpr int32_t kTextWrapWidth = 200;

// Alpha is clamped because the shift would drop its upper bits: 300 would come out as 44 instead
// of 255.
uint32_t Argb(int32_t alpha, uint32_t rgb)
{
    return uint32_t(std::clamp(alpha, 0, 255)) << 24 | (rgb & 0xFFFFFFu);
}

// The channels are not clamped, and one above 255 would spill into its neighbour. Callers must
// keep each within 0 to 255.
uint32_t Rgb(int32_t r, int32_t g, int32_t b)
{
    return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

// The font output's colour record of a value kind.
int32_t ValueColourSlot(int32_t valueKind, int32_t feedbackKind)
{
    switch (valueKind) {
    case 0: return 1;
    case 1:
    case 2: return 2;
    case 3: return 4;
    case 4: return feedbackKind == CPlayerFeedbackDisplay::kKindOther ? 4 : 2;
    default: return 0;
    }
}

// Alpha of a rising value by its age: in over 0.5 s, out over the last 0.5 s.
float ValueFade(float age)
{
    if (age < 0.5f)
        return 2.0f * age;
    if (age > 3.0f)
        return 2.0f * (CPlayerFeedbackDisplay::kValueLifetime - age);
    return 1.0f;
}

// Drawing helpers made anew for each Render call; they only refer to the display and the
// templates. DrawCentred and DrawAbove skip an image the set does not hold.
struct SPainter {
    CUIDisplay& display;
    const CUITemplates& templates;

    // Null for an image the set does not hold.
    const SUITemplateImage* Image(uint32_t id) const { return templates.FindImage(id); }

    void Draw(const SUITemplateImage& image, int16_t left, int16_t top, uint32_t colour, int32_t layer) const
    {
        // The quad takes its size from the source rectangle, so images are drawn unscaled, and a
        // caller can show part of one by passing a copy with a narrower rectangle.
        const int16_t w = int16_t(image.rect.right - image.rect.left);
        const int16_t h = int16_t(image.rect.bottom - image.rect.top);
        display.AddUniformQuad({left, top, int16_t(left + w), int16_t(top + h)}, image.texture, image.rect, colour,
                               true, layer);
    }
    // Centred on x with its top at top.
    void DrawCentred(uint32_t id, int32_t x, int32_t top, uint32_t colour, int32_t layer) const
    {
        if (const SUITemplateImage* image = Image(id))
            Draw(*image, int16_t(x - (image->rect.right - image->rect.left) / 2), int16_t(top), colour, layer);
    }
    // Centred on x with its bottom at bottom; the top it was drawn at.
    int32_t DrawAbove(uint32_t id, int32_t x, int32_t bottom, uint32_t colour, int32_t layer) const
    {
        const SUITemplateImage* image = Image(id);
        // Returning bottom lets the caller go on placing things below the result as if the image
        // had no height.
        if (image == nullptr)
            return bottom;
        const int32_t top = bottom - (image->rect.bottom - image->rect.top);
        Draw(*image, int16_t(x - (image->rect.right - image->rect.left) / 2), int16_t(top), colour, layer);
        return top;
    }
};

// The records are taken by value, so the fade changes copies and not the caller's colours.
void SetTextColours(CUIFontOutput& output, SUIColorRecord text, SUIColorRecord effect, float alpha)
{
    text.ScaleAlpha(alpha);
    effect.ScaleAlpha(alpha);
    output.colors[0] = text;
    output.effectColor = effect;
}

}  // namespace

CPlayerFeedbackDisplay::CPlayerFeedbackDisplay(bool mercenary, int32_t feedbackKind)
    : mercenary_(mercenary), kind_(feedbackKind), values_(size_t(kInitialValueSlots))
{
}

// The result also decides what the display accepts: factions 0 and 1 get progress marks and
// flashes, all others have those calls ignored.
int32_t CPlayerFeedbackDisplay::KindOfFaction(int32_t faction)
{
    if (faction == 0 || faction == 1)
        return kKindOwnSide;
    return faction == 5 ? kKindCivilian : kKindOther;
}

// Queues a value instead of showing it at once: its serial fixes its turn, and it starts to age
// only after Update has moved currentSerial_ past it. The very first value becomes the current one
// with a negative hold time, so the next Update releases it without a wait.
void CPlayerFeedbackDisplay::PushFloatingValue(int32_t kind, int32_t value, int32_t flags)
{
    auto slot = std::find_if(values_.begin(), values_.end(),
                             [](const SValueSlot& s) { return s.kind == kValueFree; });
    if (slot == values_.end()) {
        values_.emplace_back();
        // Growing the vector may move its storage, so the iterator has to be taken again.
        slot = values_.end() - 1;
    }
    slot->kind = kind;
    slot->value = value;
    slot->flags = flags;
    slot->age = 0.0f;
    slot->serial = nextSerial_++;
    if (currentSerial_ == -1) {
        currentSerial_ = slot->serial;
        holdTime_ = -1.0f;
    }
}

// A mark added while another runs waits behind it with its elapsed time at 0.
void CPlayerFeedbackDisplay::StartProgressMark(int32_t kind, float duration)
{
    if (kind_ == kKindOwnSide)
        marks_.push_back({kind, 0.0f, duration});
}

void CPlayerFeedbackDisplay::EndProgressMark(int32_t kind)
{
    // Only the running mark can be ended. A mark of the same kind further back in the queue stays,
    // and then no flash is shown either.
    if (kind_ != kKindOwnSide || marks_.empty() || marks_.front().kind != kind)
        return;
    // The mark is not removed here: with its time used up, the next Update with a positive game
    // step pops it, and a Render before that draws its last frame.
    marks_.front().elapsed = marks_.front().duration;
    ShowFailureFlash();
}

// There is one flash at a time, so a new one replaces the other kind and starts the time again.
void CPlayerFeedbackDisplay::ShowSuccessFlash()
{
    if (kind_ == kKindOwnSide) {
        flash_ = kFlashSuccess;
        flashTime_ = kFlashTime;
    }
}

void CPlayerFeedbackDisplay::ShowFailureFlash()
{
    if (kind_ == kKindOwnSide) {
        flash_ = kFlashFailure;
        flashTime_ = kFlashTime;
    }
}

// The alpha is left as it is, so a text that replaces a visible one does not fade in again from
// zero. Wrapping waits for Render, which has the font output it needs.
void CPlayerFeedbackDisplay::SetText(const std::u16string& text, float seconds)
{
    text_ = text;
    textTimeLeft_ = seconds;
    textChanged_ = true;
}

void CPlayerFeedbackDisplay::SetHealthRatio(float ratio)
{
    // A bar's fill is cut to ratio x width: never from a NaN, never past it.
    healthRatio_ = std::isnan(ratio) ? 0.0f : std::clamp(ratio, 0.0f, 1.0f);
}

// The first match wins. A quest found under the character's name comes first, if it is active and
// fulfilled or still available; an active quest not yet fulfilled falls through. The remaining
// states apply to faction 5 alone, tested in the order not hired, generated, trader.
int32_t CPlayerFeedbackDisplay::GetMarkerState(Logic::Kv::CSystem& rules, const Logic::Kv::CWorldCharacter& character)
{
    Logic::Kv::CWorld* world = rules.GetWorld();
    if (world == nullptr)
        return kMarkerNone;
    int32_t state = kMarkerNone;
    if (const Logic::Kv::CQuestState* quest = world->GetQuestManager().FindQuestByName(character.GetName())) {
        if (quest->GetState() == Logic::Kv::CQuestState::STATE_ACTIVE && quest->IsFulfilled())
            state = kMarkerQuestReady;
        else if (quest->GetState() == Logic::Kv::CQuestState::STATE_AVAILABLE)
            state = kMarkerQuestAvailable;
    }
    if (state != kMarkerNone || character.GetFaction() != 5)
        return state;
    if (character.HasFlag(Logic::Kv::CWorld::FLAG_NOT_HIRED))
        return kMarkerHireable;
    if (character.HasFlag(Logic::Kv::CWorld::FLAG_GENERATED))
        return kMarkerGenerated;
    return character.GetTemplate().tradeItems.empty() ? kMarkerNone : kMarkerTrader;
}

int32_t CPlayerFeedbackDisplay::GetMarkerState(Logic::Kv::CSystem& rules, Logic::Kv::CPlayer& character)
{
    return GetMarkerState(rules, static_cast<const Logic::Kv::CWorldCharacter&>(character.GetCharacter()));
}

bool CPlayerFeedbackDisplay::Render(const SFeedbackDrawing& drawing, const CDspViewCamera& camera,
                                    bool alwaysShowBar)
{
    CUIDesktop& desktop = drawing.desktop;
    float screen[2];
    desktop.WorldToScreen(camera, CMatVector3(anchor_.x, anchor_.y + kAnchorLift, anchor_.z), screen);
    // Returns before anything is drawn or the font output is touched when the anchor is off the
    // screen or too near its top.
    if (screen[1] < kTopMargin || screen[0] < 0.0f || screen[0] > float(desktop.Width()) ||
        screen[1] > float(desktop.Height()))
        return false;
    const int32_t x = int32_t(screen[0]), y = int32_t(screen[1]);
    const SPainter painter{desktop.Display(), drawing.templates};

    CUIFontOutput* output = drawing.output;
    // These settings stay on the caller's output after Render returns. Without an output the texts
    // are left out, but the images are still drawn.
    if (output != nullptr) {
        output->layerOffset = uint8_t(kTextLayer);
        output->effect = CUIFontOutputBase::kEffectOutline;
        output->SetSize(output->styleSize);
        output->SetLineHeight(output->lineSpacing);
    }

    // The marker pulses; a mercenary of another squad shows its number.
    if (markerState_ > kMarkerNone && markerState_ < int32_t(std::size(kMarkerImages))) {
        // Swings between 0 and 80 about every 1.6 seconds of running time, so the channels below
        // reach at most 220 for the yellowish colour and 206 for the blue one.
        const int32_t d = int32_t((std::sin(runningTime_ * 4.0f) + 1.0f) * 0.5f * 80.0f);
        const int32_t e = d / 3;
        const uint32_t colour = kind_ == kKindCivilian ? Argb(220, Rgb(e + 50, e + 50, e + 180))
                                                       : Argb(220, Rgb(d + 140, d + 140, d / 2 + 50));
        painter.DrawAbove(kMarkerImages[markerState_], x, y - 4, colour, kLayerFront);
    } else if (markerState_ == kMarkerNone && squadNumber_ != -1) {
        // The number is placed relative to the returned top, 12 pixels below it, so it stays
        // inside the icon whatever the icon's height.
        const int32_t top = painter.DrawAbove(kSquadImage, x, y - 4, Argb(200, kGrey), kLayerFront);
        // A number outside the rules' range still picks a cell of the row.
        const int32_t column = (squadNumber_ % kWorldMapIconColumns + kWorldMapIconColumns) % kWorldMapIconColumns;
        const SUIRect cell = WorldMapIconCell(column, kSquadRowTop);
        const int16_t cellLeft = int16_t(x - kWorldMapIconSize / 2), cellTop = int16_t(top + 12);
        painter.display.AddUniformQuad(
            {cellLeft, cellTop, int16_t(cellLeft + kWorldMapIconSize), int16_t(cellTop + kWorldMapIconSize)},
            desktop.FindTexture(kWorldMapIcons), cell, Argb(255, kGrey), true, kLayerFront);
    }

    // Rising values, each with its modifier icons to the right.
    for (const SValueSlot& slot : values_) {
        if (!IsValueShown(slot))
            continue;
        const float fade = ValueFade(slot.age);
        // Values climb 25 pixels a second from 10 above the anchor: at an age of 2 seconds the top
        // is at y - 60.
        const int32_t top = y - int32_t(25.0f * slot.age) - 10;
        if (output != nullptr) {
            SetTextColours(*output, output->GetColor(ValueColourSlot(slot.kind, kind_)), output->GetColor(5), fade);
            const SUIRect box{int16_t(x - 40), int16_t(top), int16_t(x + 10), int16_t(top + 20)};
            if (slot.kind == 4) {
                // Kind 4 shows the word supplied by the caller and ignores the slot's number.
                output->OutputTextInRect(1, drawing.word, box, 2);
            } else {
                // Kinds 0 and 1 are losses: a value of 12 reads "- 12". The others get a plus, and
                // kind 5 a suffix as well, as in "+ 30 XP".
                const char sign = slot.kind <= 1 ? '-' : '+';
                std::string text = std::string(1, sign) + " " + std::to_string(slot.value);
                if (slot.kind == 5)
                    text += " XP";
                output->OutputTextInRect(1, BaseStringToWString(text), box, 1);
            }
        }
        const uint32_t iconColour = UIColorScaleAlpha(Argb(255, kWhite), fade);
        // The icons begin where the text box ends, at x + 10, and fade together with the text.
        int32_t left = x + 10;
        for (const auto& modifier : kModifierIcons) {
            if ((slot.flags & modifier.flag) == 0)
                continue;
            if (const SUITemplateImage* icon = painter.Image(modifier.image))
                painter.Draw(*icon, int16_t(left), int16_t(top + 2), iconColour, kLayerFront);
            if (slot.kind == 2 || slot.kind == 3)
                if (const SUITemplateImage* mark = painter.Image(kHealingOverlayImage))
                    painter.Draw(*mark, int16_t(left), int16_t(top + 2), iconColour, kLayerBarFill);
            // Advances even when the image is missing, which leaves a gap and keeps the later
            // icons in place.
            left += kIconStep;
        }
    }

    // The health bar: green, orange below a half, red below a quarter.
    if (barVisibility_ > 0.0f || alwaysShowBar) {
        // Visibility can be well above 1, since Update makes it follow a time in seconds; the
        // clamp keeps the bar fully opaque until the last second.
        const int32_t alpha = alwaysShowBar ? 255 : int32_t(std::clamp(barVisibility_, 0.0f, 1.0f) * 255.0f);
        const SUITemplateImage* fill = painter.Image(kBarFillImage);
        const SUITemplateImage* back = painter.Image(kBarBackImage);
        const int32_t fillWidth = fill != nullptr ? fill->rect.right - fill->rect.left : 0;
        // The background uses the fill's left edge too, so the two line up; without a fill image
        // it starts at x.
        const int16_t left = int16_t(x - fillWidth / 2);
        if (back != nullptr)
            painter.Draw(*back, left, int16_t(y), Argb(alpha, kGrey), kLayerBarBack);
        if (fill != nullptr) {
            const uint32_t rgb = healthRatio_ < 0.25f  ? Rgb(128, 40, 40)
                                 : healthRatio_ < 0.5f ? Rgb(128, 90, 40)
                                                       : Rgb(40, 128, 40);
            // With a fill 40 pixels wide, a ratio of 0.3 leaves 12 pixels, drawn in orange. The
            // cut is made on a copy, so the template keeps its full rectangle.
            const int16_t cut = int16_t(float(fillWidth) * healthRatio_);
            SUITemplateImage part = *fill;
            part.rect.right = int16_t(part.rect.left + cut);
            painter.Draw(part, left, int16_t(y), Argb(alpha, rgb), kLayerBarFill);
        }
    }

    // The running progress mark over its background, the frame by progress.
    if (!marks_.empty()) {
        const SProgressMark& mark = marks_.front();
        // A mark ended this frame (or one of no duration) shows its last frame.
        const float progress = mark.duration > 0.0f ? std::clamp(mark.elapsed / mark.duration, 0.0f, 1.0f) : 1.0f;
        // Fades in over the first half second. The pulse below then varies between 70 and 100
        // percent of this alpha, while the background stays steady.
        const float a = mark.elapsed < 0.5f ? 2.0f * mark.elapsed : 1.0f;
        const int32_t pulse =
            int32_t(((std::sin(2.0f * mark.elapsed) + 1.0f) * 0.5f * 0.3f + 0.7f) * a * 255.0f);
        painter.DrawCentred(kProgressBackImage, x, y, Argb(int32_t(a * 255.0f), kGrey), kLayerProgress);
        if (const SUITemplateImage* frames = painter.Image(kProgressFramesImage)) {
            const int32_t frameCount = kProgressColumns * kProgressRows;
            // Progress 0.5 gives frame 16, the first column of the third row. Progress 1 would
            // give 32, one past the last frame, and is held at 31.
            const int32_t f = std::min(int32_t(std::floor(float(frameCount) * progress)), frameCount - 1);
            const int16_t w = int16_t((frames->rect.right - frames->rect.left) / kProgressColumns);
            const int16_t h = int16_t((frames->rect.bottom - frames->rect.top) / kProgressRows);
            SUITemplateImage frame = *frames;
            frame.rect.left = int16_t(frames->rect.left + (f % kProgressColumns) * w);
            frame.rect.top = int16_t(frames->rect.top + (f / kProgressColumns) * h);
            frame.rect.right = int16_t(frame.rect.left + w);
            frame.rect.bottom = int16_t(frame.rect.top + h);
            painter.Draw(frame, int16_t(x - w / 2), int16_t(y), Argb(pulse, Rgb(50, 128, 50)), kLayerProgress);
        }
        // A kind outside the table still shows the progress frames, only without its picture.
        if (mark.kind >= 0 && mark.kind < int32_t(std::size(kProgressImages)))
            painter.DrawCentred(kProgressImages[mark.kind], x, y, Argb(pulse, kGrey), kLayerProgress);
    }

    // The flash, fading over its last half second.
    if (flash_ == kFlashSuccess || flash_ == kFlashFailure) {
        const int32_t alpha = flashTime_ < 0.5f ? int32_t(2.0f * flashTime_ * 255.0f) : 255;
        // A running mark has already drawn this background, and a second one would darken or
        // brighten it where it is translucent.
        if (marks_.empty())
            painter.DrawCentred(kProgressBackImage, x, y, Argb(alpha, kGrey), kLayerProgress);
        if (flash_ == kFlashSuccess)
            painter.DrawCentred(kSuccessImage, x, y, Argb(alpha, Rgb(70, 140, 70)), kLayerProgress);
        else
            painter.DrawCentred(kFailureImage, x, y, Argb(alpha, Rgb(140, 70, 70)), kLayerProgress);
    }

    // The floating text ends just above the anchor.
    if (output != nullptr && !text_.empty() && textAlpha_ > 0.0f) {
        SetTextColours(*output, output->GetColor(1), output->GetColor(5), textAlpha_);
        // Wrapping is done once for each SetText, and the wrapped result replaces the text. It
        // goes through a separate string because text_ is the input.
        if (textChanged_) {
            std::u16string wrapped;
            output->WrapText(uint16_t(kTextWrapWidth), text_, wrapped);
            text_ = wrapped;
            textChanged_ = false;
        }
        // The box has no height: its top and bottom are both y - 10, and its width is the wrap
        // width centred on x.
        const SUIRect box{int16_t(x - kTextWrapWidth / 2), int16_t(y - 10), int16_t(x + kTextWrapWidth / 2),
                          int16_t(y - 10)};
        output->OutputTextInRect(2, text_, box, 2);
    }
    // Tells that the anchor was on the screen, not that anything was drawn.
    return true;
}

// The marker's pulse and the floating text run on real time and go on while the game step is 0.
// Values, health bar, progress marks and flash move by the game step and stand still then.
void CPlayerFeedbackDisplay::Update(float realStep, float gameStep)
{
    runningTime_ += realStep;

    if (!text_.empty()) {
        textTimeLeft_ -= realStep;
        // Fades in within 0.2 seconds and out within about 0.33 seconds once the time is up, so a
        // fully shown text outlasts its given time by a third of a second.
        textAlpha_ += textTimeLeft_ > 0.0f ? 5.0f * realStep : -3.0f * realStep;
        textAlpha_ = std::clamp(textAlpha_, 0.0f, 1.0f);
        if (textAlpha_ < 0.0001f)
            text_.clear();
    }

    holdTime_ -= gameStep;

    if (barTargetTime_ > 0.0f)
        barTargetTime_ -= gameStep;
    // Visibility rises by 3 a second towards a target that itself falls by 1 a second. A target of
    // 3 is met after 0.75 seconds at 2.25; from there the bar follows it down, drops below 1 after
    // 2 seconds and fades out during the third.
    const float barStep = 3.0f * gameStep;
    if (barVisibility_ < barTargetTime_)
        barVisibility_ = std::min(barVisibility_ + barStep, barTargetTime_);
    else if (barVisibility_ > barTargetTime_)
        barVisibility_ = std::max(barVisibility_ - barStep, barTargetTime_);
    // The target may end slightly below zero after its last step, and visibility follows it there.
    barVisibility_ = std::max(barVisibility_, 0.0f);

    for (SValueSlot& slot : values_) {
        if (slot.kind == kValueFree)
            continue;
        // Serials below the current one are released and age; the current one waits for the hold
        // time to run out; later ones are left alone.
        if (slot.serial < currentSerial_) {
            slot.age += gameStep;
            if (slot.age > kValueLifetime)
                slot.kind = kValueFree;
        } else if (slot.serial == currentSerial_ && holdTime_ < 0.0f) {
            ++currentSerial_;
            // Starting the hold again spaces the values out, so several pushed in the same frame
            // rise one after another.
            holdTime_ = kValueSpacing;
        }
    }

    if (!marks_.empty()) {
        SProgressMark& head = marks_.front();
        head.elapsed += gameStep;
        // The next mark starts with the following Update; time by which this one ran over is not
        // passed on to it.
        if (head.elapsed > head.duration)
            marks_.pop_front();
    }

    if (flash_ != kFlashNone) {
        flashTime_ -= gameStep;
        if (flashTime_ < 0.0f)
            flash_ = kFlashNone;
    }
}

}  // namespace Game::Kv
