/*
 * Fills, sizes and frames the target box and computes the figures shown in it. A Set...Target
 * method clears the texts, writes the rows that apply and ends in Layout, which shrinks the box to
 * the rows that have text. Skill uses go through SetActionTarget, which turns a derived value of
 * the acting character into a chance level. Shots go through FillShot, fed by ray tests against
 * the target, the sampled hit share and the free functions for range and damage. The text views
 * and the font output are shared state: without the font no view exists, and filling, layout and
 * drawing return at once.
 */
#include "interface/PlayerTargetInfo.h"

#include "base/BaseFormat.h"
#include "interface/Desktop.h"
#include "interface/SharedButtons.h"
#include "logic/ai/KnowledgeHuman.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/CombatItem.h"
#include "logic/tactical/CombatItemDoor.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/PlayerActionAttack.h"
#include "logic/tactical/PlayerCommand.h"
#include "logic/tactical/PlayerControl.h"
#include "logic/tactical/PlayerState.h"
#include "logic/tactical/Raycast.h"
#include "logic/tactical/TargetEvaluation.h"
#include "logic/tactical/Vehicle.h"
#include "logic/world/IntegerRules.h"
#include "logic/world/ItemDefinition.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldCharacterInventory.h"
#include "ui/UIDisplay.h"
#include "ui/UIFontOutput.h"
#include "ui/UITemplates.h"
#include "ui/UIWindowElements.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace Client::Interface {

using Logic::Kv::CPlayer;
using Logic::Kv::CPlayerControl;
using Logic::Kv::CWorldCharacter;
using Logic::Kv::CWorldCharacterInventory;
using Logic::Kv::SItemDefinition;
using Logic::Kv::SPlayerState;
using Logic::Kv::IntSaturate;
using Logic::Kv::TruncToInt32;

namespace {

constexpr const char* kFontOutputName = "TextToolTip";
constexpr int32_t kBackgroundColour = 8;
constexpr int32_t kFrameColour = 9;
// A share at or below this counts as none seen.
constexpr float kVisibleEpsilon = 1.1920929e-7f;
// Aimed parts 0 to 3 have a name text, numbers 394 to 397; the protection lookup accepts a wider
// range of parts.
constexpr int32_t kPartHelpCount = 4;
constexpr int32_t kDerivedRange = 8;
constexpr int32_t kDerivedKey = 16;
// Replaces the kit's requirement as the difficulty handed to the skill chance when the weapon is
// worn past what the kit can mend.
constexpr int32_t kBeyondRepair = 200;
constexpr int32_t kWholeBodySet = SPlayerState::SET_WHOLE_BODY;

// Ties an action kind to the help text that names it and to the derived character value that
// yields its chance. With -1 as the derived value the chance row stays empty.
struct SActionKind {
    int32_t kind;
    int32_t help;     // -1 none
    int32_t derived;  // -1 none
};
// Kinds 1 and 19 are absent because a shot and a door lock are filled by their own code before
// this table would be asked.
constexpr SActionKind kActionKinds[] = {
    {3, 378, 18},  {4, 378, 18},  {5, 378, 17},  {13, 377, 13}, {16, 376, 11},
    {17, 384, 12}, {18, 52, -1},  {20, 385, 15}, {21, 382, 14},
};

// Answers null for a kind not in the table, which SetActionTarget turns into an empty box.
const SActionKind* FindActionKind(int32_t kind)
{
    for (const SActionKind& entry : kActionKinds) {
        if (entry.kind == kind)
            return &entry;
    }
    return nullptr;
}

// Answers null for an empty slot, an item without a definition or one of another kind. Callers go
// on to read the part of the definition's data that belongs to the kind they asked for, so the
// kind test has to come first.
const SItemDefinition* SlotDefinition(const CWorldCharacter& character, int32_t slot, int32_t kind)
{
    const CWorldCharacterInventory& inventory = character.GetInventory();
    if (inventory.GetEquipment(slot).IsEmpty())
        return nullptr;
    const SItemDefinition* definition = inventory.GetSlotItemDescription(slot, 0);
    return definition != nullptr && definition->kind == kind ? definition : nullptr;
}

// The damage of the weapon in hand, 0 without one.
float WeaponDamage(const CWorldCharacter& character)
{
    const SItemDefinition* weapon =
        SlotDefinition(character, CWorldCharacterInventory::SLOT_WEAPON, Logic::Kv::ITEM_KIND_WEAPON);
    return weapon != nullptr ? float(weapon->data.weapon.damage) : 0.0f;
}

// What the loaded ammunition multiplies protection by; 1 without any.
float AmmunitionFactor(const CWorldCharacter& character)
{
    const SItemDefinition* ammunition =
        SlotDefinition(character, CWorldCharacterInventory::SLOT_AMMUNITION, Logic::Kv::ITEM_KIND_AMMUNITION);
    return ammunition != nullptr ? ammunition->data.ammunition.armorFactor : 1.0f;
}

// The share as a whole percentage of the weapon's damage, truncated: 18 of 40 gives 45%. Damage
// below 1, which includes having no weapon, shows 0% and keeps the division away from zero.
std::u16string Percent(int32_t share, float damage)
{
    const int32_t shown = damage < 1.0f ? 0 : TruncToInt32(float(share) * 100.0f / damage);
    return BaseFormat(std::u16string_view(u"%d%%"), shown);
}

}  // namespace

int32_t SkillChanceLevel(float chance)
{
    // Truncation comes before the comparisons, so 65.9 counts as 65 and gives level 1, while 66
    // gives level 2. A chance of 0.5 counts as none.
    const int32_t c = TruncToInt32(chance);
    return (c > 0 ? 1 : 0) + (c > 65 ? 1 : 0) + (c > 90 ? 1 : 0);
}

// A share of 0.5 goes to 0.2 and then below 0, giving level 2; a full share of 1.0 takes four
// steps. The cap at 4 keeps the level within the texts and colours SetLevel derives from it.
int32_t ShotChanceLevel(float share)
{
    int32_t level = 0;
    // The steps are counted on the share itself, as the box states them.
    while (share > 0.0f && level < 4) {
        share -= 0.3f;
        ++level;
    }
    return level;
}

// With handling 3 the reach is 30: a distance of 30 or less gives 1, 45 gives 0.5, and 60 or more
// gives 0.
float ComputeRangeFactor(float distance, float handling)
{
    const float reach = 10.0f * handling;
    // Written as a negated comparison so that a NaN handling is refused along with zero and
    // negative ones, before the division by reach.
    if (!(reach > 0.0f) || !std::isfinite(distance))
        return 0.0f;
    const float factor = 1.0f - std::max(distance / reach - 1.0f, 0.0f);
    return std::max(factor, 0.0f);
}

// Damage 40 at range factor 0.5 and part factor 1.5 makes 30; protection 12.7 counts as 12, so 18
// gets through. Protection above the damage gives 0.
int32_t ComputeDamageShare(float damage, float rangeFactor, float partFactor, float protection)
{
    // Both figures come from item data; their difference saturates rather than wraps.
    const int64_t through = int64_t(TruncToInt32(damage * rangeFactor * partFactor)) - TruncToInt32(protection);
    return std::max(IntSaturate(through), 0);
}

// Creates a label and a value view per row plus the background, and adds them as children. If the
// font output is missing, the view pointers stay null, which is why the other methods test for it
// first.
CPlayerTargetInfo::CPlayerTargetInfo(CDesktop& desktop, const SUIRect& rect)
    : CUIWindow(rect, WF_PASSIVE), desktop(desktop)
{
    fontOutput = desktop.GetFontOutput(kFontOutputName);
    if (fontOutput == nullptr)
        return;
    // A font output without a positive line height falls back to its size, as Layout multiplies
    // this by the row count.
    lineHeight = fontOutput->lineHeight > 0 ? fontOutput->lineHeight : fontOutput->size;
    for (uint32_t row = 0; row < kRowCount; ++row) {
        labels[row] = new CUIWindowTextView(rect, fontOutput, u"");
        values[row] = new CUIWindowTextView(rect, fontOutput, u"");
        // Layout gives both views of a row the same rectangle, so the differing alignments are
        // what set label and value apart.
        labels[row]->horizontalAlignment = 0;
        values[row]->horizontalAlignment = 1;
        for (CUIWindowTextView* view : {labels[row], values[row]}) {
            view->layer = kTextLayer;
            view->flags |= WF_PASSIVE;
            AddChild(view);
        }
    }
    background = new CUIWindowImageView(rect, fontOutput);
    background->layer = kBackgroundLayer;
    background->flags |= WF_PASSIVE;
    background->imageColor = fontOutput->GetColor(kBackgroundColour);
    AddChild(background);
    // With no texts yet, this collapses the box to zero size at its top-left corner.
    Layout();
}

CPlayerTargetInfo::~CPlayerTargetInfo() = default;

// The shift is worked out from the current corner, so repeating a call with the same position
// moves nothing. Layout keeps that corner, so moving and filling can come in either order.
void CPlayerTargetInfo::MoveTo(int16_t x, int16_t y)
{
    MoveBy(int16_t(x - rect.left), int16_t(y - rect.top));
}

// Empties the texts but leaves rectangles and colours alone; the box keeps its old size until
// Layout runs.
void CPlayerTargetInfo::ClearTexts()
{
    for (uint32_t row = 0; row < kRowCount; ++row) {
        if (labels[row] != nullptr)
            labels[row]->text.clear();
        if (values[row] != nullptr)
            values[row]->text.clear();
    }
}

// The number is cast to unsigned untested, so callers must rule out a "none" value of -1
// beforehand.
void CPlayerTargetInfo::SetHelp(CUIWindowTextView* view, int32_t help)
{
    if (view != nullptr)
        view->text = desktop.GetText(CDesktop::kHelpText, uint32_t(help));
}

// Help texts count down with the level and colours count up: skill level 2 shows text 387 in
// colour 31, shot level 4 shows text 398 in colour 33. Without templates the text still changes
// and the colour stays as it was.
void CPlayerTargetInfo::SetLevel(int32_t firstHelp, int32_t level)
{
    CUIWindowTextView* view = values[kRowChance];
    if (view == nullptr)
        return;
    SetHelp(view, firstHelp - level);
    if (CUITemplates* templates = desktop.GetTemplates())
        view->textColor = templates->GetColor(uint32_t(kLevelColour + level));
}

// Works in two passes, since the width common to the rows must be known before they are placed.
// Rows without text take no space, so a skill action's name and chance sit directly below each
// other although the part row lies between them.
void CPlayerTargetInfo::Layout()
{
    if (fontOutput == nullptr)
        return;
    // Reads the views without a null test, relying on the font check above.
    auto used = [&](uint32_t row) { return !labels[row]->text.empty() || !values[row]->text.empty(); };
    int32_t count = 0;
    int32_t widest = 0;
    for (uint32_t row = 0; row < kRowCount; ++row) {
        if (!used(row))
            continue;
        ++count;
        widest = std::max(widest, int32_t(fontOutput->GetLineWidth(labels[row]->text)) +
                                      int32_t(fontOutput->GetLineWidth(values[row]->text)));
    }
    const int16_t left = rect.left, top = rect.top;
    if (count == 0) {
        rect = {left, top, left, top};
        background->rect = rect;
        return;
    }
    rect.right = int16_t(left + widest + 9);
    // Rows start one unit below the top, leaving four under the last: two rows of height 12 make a
    // box 29 high.
    rect.bottom = int16_t(top + count * lineHeight + 5);
    background->rect = rect;
    int16_t y = int16_t(top + 1);
    for (uint32_t row = 0; row < kRowCount; ++row) {
        if (!used(row))
            continue;
        const SUIRect line{int16_t(left + 5), y, int16_t(left + 2 + widest), int16_t(y + lineHeight)};
        labels[row]->rect = line;
        values[row]->rect = line;
        y = int16_t(y + lineHeight);
    }
}

// Draws just the frame; texts and background are child windows. A box collapsed by Layout has no
// height and gets no frame.
void CPlayerTargetInfo::Draw(CUIDisplay& display)
{
    if (fontOutput == nullptr || Height() < 1)
        return;
    const SUIColorRecord& colour = fontOutput->GetColor(kFrameColour);
    const int16_t l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
    // The side edges begin one unit below the top and stop one above the bottom, so the four quads
    // don't overlap at the corners.
    const SUIRect edges[4] = {{l, t, r, int16_t(t + 1)},
                              {l, int16_t(b - 1), r, b},
                              {l, int16_t(t + 1), int16_t(l + 1), int16_t(b - 1)},
                              {int16_t(r - 1), int16_t(t + 1), r, int16_t(b - 1)}};
    for (const SUIRect& edge : edges)
        display.AddQuad(edge, nullptr, SUIRect{0, 0, 1, 1}, colour, true, kTextLayer);
}

// Fills the action's name and, where the table gives a derived value, its chance level. The value
// is the difficulty passed to that derived value. It clears and lays out by itself, so callers can
// hand over to it and return.
void CPlayerTargetInfo::SetActionTarget(const CPlayerControl& control, int32_t kind, int32_t value)
{
    if (fontOutput == nullptr)
        return;
    ClearTexts();
    const SActionKind* action = FindActionKind(kind);
    // A lock with a negative value gets no label, and as its kind has no derived value either, the
    // box collapses.
    if (action != nullptr && !(kind == kKindLock && value < 0))
        SetHelp(labels[kRowAction], action->help);
    if (action != nullptr && action->derived >= 0) {
        const float chance = control.GetPlayer().GetCharacter().GetDerivedValue(action->derived, float(value));
        SetLevel(kSkillLevelHelp, SkillChanceLevel(chance));
    }
    Layout();
}

// Deals with doors first and passes other items, and other actions on a known door, to
// SetActionTarget with the item's value.
void CPlayerTargetInfo::SetCombatItemTarget(int32_t kind, const CPlayerControl& control, Logic::Kv::CCombat& combat,
                                            const Logic::Kv::CCombatItem& item)
{
    if (fontOutput == nullptr)
        return;
    if (item.GetType() == kDoorItemType) {
        // A door the human side doesn't know of yields an empty box, so hovering gives nothing
        // away about it.
        if (!combat.GetHumanKnowledge().KnowsItem(item.GetId())) {
            ClearTexts();
            Layout();
            return;
        }
        if (kind == kKindDoorLock) {
            ClearTexts();
            const Logic::Kv::CCombatItemDoor* door = combat.FindDoor(item.GetId());
            // The difficulty comes from the combat's door object when one is found under this id,
            // otherwise from the item passed in.
            const int32_t lock = door != nullptr ? door->GetDifficulty() : item.GetDifficulty();
            // The door counts as openable as soon as the character's derived value against this
            // difficulty is above 0; no chance level is shown.
            const float open = control.GetPlayer().GetCharacter().GetDerivedValue(kDerivedKey, float(lock));
            SetHelp(labels[kRowAction], open > 0.0f ? kDoorOpenableHelp : kDoorLockedHelp);
            Layout();
            return;
        }
    }
    SetActionTarget(control, kind, item.GetValue());
}

// Neither clears the texts nor lays out the box; both callers clear before and call Layout after.
void CPlayerTargetInfo::FillShot(const CPlayerControl& control, const SPlayerState& endState, float distance,
                                 float hitShare, float damageFactor, float protection, int32_t aimKind)
{
    const CPlayer& shooter = control.GetPlayer();
    const CWorldCharacter& character = shooter.GetCharacter();
    SetLevel(kShotLevelHelp, ShotChanceLevel(hitShare));
    const float damage = WeaponDamage(character);
    const float range = ComputeRangeFactor(distance, character.GetDerivedValue(kDerivedRange, 0.0f));
    const int32_t share = ComputeDamageShare(damage, range, damageFactor, protection);
    SetHelp(labels[kRowShare], kShareHelp);
    values[kRowShare]->text = Percent(share, damage);
    // Uses the stance from the predicted end state, so a stance change still in the queue is
    // reflected in the aiming time.
    const float seconds = Logic::Kv::ComputeAimDuration(shooter, endState.stance, aimKind, distance);
    SetHelp(labels[kRowTime], kTimeHelp);
    values[kRowTime]->text = BaseFormat(std::u16string_view(u"%.2f s"), seconds);
}

// Handles a shot, or healing and repairing with the kit in hand. Other kinds, or a missing kit,
// leave the texts cleared and the box without size.
void CPlayerTargetInfo::SetPlayerTarget(const CPlayer& target, const CPlayerControl& control,
                                        const SPlayerState& endState, int32_t kind, int32_t aimPart)
{
    if (fontOutput == nullptr)
        return;
    ClearTexts();
    const CWorldCharacter& character = control.GetPlayer().GetCharacter();
    if (kind == kKindShot) {
        SetHelp(labels[kRowAction], kActionHelp);
        SetHelp(labels[kRowPart], kPartHelp);
        // A part outside 0 to 3 leaves the value blank beside its label.
        if (aimPart >= 0 && aimPart < kPartHelpCount)
            SetHelp(values[kRowPart], kFirstPartHelp + aimPart);

        const SPlayerState targetState(target);
        const CMatVector3 eye = endState.GetBodyPoint(SPlayerState::POINT_EYE, false);
        // Visibility is tested from the eye, but the distance that drives damage and aiming time
        // is measured from this second point.
        const CMatVector3 muzzle = endState.GetBodyPoint(SPlayerState::POINT_EYE, true);
        float seen = 0.0f;
        CMatVector3 point;
        Logic::Kv::CRaycast::ComputeVisiblePointsFraction(eye, endState.ownerId, Logic::Kv::CRaycast::TYPE_VISIBILITY,
                                                          targetState, aimPart, seen, point);
        // When nothing of the aimed part is seen, the aim falls back to the part's first body
        // point, or to the target's position if the part has none, so that a distance can still be
        // shown.
        if (!(seen > kVisibleEpsilon)) {
            std::vector<CMatVector3> points;
            targetState.CollectBodyPoints(aimPart, points);
            point = points.empty() ? targetState.GetPosition() : points.front();
        }
        const float distance = muzzle.Distance(point);

        // A second test covers the whole body, because a hidden aimed part doesn't rule out
        // hitting the rest. Sampling is skipped, and the level stays 0, when no part of the body
        // is visible.
        float visibleWhole = 0.0f;
        CMatVector3 wholeMean;
        Logic::Kv::CRaycast::ComputeVisiblePointsFraction(eye, endState.ownerId, Logic::Kv::CRaycast::TYPE_VISIBILITY,
                                                          targetState, kWholeBodySet, visibleWhole, wholeMean);
        float hitShare = 0.0f;
        if (visibleWhole > kVisibleEpsilon) {
            const SPlayerState aimed(target.GetId(), point, targetState.facing, targetState.stance);
            hitShare = EstimateHitFraction(control, aimed, Logic::Kv::TACTICAL_GROUP_BODY, target.GetId());
        }
        // Parts 0 to 5 are looked up in the target's inventory; any other value counts as
        // unprotected.
        const int32_t protectionPart = aimPart >= 0 && aimPart <= 5 ? aimPart : -1;
        const float protection =
            protectionPart < 0
                ? 0.0f
                : float(target.GetCharacter().GetInventory().GetProtection(protectionPart, 0)) *
                      AmmunitionFactor(character);
        FillShot(control, endState, distance, hitShare, Logic::Kv::GetZoneDamageFactor(aimPart), protection,
                 Logic::Kv::AIM_AT_PLAYER);
    } else if (kind == kKindHeal || kind == kKindRepair) {
        // The kit is taken from the acting character's hand, while the weapon to repair is the one
        // the target carries.
        const SItemDefinition* kit =
            SlotDefinition(character, CWorldCharacterInventory::SLOT_HAND, Logic::Kv::ITEM_KIND_ITEM);
        if (kit != nullptr) {
            int32_t value = kit->data.item.requirement;
            if (kind == kKindRepair) {
                const CWorldCharacter& owner = target.GetCharacter();
                const SItemDefinition* weapon =
                    SlotDefinition(owner, CWorldCharacterInventory::SLOT_WEAPON, Logic::Kv::ITEM_KIND_WEAPON);
                // The quality is a divisor below, so zero or less skips the wear test and keeps
                // the kit's own requirement.
                if (weapon != nullptr && weapon->data.weapon.quality > 0) {
                    const int64_t condition = owner.GetInventory().GetEquipment(CWorldCharacterInventory::SLOT_WEAPON).condition;
                    // Wear is the percentage of quality lost: condition 30 of 120 gives 75. With a
                    // kit efficiency of 60 that is too much, and the difficulty becomes 200; at
                    // exactly 75 the requirement would stand.
                    const int64_t wear = 100 - condition * 100 / weapon->data.weapon.quality;
                    if (wear > kit->data.item.efficiency)
                        value = kBeyondRepair;
                }
            }
            SetActionTarget(control, kind, value);
            return;
        }
    }
    Layout();
}

// A vehicle has no aimed parts, so the part row stays empty and the part factor is 1. Kinds other
// than a shot give an empty box.
void CPlayerTargetInfo::SetVehicleTarget(const Logic::Kv::CVehicle& vehicle, const CPlayerControl& control,
                                         const SPlayerState& endState, int32_t kind)
{
    if (fontOutput == nullptr)
        return;
    ClearTexts();
    if (kind == kKindShot) {
        SetHelp(labels[kRowAction], kActionHelp);
        const CMatVector3 point = vehicle.GetAimPoint();
        const CMatVector3 muzzle = endState.GetBodyPoint(SPlayerState::POINT_EYE, true);
        const float distance = muzzle.Distance(point);
        const SPlayerState aimed(vehicle.GetId(), point, CMatVector3(), 4);
        const float hitShare =
            EstimateHitFraction(control, aimed, Logic::Kv::TACTICAL_GROUP_VEHICLE, vehicle.GetId());
        FillShot(control, endState, distance, hitShare, 1.0f, float(vehicle.GetArmour()),
                 Logic::Kv::AIM_AT_VEHICLE);
    }
    Layout();
}

// Samples shots with the fire mode the character will have once its queued commands have run, and
// reads the share recorded for the target's id.
float CPlayerTargetInfo::EstimateHitFraction(const CPlayerControl& control, const SPlayerState& target,
                                             int32_t rayKind, int32_t targetId)
{
    const CPlayer& player = control.GetPlayer();
    const CWorldCharacter& character = player.GetCharacter();
    int32_t fireMode = character.GetFireMode();
    const auto& queue = control.GetQueue();
    // Walks the queue from its end so that the last queued fire mode change wins; without one the
    // character's current mode stands.
    for (auto it = queue.rbegin(); it != queue.rend(); ++it) {
        if (it->kind == Logic::Kv::CPlayerCommand::SetFireMode) {
            fireMode = it->target;
            break;
        }
    }
    Logic::Kv::CShooterInfo shooter(player);
    // The aim must be set before sampling, which takes its shots from this state.
    shooter.state.SetAimTarget(target.GetPosition());
    std::map<int32_t, float> hits;
    Logic::Kv::SampleHitChances(shooter.state, hits, character, fireMode, target.GetPosition(), rayKind);
    // An id absent from the results was not hit by any sampled shot. Looking it up with find
    // avoids adding an entry for it.
    const auto found = hits.find(targetId);
    return found != hits.end() ? found->second : 0.0f;
}

}  // namespace Client::Interface
