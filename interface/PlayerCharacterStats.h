// Two pages of the character sheet: the stats page with health, stamina,
// morale, attributes, skills, level, experience and traits, where the
// player spends training points, and the statistics page with 23 figures of
// the mercenary's record. The sheet builds both as its children and shows
// one page at a time. Main thread only.
#pragma once

#include "ui/UINamedElements.h"
#include "ui/UITemplates.h"
#include "ui/UIWindow.h"

#include <array>
#include <cstdint>
#include <string>

namespace Game::Kv {
class CSystem;
}

namespace Logic::Kv {
class CWorldCharacter;
class CWorldCharacterStatistics;
}  // namespace Logic::Kv

namespace Client::Interface {

class CDesktop;

// Points as the sheet shows them: the integer part, plus one from a
// fraction of a half.
int32_t RoundHalfUp(float value);

// The main and help texts of a trait code; main 1360 and help 1296 for a
// code the table does not know.
struct STraitTexts {
    uint32_t name;
    uint32_t description;
};
STraitTexts GetTraitTexts(int32_t trait);

class CPlayerCharacterStatistics : public CUIWindow, public CUITemplatesVisitor {
public:
    static constexpr uint32_t kGroup = 156;
    static constexpr uint32_t kLayer = 61;
    static constexpr uint32_t kFigures = 23;

    CPlayerCharacterStatistics(CDesktop& desktop, const SUIRect& rect);

    void OnElementBound(const std::string& name, CUIWindowElement* element) override;
    // Every figure shown and set from the record's counters.
    void Fill(const Logic::Kv::CWorldCharacterStatistics& statistics);

    CDesktop& desktop;
    CUINamedElements elements;
};

class CPlayerCharacterStats : public CUIWindow, public CUITemplatesVisitor {
public:
    static constexpr uint32_t kGroup = 147;
    static constexpr uint32_t kLayer = 61;
    static constexpr uint32_t kFinishCommand = 549;
    static constexpr uint32_t kAttributeUp = 550, kSkillUp = 560, kAttributeDown = 570, kSkillDown = 580;
    static constexpr uint32_t kMoraleText = 726;
    static constexpr uint32_t kMoraleColour = 29;
    // Slots of the named-element table.
    enum ESlot : uint32_t {
        kHealth = 0,
        kHealthWound = 1,
        kStamina = 2,
        kMorale = 3,
        kFirstAttribute = 4,
        kFirstSkill = 9,
        kLevel = 14,
        kExperience = 15,
        kTrainingPoints = 16,
        kFirstTrait = 17,
        kFirstTraitToolTip = 20,
        kTrainFinish = 23,
        kFirstAttributeUp = 24,
        kFirstSkillUp = 29,
        kFirstAttributeDown = 34,
        kFirstSkillDown = 39,
        kFirstAttributeWound = 44,
        kFirstAttributePending = 49,
        kFirstSkillPending = 54,
        kTabContainer = 59,
    };

    CPlayerCharacterStats(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* game);

    void OnElementBound(const std::string& name, CUIWindowElement* element) override;
    void OnButtonBound(const std::string& name, CUIWindowButtonElement* button) override;
    bool HandleCommand(uint32_t secondary, uint32_t command, uint32_t parameter) override;
    bool Update(CUIControls& input, float dt) override;
    using CUIWindow::Update;

    void SetCharacter(Logic::Kv::CWorldCharacter* shown) { character = shown; }
    Logic::Kv::CWorldCharacter* GetCharacter() const { return character; }

    void FillValues();
    void UpdateTrainingButtons();
    void FillTraits();
    void UpdateFinishButton();

    CDesktop& desktop;
    Game::Kv::CSystem* game;
    CUINamedElements elements;

private:
    Logic::Kv::CWorldCharacter* character = nullptr;
};

}  // namespace Client::Interface
