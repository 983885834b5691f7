// What a character shows in screen space above itself in a tactical level:
// floating damage, healing and experience values that rise one after
// another, a short floating text, a health bar, a progress mark while the
// character works on something, a success or failure flash, and the
// marker or squad number over a character. The character presentation
// feeds it from the rules' listener calls and advances it every frame; the
// game system's overlay pass draws it on the desktop's UI display.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "math/MatVector.h"

class CDspViewCamera;
class CUIDesktop;
class CUIFontOutput;
class CUITemplates;

namespace Logic::Kv {
class CPlayer;
class CSystem;
class CWorldCharacter;
}  // namespace Logic::Kv

namespace Game::Kv {

// What every feedback display of a frame draws with: the desktop (its UI
// display and screen size), its template set's images, the font output
// "PlayerFeedbackDisplay" (texts are left out without one) and the word
// kind-4 values show.
struct SFeedbackDrawing {
    CUIDesktop& desktop;
    const CUITemplates& templates;
    CUIFontOutput* output;
    const std::u16string& word;
};

class CPlayerFeedbackDisplay {
public:
    // Feedback kinds: the own side and its allies, civilians, everyone else.
    static constexpr int32_t kKindOwnSide = 0;
    static constexpr int32_t kKindCivilian = 1;
    static constexpr int32_t kKindOther = 2;
    // Value kinds: damage (kind 2 / kinds 0 and 1), healing (kind 2 / kinds
    // 0 and 1), the feedback word, experience points; 6 marks a free slot.
    static constexpr int32_t kValueFree = 6;
    static constexpr int32_t kInitialValueSlots = 6;
    // Marker states: none, a quest to take, a quest to report, someone to
    // hire, a trader, a generated character.
    static constexpr int32_t kMarkerNone = 0;
    static constexpr int32_t kMarkerQuestAvailable = 1;
    static constexpr int32_t kMarkerQuestReady = 2;
    static constexpr int32_t kMarkerHireable = 3;
    static constexpr int32_t kMarkerTrader = 4;
    static constexpr int32_t kMarkerGenerated = 5;
    // Flashes.
    static constexpr int32_t kFlashSuccess = 0;
    static constexpr int32_t kFlashFailure = 1;
    static constexpr int32_t kFlashNone = 2;
    static constexpr float kFlashTime = 2.5f;
    // Values appear this far apart and are dropped at this age.
    static constexpr float kValueSpacing = 0.65f;
    static constexpr float kValueLifetime = 3.5f;
    // How long a heal, damage or health change keeps the bar up.
    static constexpr float kBarShowTime = 4.8f;

    struct SValueSlot {
        int32_t kind = kValueFree;
        int32_t value = 0;
        int32_t serial = 0;
        float age = 0.0f;
        int32_t flags = 0;
    };
    struct SProgressMark {
        int32_t kind = 0;
        float elapsed = 0.0f;
        float duration = 0.0f;
    };

    // The faction of the character decides both (see KindOfFaction).
    CPlayerFeedbackDisplay(bool mercenary, int32_t feedbackKind);

    // 0 for factions 0 and 1, 1 for faction 5, 2 otherwise.
    static int32_t KindOfFaction(int32_t faction);

    void PushFloatingValue(int32_t kind, int32_t value, int32_t flags);
    // Marks and flashes are shown on the own side (kind 0) only.
    void StartProgressMark(int32_t kind, float duration);
    // Ends the head mark when it is of the kind, with a failure flash.
    void EndProgressMark(int32_t kind);
    void ShowSuccessFlash();
    void ShowFailureFlash();
    void SetText(const std::u16string& text, float seconds);
    void Update(float realStep, float gameStep);

    // The marker over the character: its quest (found by its name) ready to
    // report or to take, else for faction 5 the hire, generated and trade
    // marks. Also what the combat HUD shows.
    static int32_t GetMarkerState(Logic::Kv::CSystem& rules, const Logic::Kv::CWorldCharacter& character);
    // The same for a level character's world character.
    static int32_t GetMarkerState(Logic::Kv::CSystem& rules, Logic::Kv::CPlayer& character);
    // Draws everything over the anchor; false, nothing drawn, when the
    // anchor lies off the screen. alwaysShowBar (plan mode) shows the health
    // bar at full alpha. Wraps a changed floating text first.
    bool Render(const SFeedbackDrawing& drawing, const CDspViewCamera& camera, bool alwaysShowBar);

    // Kept in [0, 1]; not a number counts as 0.
    void SetHealthRatio(float ratio);
    void SetBarTargetTime(float seconds) { barTargetTime_ = seconds; }
    void SetAnchor(const CMatVector3& position) { anchor_ = position; }
    void SetMarkerState(int32_t state) { markerState_ = state; }
    void SetSquadNumber(int32_t number) { squadNumber_ = number; }

    bool IsMercenary() const { return mercenary_; }
    int32_t GetKind() const { return kind_; }
    float GetRunningTime() const { return runningTime_; }
    const std::u16string& GetText() const { return text_; }
    float GetTextTimeLeft() const { return textTimeLeft_; }
    float GetTextAlpha() const { return textAlpha_; }
    bool IsTextChanged() const { return textChanged_; }
    int32_t GetMarkerState() const { return markerState_; }
    int32_t GetSquadNumber() const { return squadNumber_; }
    float GetHealthRatio() const { return healthRatio_; }
    int32_t GetNextSerial() const { return nextSerial_; }
    int32_t GetCurrentSerial() const { return currentSerial_; }
    float GetHoldTime() const { return holdTime_; }
    float GetBarTargetTime() const { return barTargetTime_; }
    float GetBarVisibility() const { return barVisibility_; }
    int32_t GetFlash() const { return flash_; }
    float GetFlashTime() const { return flashTime_; }
    const CMatVector3& GetAnchor() const { return anchor_; }
    const std::vector<SValueSlot>& GetValueSlots() const { return values_; }
    // A used slot whose turn has come: it rises and fades.
    bool IsValueShown(const SValueSlot& slot) const
    {
        return slot.kind != kValueFree && slot.serial < currentSerial_;
    }
    const std::deque<SProgressMark>& GetProgressMarks() const { return marks_; }

private:
    bool mercenary_;
    int32_t kind_;
    float runningTime_ = 0.0f;
    float textTimeLeft_ = -1.0f;
    float textAlpha_ = 0.0f;
    bool textChanged_ = false;
    std::u16string text_;
    int32_t markerState_ = 0;
    int32_t squadNumber_ = -1;
    float healthRatio_ = 1.0f;
    int32_t nextSerial_ = 1;
    int32_t currentSerial_ = -1;
    float holdTime_ = -1.0f;
    float barTargetTime_ = -1.0f;
    float barVisibility_ = -1.0f;
    int32_t flash_ = kFlashNone;
    float flashTime_ = kFlashTime;
    CMatVector3 anchor_;
    std::vector<SValueSlot> values_;
    std::deque<SProgressMark> marks_;
};

}  // namespace Game::Kv
