#include "game/PlayerFeedback.h"

#include <algorithm>
#include <cmath>

namespace Game::Kv {

CPlayerFeedbackDisplay::CPlayerFeedbackDisplay(bool mercenary, int32_t feedbackKind)
    : mercenary_(mercenary), kind_(feedbackKind), values_(size_t(kInitialValueSlots))
{
}

int32_t CPlayerFeedbackDisplay::KindOfFaction(int32_t faction)
{
    if (faction == 0 || faction == 1)
        return kKindOwnSide;
    return faction == 5 ? kKindCivilian : kKindOther;
}

void CPlayerFeedbackDisplay::PushFloatingValue(int32_t kind, int32_t value, int32_t flags)
{
    auto slot = std::find_if(values_.begin(), values_.end(),
                             [](const SValueSlot& s) { return s.kind == kValueFree; });
    if (slot == values_.end()) {
        values_.emplace_back();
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

void CPlayerFeedbackDisplay::StartProgressMark(int32_t kind, float duration)
{
    if (kind_ == kKindOwnSide)
        marks_.push_back({kind, 0.0f, duration});
}

void CPlayerFeedbackDisplay::EndProgressMark(int32_t kind)
{
    if (kind_ != kKindOwnSide || marks_.empty() || marks_.front().kind != kind)
        return;
    marks_.front().elapsed = marks_.front().duration;
    ShowFailureFlash();
}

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

void CPlayerFeedbackDisplay::Update(float realStep, float gameStep)
{
    runningTime_ += realStep;

    if (!text_.empty()) {
        textTimeLeft_ -= realStep;
        textAlpha_ += textTimeLeft_ > 0.0f ? 5.0f * realStep : -3.0f * realStep;
        textAlpha_ = std::clamp(textAlpha_, 0.0f, 1.0f);
        if (textAlpha_ < 0.0001f)
            text_.clear();
    }

    holdTime_ -= gameStep;

    if (barTargetTime_ > 0.0f)
        barTargetTime_ -= gameStep;
    const float barStep = 3.0f * gameStep;
    if (barVisibility_ < barTargetTime_)
        barVisibility_ = std::min(barVisibility_ + barStep, barTargetTime_);
    else if (barVisibility_ > barTargetTime_)
        barVisibility_ = std::max(barVisibility_ - barStep, barTargetTime_);
    barVisibility_ = std::max(barVisibility_, 0.0f);

    for (SValueSlot& slot : values_) {
        if (slot.kind == kValueFree)
            continue;
        if (slot.serial < currentSerial_) {
            slot.age += gameStep;
            if (slot.age > kValueLifetime)
                slot.kind = kValueFree;
        } else if (slot.serial == currentSerial_ && holdTime_ < 0.0f) {
            ++currentSerial_;
            holdTime_ = kValueSpacing;
        }
    }

    if (!marks_.empty()) {
        SProgressMark& head = marks_.front();
        head.elapsed += gameStep;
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
