// Two small windows of the combat HUD: the squad selector (previous and
// next squad, the selected squad's name and, in plan mode, the button that
// shows or hides the command lines) and the edge markers, arrows along the
// border of the level's view that point at characters near the camera but
// off screen, tinted by side, with an icon for an offered interaction or
// the character's last event. A marker's click brings the camera there.
// Main thread only.
#pragma once

#include "math/MatVector.h"
#include "ui/UIColor.h"
#include "ui/UINamedElements.h"
#include "ui/UITemplates.h"
#include "ui/UIWindow.h"
#include "ui/UIWindowElements.h"

#include <array>
#include <cstdint>
#include <string>

namespace Game::Kv {
class CPlayer;
class CSystem;
}  // namespace Game::Kv

namespace Logic::Kv {
class CWorldCharacter;
}  // namespace Logic::Kv

namespace Client::Interface {

class CDesktop;

class CCombatHUDWindow : public CUIWindow, public CUITemplatesVisitor {
public:
    static constexpr uint32_t kGroup = 141;
    enum ESlot : uint32_t { kToggle = 0, kPreviousSquad, kSelectedSquad, kNextSquad, kSlotCount };
    static const char* const kElementNames[kSlotCount];
    // Captions and tool tips of the toggle button: lines shown / hidden.
    static constexpr uint32_t kShownCaption = 795, kHiddenCaption = 794;
    static constexpr uint32_t kShownHelp = 60, kHiddenHelp = 59;

    CCombatHUDWindow(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* game);
    ~CCombatHUDWindow() override;

    void OnElementBound(const std::string& name, CUIWindowElement* element) override;
    void OnButtonBound(const std::string& name, CUIWindowButtonElement* button) override;

    void ShowToggleButton(bool show);
    // Names the squad; the name is formatted again only for another squad.
    void SetSquad(int32_t index);
    void SetCommandLinesShown(bool shown);

    CUIWindowButtonElement* GetToggleButton() const { return toggleButton; }

    CDesktop& desktop;
    Game::Kv::CSystem* game;
    CUINamedElements elements;

private:
    CUIWindowButtonElement* toggleButton = nullptr;
    // The squad whose name the element was last given, and that name.
    int32_t shownSquad = -1;
    std::u16string shownSquadName;
};

class CCombatMarkerItemWindow : public CUIWindowButtonElement {
public:
    static constexpr int16_t kSize = 32;
    static constexpr uint8_t kLayer = 50;
    static constexpr uint32_t kCommand = 125;
    // A character's last event shows this long; an offered interaction
    // shows as long as it is offered.
    static constexpr float kEventIconTime = 12.0f;
    static constexpr float kInteractionIconTime = 100.0f;
    static constexpr float kIconFadeTime = 0.5f;
    static constexpr float kLitBrightness = 1.35f;
    // Help texts of the tool tip by side.
    static constexpr uint32_t kOwnSideHelp = 309, kEnemyHelp = 310, kNeutralHelp = 308, kOtherHelp = 311;

    CCombatMarkerItemWindow(CDesktop& desktop, CUIFontOutput* output, uint32_t index);

    void Draw(CUIDisplay& display) override;
    void SetPlayer(bool selected, const Game::Kv::CPlayer& player, int32_t interactionIcon);
    // Turns the arrow to point from the centre to the point on the border.
    void PointFrom(const CMatVector2& centre, int32_t x, int32_t y);

    CDesktop& desktop;
    // Radians; 0 points right, counter-clockwise on the screen.
    float angle = 0.0f;
    CMatVector3 worldPosition;
    int32_t icon = -1;
    float iconTime = -1.0f;
    SUIColorRecord colour;

protected:
    EInputPass InputPass() const override;

private:
    // The character and side the tool tip was last made for, and the tip made.
    const Logic::Kv::CWorldCharacter* tipCharacter = nullptr;
    int32_t tipCharacterId = 0;
    int32_t tipSide = 0;
    std::u16string tipText;
    // What the arrow was last turned for, and the angle it got; a marker
    // mostly stays where it is from frame to frame.
    bool pointed = false;
    CMatVector2 pointedCentre;
    int32_t pointedX = 0, pointedY = 0;
    float pointedAngle = 0.0f;
};

class CCombatMarkerWindow : public CUIWindow {
public:
    static constexpr int32_t kMarkerCount = 70;
    static constexpr float kReach = 1500.0f;
    // The arrows sit this far inside the window's edge; a point less than
    // kZone outside that inner border still counts as seen.
    static constexpr int16_t kInset = 16, kZone = 40;

    CCombatMarkerWindow(CDesktop& desktop, const SUIRect& rect);
    ~CCombatMarkerWindow() override;

    void UpdateMarkers(Game::Kv::CSystem* game);
    // Null for an index of no marker.
    CCombatMarkerItemWindow* GetMarker(uint32_t index) const
    {
        return index < markers.size() ? markers[index] : nullptr;
    }
    int32_t GetShownCount() const { return shown; }

    // The template image of an interaction index (1-5); -1 for none.
    static int32_t InteractionIcon(int32_t interaction);

    CDesktop& desktop;

private:
    // Owned here. Only the shown ones, markers[0, shown), are children: the
    // hidden rest of the pool stays out of every pass over the tree.
    std::array<CCombatMarkerItemWindow*, kMarkerCount> markers{};
    int32_t shown = 0;
};

}  // namespace Client::Interface
