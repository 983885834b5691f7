// The combat HUD's target box: up to five label and value rows beside the
// thing under the cursor in plan mode, telling the planned action and its
// outlook. For a shot: the aimed part, the chance of hitting as a level
// (sampled by the rules' shot simulation from the predicted end state), the
// share of the weapon's damage that gets through the target's protection
// and the aiming time; for other actions the action and the level of its
// skill chance. The HUD moves, fills and shows it every frame.
// Main thread only.
#pragma once

#include "ui/UIWindow.h"

#include <array>
#include <cstdint>
#include <string>

class CUIFontOutput;
class CUIWindowImageView;
class CUIWindowTextView;

namespace Logic::Kv {
class CCombat;
class CCombatItem;
class CPlayer;
class CPlayerControl;
class CVehicle;
struct SPlayerState;
}  // namespace Logic::Kv

namespace Client::Interface {

class CDesktop;

class CPlayerTargetInfo : public CUIWindow {
public:
    static constexpr uint32_t kRowCount = 5;
    enum ERow : uint32_t { kRowAction, kRowPart, kRowChance, kRowShare, kRowTime };
    static constexpr uint8_t kTextLayer = 4;
    static constexpr uint8_t kBackgroundLayer = 0;
    // Target kinds the HUD passes.
    static constexpr int32_t kKindShot = 1;
    static constexpr int32_t kKindHeal = 16, kKindRepair = 17, kKindLock = 18, kKindDoorLock = 19;
    // Chance levels 0..3 of a skill use; 0..4 of a shot.
    static constexpr int32_t kSkillLevelHelp = 389;  // minus the level
    static constexpr int32_t kShotLevelHelp = 402;   // minus the level
    static constexpr int32_t kLevelColour = 29;      // plus the level
    static constexpr int32_t kActionHelp = 379, kPartHelp = 393, kFirstPartHelp = 394, kShareHelp = 381,
                             kTimeHelp = 380;
    static constexpr int32_t kLockHelp = 52, kDoorOpenableHelp = 49, kDoorLockedHelp = 53;
    static constexpr int32_t kDoorItemType = 9;

    CPlayerTargetInfo(CDesktop& desktop, const SUIRect& rect);
    ~CPlayerTargetInfo() override;

    // Moves the box and its rows so that its top-left corner is there.
    void MoveTo(int16_t x, int16_t y);

    // A character under the cursor; the end state is the shooter's predicted
    // pose once its queue has run.
    void SetPlayerTarget(const Logic::Kv::CPlayer& target, const Logic::Kv::CPlayerControl& control,
                         const Logic::Kv::SPlayerState& endState, int32_t kind, int32_t aimPart);
    void SetVehicleTarget(const Logic::Kv::CVehicle& vehicle, const Logic::Kv::CPlayerControl& control,
                          const Logic::Kv::SPlayerState& endState, int32_t kind);
    void SetCombatItemTarget(int32_t kind, const Logic::Kv::CPlayerControl& control, Logic::Kv::CCombat& combat,
                             const Logic::Kv::CCombatItem& item);
    void SetActionTarget(const Logic::Kv::CPlayerControl& control, int32_t kind, int32_t value);
    // Sizes the box to its rows with text and stacks them; no rows, no size.
    void Layout();

    // The share of simulated shots from the control's player, turned to the
    // target, that hit the target id (0 when none do). The target state's
    // position is the point aimed at.
    static float EstimateHitFraction(const Logic::Kv::CPlayerControl& control,
                                     const Logic::Kv::SPlayerState& target, int32_t rayKind, int32_t targetId);

    void Draw(CUIDisplay& display) override;

    CUIWindowTextView* Label(uint32_t row) const { return row < kRowCount ? labels[row] : nullptr; }
    CUIWindowTextView* Value(uint32_t row) const { return row < kRowCount ? values[row] : nullptr; }
    CUIWindowImageView* Background() const { return background; }
    int16_t GetLineHeight() const { return lineHeight; }

private:
    void ClearTexts();
    void SetHelp(CUIWindowTextView* view, int32_t help);
    void SetLevel(int32_t firstHelp, int32_t level);
    // Rows 2 to 4 of a shot: chance level, damage share and aiming time.
    void FillShot(const Logic::Kv::CPlayerControl& control, const Logic::Kv::SPlayerState& endState, float distance,
                  float hitShare, float damageFactor, float protection, int32_t aimKind);

    CDesktop& desktop;
    CUIFontOutput* fontOutput = nullptr;
    int16_t lineHeight = 0;
    std::array<CUIWindowTextView*, kRowCount> labels{};
    std::array<CUIWindowTextView*, kRowCount> values{};
    CUIWindowImageView* background = nullptr;
};

// The chance level of a skill use from the rules' chance in percent,
// truncated: 0 at none, then above 0, 65 and 90.
int32_t SkillChanceLevel(float chance);
// The chance level of a shot from its hit share: the steps of 0.3 it takes
// to bring the share to 0 or below (0 to 4).
int32_t ShotChanceLevel(float share);
// What of a weapon's damage gets through after the distance, the aimed part
// and the protection: damage x range factor x part factor, truncated, less
// the truncated protection, never below 0. The range factor is 1 up to
// 10 x handling, falls to 0 at 20 x handling, and is 0 without handling.
float ComputeRangeFactor(float distance, float handling);
int32_t ComputeDamageShare(float damage, float rangeFactor, float partFactor, float protection);

}  // namespace Client::Interface
