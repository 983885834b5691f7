/*
 * Fills the two text pages of the character sheet, one with a mercenary's lifetime counters and
 * one with attributes, skills, level, morale and traits. Both pages instantiate a template group
 * in their constructors, collect the named elements through the bound callbacks and afterwards
 * address them by slot number. The statistics page writes its texts when Fill is called. The stats
 * page rereads its character in Update, so a training command that HandleCommand applies to the
 * character's experience appears at the next Update. Trait texts are the exception and change only
 * through FillTraits.
 */
#include "interface/PlayerCharacterStats.h"

#include "base/BaseFormat.h"
#include "interface/Desktop.h"
#include "interface/InterfaceData.h"
#include "logic/world/CharacterDatabase.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldCharacterExperience.h"
#include "logic/world/WorldCharacterStatistics.h"
#include "ui/UIWindowElements.h"

#include <algorithm>
#include <cmath>

namespace Client::Interface {

namespace {

// The position in this array is the figure number k in Fill and the index into kStatisticCounters,
// so all three must keep the same order.
const char* const kStatisticNames[CPlayerCharacterStatistics::kFigures] = {
    "CD_Statistic_01", "CD_Statistic_02", "CD_Statistic_03", "CD_Statistic_04", "CD_Statistic_05",
    "CD_Statistic_06", "CD_Statistic_07", "CD_Statistic_08", "CD_Statistic_09", "CD_Statistic_10",
    "CD_Statistic_11", "CD_Statistic_12", "CD_Statistic_13", "CD_Statistic_14", "CD_Statistic_15",
    "CD_Statistic_16", "CD_Statistic_17", "CD_Statistic_18", "CD_Statistic_19", "CD_Statistic_20",
    "CD_Statistic_21", "CD_Statistic_22", "CD_Statistic_23"};

// The counter each figure shows; -1 for the three ratios.
constexpr int32_t kStatisticCounters[CPlayerCharacterStatistics::kFigures] = {
    36, 0, 1, 6, 7, -1, -1, 12, -1, 11, 15, 16, 17, 18, 20, 22, 23, 25, 26, 28, 30, 32, 34};

// Each name's position is its slot number in the elements. Attributes run agility, dexterity,
// strength, wisdom, perception, and skills medical, explosives, marksmanship, stealth, mechanical.
// Every group of five keeps that order without gaps, because the code adds the value's index to
// the group's first slot. The names are matched against those the template passes, so their uneven
// spelling has to stay as it is.
const char* const kStatsNames[] = {
    "CD_Health",
    "CD_Health_Wound",
    "CD_Stamina",
    "CD_Morale",
    "CD_Agility",
    "CD_Dexterity",
    "CD_Strength",
    "CD_Wisdom",
    "CD_Perception",
    "CD_Medical",
    "CD_Explosives",
    "CD_Markmanship",
    "CD_Stealth",
    "CD_Mechanical",
    "CD_Level",
    "CD_Experience",
    "CD_TrainingPoints",
    "CD_ShowTrait1",
    "CD_ShowTrait2",
    "CD_ShowTrait3",
    "CD_Tooltip_Trait1",
    "CD_Tooltip_Trait2",
    "CD_Tooltip_Trait3",
    "CD_TrainFinish",
    "CD_AttTrain_Agility",
    "CD_AttTrain_Dexterity",
    "CD_AttTrain_Strength",
    "CD_AttTrain_Wisdom",
    "CD_AttTrain_Perception",
    "CD_SkillTrain_Medical",
    "CD_SkillTrain_Explosives",
    "CD_SkillTrain_Marksmanship",
    "CD_SkillTrain_Stealth",
    "CD_SkillTrain_Mechanical",
    "CD_AttTrain_Agility_Minus",
    "CD_AttTrain_Dexterity_Minus",
    "CD_AttTrain_Strength_Minus",
    "CD_AttTrain_Wisdom_Minus",
    "CD_AttTrain_Perception_Minus",
    "CD_SkillTrain_Medical_Minus",
    "CD_SkillTrain_Explosives_Minus",
    "CD_SkillTrain_Marksmanship_Minus",
    "CD_SkillTrain_Stealth_Minus",
    "CD_SkillTrain_Mechanical_Minus",
    "CD_Agility_Wound",
    "CD_Dexterity_Wound",
    "CD_Strength_Wound",
    "CD_Wisdom_Wound",
    "CD_Perception_Wound",
    "CD_Agility_Train",
    "CD_Dexterity_Train",
    "CD_Strength_Train",
    "CD_Wisdom_Train",
    "CD_Perception_Train",
    "CD_Medical_Train",
    "CD_Explosives_Train",
    "CD_Markmanship_Train",
    "CD_Stealth_Train",
    "CD_Mechanical_Train",
    "CD_TabContainer",
};
// Catches a name added or dropped on one side only; two swapped names would still compile.
static_assert(std::size(kStatsNames) == CPlayerCharacterStats::kTabContainer + 1);

// Attributes and skills are five each, which lets one loop handle both. The same number bounds the
// command ranges in HandleCommand.
constexpr int32_t kValues = 5;
constexpr int32_t kValueLimit = Logic::Kv::CWorldCharacterExperience::VALUE_LIMIT;

// "%d %" of the integer part of the ratio in per cent; 0 for a zero divisor.
std::string PercentText(uint32_t numerator, uint32_t divisor)
{
    // The cast in the return truncates, so 2 of 3 reads "66 %" and not 67.
    const float ratio = divisor == 0 ? 0.0f : float(numerator) / float(divisor);
    return BaseFormat("%d", int32_t(ratio * 100.0f)) + " %";
}

// Unsigned, so that Fill can add counters without signed overflow.
uint32_t Counter(const Logic::Kv::CWorldCharacterStatistics& statistics, int32_t index)
{
    return uint32_t(statistics.GetCounter(index));
}

}  // namespace

// Rounds halves towards positive infinity: 2.5 gives 3 and -2.5 gives -2, where std::round would
// give -3.
int32_t RoundHalfUp(float value)
{
    const float whole = std::floor(value);
    return int32_t(whole) + (value - whole >= 0.5f ? 1 : 0);
}

// Maps a trait code to two text numbers: the name, looked up in the main texts, and the
// description, looked up in the help texts. Codes 0 to 21 are computed, 22 to 35 come from the
// table, and any other code, negative ones included, gets the fallback pair.
STraitTexts GetTraitTexts(int32_t trait)
{
    struct SEntry {
        int32_t code;
        STraitTexts texts;
    };
    // These codes continue the same number ranges, 768 to 781 and 666 to 679, but not in code
    // order, so an offset can't replace the table. Code 22 has name 772, for example, while 28 has
    // 768.
    static constexpr SEntry kTable[] = {{22, {772, 670}}, {23, {780, 678}}, {24, {781, 679}}, {25, {773, 671}},
                                        {26, {775, 673}}, {27, {771, 669}}, {28, {768, 666}}, {29, {769, 667}},
                                        {30, {777, 675}}, {31, {770, 668}}, {32, {774, 672}}, {33, {776, 674}},
                                        {34, {778, 676}}, {35, {779, 677}}};
    // Code 21 gives 767 and 665, just below the table's lowest numbers. The test for negative
    // codes must come before the unsigned cast.
    if (trait >= 0 && trait <= 21)
        return {746 + uint32_t(trait), 644 + uint32_t(trait)};
    for (const SEntry& entry : kTable)
        if (entry.code == trait)
            return entry.texts;
    return {1360, 1296};
}

CPlayerCharacterStatistics::CPlayerCharacterStatistics(CDesktop& desktop, const SUIRect& rect)
    : CUIWindow(rect, WF_PASSIVE),
      CUITemplatesVisitor(&desktop),
      desktop(desktop),
      elements(kStatisticNames, kFigures)
{
    // Done in the body because the elements must already hold their names when the template
    // reports its windows to OnElementBound. Without templates the page stays empty.
    if (CUITemplates* templates = desktop.GetTemplates())
        templates->Instantiate(kGroup, *this, this, kLayer);
}

void CPlayerCharacterStatistics::OnElementBound(const std::string& name, CUIWindowElement* element)
{
    elements.Bind(name, element);
}

// Writes all figures from the counters as they stand at the call; later changes to the statistics
// need another call.
void CPlayerCharacterStatistics::Fill(const Logic::Kv::CWorldCharacterStatistics& statistics)
{
    auto c = [&](int32_t index) { return Counter(statistics, index); };
    for (uint32_t k = 0; k < kFigures; ++k) {
        elements.SetVisible(k, true);
        // This is -1 for figures 5, 6 and 8, so those need cases of their own that never pass it
        // to the counter lookup.
        const int32_t index = kStatisticCounters[k];
        switch (k) {
        case 5:
            elements.SetNarrowText(k, PercentText(c(8), c(7)).c_str());
            break;
        case 6:
            // With counter 10 at 3, counter 8 at 8 and counter 0 at 4 this is 3 of 12, "25 %".
            elements.SetNarrowText(k, PercentText(c(10), c(8) + c(0)).c_str());
            break;
        case 8: {
            // Counter 12 is divided by the sum of six others: 6 over a sum of 4 reads "1.50", and
            // a sum of zero reads "0.00".
            const uint32_t sum = c(30) + c(28) + c(7) + c(6) + c(1) + c(0);
            const float ratio = sum == 0 ? 0.0f : float(c(12)) / float(sum);
            elements.SetNarrowText(k, BaseFormat("%3.2f", ratio).c_str());
            break;
        }
        case 14:
        case 16:
        case 18:
        case 19:
        case 20:
        case 21:
        case 22:
            // Pairs a counter with the total of itself and its successor. Figure 14 reads counters
            // 20 and 21; at 3 and 4 it gets the pair 3 and 7.
            elements.SetNumberPairText(k, int32_t(c(index)), int32_t(c(index) + c(index + 1)), nullptr);
            break;
        default:
            elements.SetNumberText(k, int32_t(c(index)), nullptr);
            break;
        }
    }
}

CPlayerCharacterStats::CPlayerCharacterStats(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* game)
    : CUIWindow(rect, WF_PASSIVE),
      CUITemplatesVisitor(&desktop),
      desktop(desktop),
      game(game),
      elements(kStatsNames, uint32_t(std::size(kStatsNames)))
{
    if (CUITemplates* templates = desktop.GetTemplates())
        templates->Instantiate(kGroup, *this, this, kLayer);
}

void CPlayerCharacterStats::OnElementBound(const std::string& name, CUIWindowElement* element)
{
    elements.Bind(name, element);
}

void CPlayerCharacterStats::OnButtonBound(const std::string& name, CUIWindowButtonElement* button)
{
    // Bound both as a plain element, for visibility and enabling by slot, and as a button, because
    // FillTraits needs the button itself to set its tooltip.
    elements.Bind(name, button);
    elements.BindButton(name, button);
    if (CInterfaceData* data = desktop.GetInterfaceData())
        data->RegisterWindow(name, button);
}

// Rewrites the values that can change while the page is open. Without a character it returns early
// and leaves the former texts standing.
void CPlayerCharacterStats::FillValues()
{
    if (character == nullptr)
        return;
    using Logic::Kv::CWorldCharacter;
    const Logic::Kv::CWorldCharacterExperience& experience = character->GetExperience();
    const int32_t healthMaximum = character->GetBaseMaximum(CWorldCharacter::POINTS_HEALTH);
    const int32_t health = RoundHalfUp(character->GetPoints(CWorldCharacter::POINTS_HEALTH));
    elements.SetNumberText(kHealth, healthMaximum, nullptr);
    elements.SetNumberText(kHealthWound, health, nullptr);
    // Compares the rounded health, so a loss of less than half a point stays hidden: with a
    // maximum of 80, 79.6 points count as 80 and hide the figure, while 79.4 show 79.
    elements.SetVisible(kHealthWound, healthMaximum > health);
    elements.SetNumberPairText(kStamina, RoundHalfUp(character->GetPoints(CWorldCharacter::POINTS_STAMINA)),
                               character->GetBaseMaximum(CWorldCharacter::POINTS_STAMINA), nullptr);

    // The level is an offset into both the morale texts and the morale colours, so the two ranges
    // must list the levels in the same order.
    const int32_t morale = character->GetMoraleLevel();
    elements.SetText(kMorale, desktop.GetText(CDesktop::kMainText, kMoraleText + uint32_t(morale)));
    if (CUITemplates* templates = desktop.GetTemplates())
        elements.SetColor(kMorale, 1, templates->GetColor(kMoraleColour + uint32_t(morale)));

    for (int32_t i = 0; i < kValues; ++i) {
        const uint32_t u = uint32_t(i);
        elements.SetNumberText(kFirstAttribute + u, character->GetAttribute(i), nullptr);
        const int32_t wound = character->GetWound(i);
        // Shown as a deduction: a wound of 3 reads -3, and a wound of 0 is hidden by the next
        // call.
        elements.SetNumberText(kFirstAttributeWound + u, -wound, nullptr);
        elements.SetVisible(kFirstAttributeWound + u, wound != 0);
        const int32_t pending = experience.GetPendingAttribute(i);
        elements.SetSignedNumberText(kFirstAttributePending + u, pending);
        elements.SetVisible(kFirstAttributePending + u, pending != 0);

        elements.SetNumberText(kFirstSkill + u, character->GetSkill(i), nullptr);
        const int32_t pendingSkill = experience.GetPendingSkill(i);
        elements.SetSignedNumberText(kFirstSkillPending + u, pendingSkill);
        elements.SetVisible(kFirstSkillPending + u, pendingSkill != 0);
    }

    const int32_t level = experience.GetLevel();
    elements.SetNumberText(kLevel, level, nullptr);
    // The pair sets the points against the start of the next level. At the highest level there is
    // no next one, so that level's own start is used and GetLevelStart is not asked beyond
    // MAX_LEVEL.
    const int32_t next = std::min(level + 1, Logic::Kv::CWorldCharacterExperience::MAX_LEVEL);
    elements.SetNumberPairText(kExperience, experience.GetPoints(),
                               Logic::Kv::CWorldCharacterExperience::GetLevelStart(next), nullptr);
    elements.SetNumberText(kTrainingPoints, experience.GetUnspentPoints(), nullptr);
}

// Up needs an unspent point and a value that, with its pending increase, is still below the limit;
// a value one short of it with one pending is therefore locked. Down needs a pending increase, so
// training already applied can't be taken back here.
void CPlayerCharacterStats::UpdateTrainingButtons()
{
    if (character == nullptr)
        return;
    const Logic::Kv::CWorldCharacterExperience& experience = character->GetExperience();
    const bool points = experience.GetUnspentPoints() != 0;
    for (int32_t i = 0; i < kValues; ++i) {
        const uint32_t u = uint32_t(i);
        const int32_t pending = experience.GetPendingAttribute(i);
        // The limit is tested on the effective attribute, whereas FillValues displays
        // GetAttribute.
        elements.SetEnabled(kFirstAttributeUp + u,
                            character->GetEffectiveAttribute(i) + pending < kValueLimit && points);
        elements.SetEnabled(kFirstAttributeDown + u, pending != 0);
        const int32_t pendingSkill = experience.GetPendingSkill(i);
        elements.SetEnabled(kFirstSkillUp + u, character->GetSkill(i) + pendingSkill < kValueLimit && points);
        elements.SetEnabled(kFirstSkillDown + u, pendingSkill != 0);
    }
}

// The finish button appears as soon as one of the ten pending values is not zero, that is, while
// there is something for ApplyIncreases to apply.
void CPlayerCharacterStats::UpdateFinishButton()
{
    if (character == nullptr)
        return;
    const Logic::Kv::CWorldCharacterExperience& experience = character->GetExperience();
    bool pending = false;
    for (int32_t i = 0; i < kValues; ++i)
        pending = pending || experience.GetPendingAttribute(i) != 0 || experience.GetPendingSkill(i) != 0;
    elements.SetVisible(kTrainFinish, pending);
}

// Not part of Update, so it has to be called whenever the page gets another character. Traits
// beyond the third are not shown.
void CPlayerCharacterStats::FillTraits()
{
    // Everything is hidden before the null test, so that no character, or one with fewer traits,
    // doesn't leave the previous one's traits on the page.
    for (uint32_t n = 0; n < 3; ++n) {
        elements.SetVisible(kFirstTrait + n, false);
        elements.SetVisible(kFirstTraitToolTip + n, false);
    }
    if (character == nullptr)
        return;
    const std::vector<int32_t>& traits = character->GetTemplate().traits;
    for (uint32_t n = 0; n < 3 && n < traits.size(); ++n) {
        const STraitTexts texts = GetTraitTexts(traits[n]);
        elements.SetText(kFirstTrait + n, desktop.GetText(CDesktop::kMainText, texts.name));
        if (CUIWindowButtonElement* tip = elements.Button(kFirstTraitToolTip + n))
            tip->toolTip = desktop.GetText(CDesktop::kHelpText, texts.description);
        elements.SetVisible(kFirstTrait + n, true);
        elements.SetVisible(kFirstTraitToolTip + n, true);
    }
}

// Handles the training commands. Raising and lowering only move points between the unspent pool
// and the pending values; the finish command turns pending values into real ones through
// ApplyIncreases.
bool CPlayerCharacterStats::HandleCommand(uint32_t secondary, uint32_t command, uint32_t parameter)
{
    // The outer range relies on kFinishCommand being the lowest of these commands and kSkillDown
    // starting the highest block. It also caps the last branch, which tests only its lower end.
    if (character != nullptr && command >= kFinishCommand && command < kSkillDown + kValues) {
        Logic::Kv::CWorldCharacterExperience& experience = character->GetExperience();
        const int32_t points = experience.GetUnspentPoints();
        if (command == kFinishCommand) {
            // Does not return here: the command goes on to the base window, whose result is the
            // answer, unlike the raise and lower commands, which end with true.
            experience.ApplyIncreases(*character);
        } else if (command >= kAttributeUp && command < kAttributeUp + kValues) {
            // Passes the whole step to the experience object, while the other three blocks adjust
            // the pending value and the points themselves.
            experience.RaiseAttribute(int32_t(command - kAttributeUp), *character);
            return true;
        } else if (command >= kSkillUp && command < kSkillUp + kValues) {
            const int32_t i = int32_t(command - kSkillUp);
            const int32_t pending = experience.GetPendingSkill(i);
            // Repeats the test behind the button's enabled state, so the limit and the pool hold
            // whatever sent the command. The command counts as handled even when nothing changes.
            if (character->GetSkill(i) + pending < kValueLimit && points >= 1) {
                experience.SetPendingSkill(i, pending + 1);
                // Pending value and pool change together so their sum stays the same: 3 points and
                // 0 pending become 2 and 1, and lowering reverses it.
                experience.SetUnspentPoints(points - 1);
            }
            return true;
        } else if (command >= kAttributeDown && command < kAttributeDown + kValues) {
            const int32_t i = int32_t(command - kAttributeDown);
            const int32_t pending = experience.GetPendingAttribute(i);
            // Without this test, lowering a value with nothing pending would hand out a point that
            // was never spent.
            if (pending != 0) {
                experience.SetPendingAttribute(i, pending - 1);
                experience.SetUnspentPoints(points + 1);
            }
            return true;
        } else if (command >= kSkillDown) {
            const int32_t i = int32_t(command - kSkillDown);
            const int32_t pending = experience.GetPendingSkill(i);
            if (pending != 0) {
                experience.SetPendingSkill(i, pending - 1);
                experience.SetUnspentPoints(points + 1);
            }
            return true;
        } else {
            // 555 to 559, 565 to 569 and 575 to 579 name no training.
            return CUIWindow::HandleCommand(secondary, command, parameter);
        }
    }
    return CUIWindow::HandleCommand(secondary, command, parameter);
}

// The page is refreshed before the base window updates its children, so they work with current
// texts and button states in this frame.
bool CPlayerCharacterStats::Update(CUIControls& input, float dt)
{
    FillValues();
    UpdateTrainingButtons();
    UpdateFinishButton();
    return CUIWindow::Update(input, dt);
}

}  // namespace Client::Interface
