/*
 * Keeps the squad selector's texts current and turns off-screen characters into arrows on the
 * border of the view. UpdateMarkers hands out a fixed pool of marker buttons from the front on
 * each call: it filters the characters, projects them to the screen, clips the line from the
 * centre to the border, then turns, places and fills the next marker. Only markers in use are
 * children of the window, so the count of shown ones also decides who deletes what. Names, tool
 * tips and angles are cached beside a copy of the result and are made again when the input changes
 * or the result was overwritten.
 */
#include "interface/CombatHUDWindows.h"

#include "base/BaseFormat.h"
#include "base/BaseLog.h"
#include "base/BaseString.h"
#include "game/Combat.h"
#include "game/KvSystem.h"
#include "game/MouseControl.h"
#include "game/Player.h"
#include "game/PlayerFeedback.h"
#include "interface/CombatHUD.h"
#include "interface/Desktop.h"
#include "interface/InterfaceData.h"
#include "logic/System.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/PlayerSquad.h"
#include "logic/world/CharacterDatabase.h"
#include "logic/world/WorldCharacter.h"
#include "math/MatRect.h"
#include "math/MatScalar.h"
#include "ui/UIFontOutput.h"

#include <bit>
#include <cmath>

namespace Client::Interface {

// --- squad selector -------------------------------------------------------------------

const char* const CCombatHUDWindow::kElementNames[kSlotCount] = {"CHUD_ToggleActionBar", "CHUD_PrevSquad",
                                                                 "CHUD_SelectedSquad", "CHUD_NextSquad"};

// Passes itself to the template set both as window and as visitor; toggleButton and elements are
// initialised before the body, so what is bound meanwhile is kept. The toggle button starts hidden
// until ShowToggleButton is called.
CCombatHUDWindow::CCombatHUDWindow(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* game)
    : CUIWindow(rect, WF_PASSIVE),
      CUITemplatesVisitor(&desktop),
      desktop(desktop),
      game(game),
      elements(kElementNames, kSlotCount)
{
    if (desktop.GetTemplates() != nullptr)
        desktop.GetTemplates()->Instantiate(kGroup, *this, this, 0);
    elements.SetVisible(kToggle, false);
}

CCombatHUDWindow::~CCombatHUDWindow() = default;

void CCombatHUDWindow::OnElementBound(const std::string& name, CUIWindowElement* element)
{
    elements.Bind(name, element);
}

// Keeps the toggle button for SetCommandLinesShown, which does nothing while it is null, and
// registers each button by name with the interface data if that exists.
void CCombatHUDWindow::OnButtonBound(const std::string& name, CUIWindowButtonElement* button)
{
    if (UINameEquals(kElementNames[kToggle], name))
        toggleButton = button;
    elements.BindButton(name, button);
    if (desktop.GetInterfaceData() != nullptr)
        desktop.GetInterfaceData()->RegisterWindow(name, button);
}

void CCombatHUDWindow::ShowToggleButton(bool show)
{
    elements.SetVisible(kToggle, show);
}

void CCombatHUDWindow::SetSquad(int32_t index)
{
    // Set every frame: the name is made again only for another squad, or
    // when its text was written over.
    CUIWindowElement* element = elements.Element(kSelectedSquad);
    if (element == nullptr || (index == shownSquad && BaseSameText(element->text, shownSquadName)))
        return;
    element->text = desktop.FormatSquadName(index);
    shownSquad = index;
    // A copy of what was written, so that the next call notices when something else has changed
    // the element's text.
    shownSquadName = element->text;
}

// Caption and tool tip follow the present state: shown lines take texts 795 and 60, hidden ones
// 794 and 59.
void CCombatHUDWindow::SetCommandLinesShown(bool shown)
{
    if (toggleButton == nullptr)
        return;
    toggleButton->text = desktop.GetText(CDesktop::kMainText, shown ? kShownCaption : kHiddenCaption);
    toggleButton->toolTip = desktop.GetText(CDesktop::kHelpText, shown ? kShownHelp : kHiddenHelp);
}

// --- markers --------------------------------------------------------------------------

namespace {

// Template colours of the sides.
// The font output's colour of a disabled marker.
constexpr int32_t kDisabledColour = 11;
constexpr uint32_t kOwnSelectedColour = 16, kOwnColour = 17, kEnemyColour = 20, kNeutralSelectedColour = 19,
                   kNeutralColour = 18, kOtherColour = 34;

// A rectangle of the size centred on the point.
SUIRect CentredOn(int32_t x, int32_t y, const SUIRect& image)
{
    const int32_t w = image.right - image.left, h = image.bottom - image.top;
    // Right and bottom are reckoned from left and top, so an odd size survives the halving: a
    // width of 33 around x 100 gives 84 to 117.
    const int16_t left = int16_t(x - w / 2), top = int16_t(y - h / 2);
    return SUIRect{left, top, int16_t(left + w), int16_t(top + h)};
}

}  // namespace

// The pool index becomes the button's parameter, so a click's command 125 tells which marker was
// meant and GetMarker can find it.
CCombatMarkerItemWindow::CCombatMarkerItemWindow(CDesktop& desktop, CUIFontOutput* output, uint32_t index)
    : CUIWindowButtonElement(SUIRect{0, 0, kSize, kSize}, output, kCommand), desktop(desktop)
{
    parameter = index;
    layer = kLayer;
}

// Called for each shown marker on every update, it sets picture, position, colour and tool tip
// anew. An offered interaction takes precedence over the character's last event.
void CCombatMarkerItemWindow::SetPlayer(bool selected, const Game::Kv::CPlayer& player, int32_t interactionIcon)
{
    icon = interactionIcon;
    // Set back to 100 on each call, so an offered interaction never gets down to the fading time
    // in Draw. A time of -1 draws no icon.
    iconTime = interactionIcon != -1 ? kInteractionIconTime : -1.0f;
    worldPosition = player.GetPosition();

    const Logic::Kv::CWorldCharacter& character = player.GetLogicPlayer().GetCharacter();
    const int32_t side = character.GetFaction();
    uint32_t colourId = kOtherColour;
    uint32_t help = kOtherHelp;
    // Side 1 has a single colour whether selected or not. A side not listed keeps the colour and
    // help set above.
    switch (side) {
    case 0:
        colourId = selected ? kOwnSelectedColour : kOwnColour;
        help = kOwnSideHelp;
        break;
    case 1:
        colourId = kEnemyColour;
        help = kEnemyHelp;
        break;
    case 2:
    case 3:
        colourId = selected ? kNeutralSelectedColour : kNeutralColour;
        help = kNeutralHelp;
        break;
    default:
        break;
    }
    // The markers are given their characters every frame; a character keeps
    // its name for its life, so the tip is made again only for another
    // character or side, or when it was written over.
    if (&character != tipCharacter || character.GetId() != tipCharacterId || side != tipSide ||
        !BaseSameText(toolTip, tipText)) {
        // Only the own side's help text is a format that takes the name, hence only this one is
        // cut to length.
        if (help == kOwnSideHelp) {
            toolTip = BaseFormat(std::u16string_view(desktop.GetText(CDesktop::kHelpText, help)),
                                 BaseStringToWString(character.GetName()));
            if (toolTip.size() > CCombatHUD::kEventUnits - 1)
                toolTip.resize(CCombatHUD::kEventUnits - 1);
        } else {
            toolTip = desktop.GetText(CDesktop::kHelpText, help);
        }
        // Address and id are both kept, since a new character could come to lie at the address of
        // a deleted one.
        tipCharacter = &character;
        tipCharacterId = character.GetId();
        tipSide = side;
        tipText = toolTip;
    }
    colour = desktop.GetTemplates() != nullptr ? desktop.GetTemplates()->GetColor(colourId) : SUIColorRecord();

    // The icon runs out as the event ages: at age 11.75 there is 0.25 left, which Draw shows at
    // half strength, and past 12 the time is negative and nothing is drawn.
    if (icon == -1 && player.GetLastEvent() != Game::Kv::CPlayer::kNoLastEvent) {
        icon = CCombatHUD::GetEventImage(player.GetLastEvent());
        iconTime = kEventIconTime - player.GetLastEventAge();
    }
}

CUIWindow::EInputPass CCombatMarkerItemWindow::InputPass() const
{
    return PassOf<CCombatMarkerItemWindow>(EInputPass::Button);
}

// Draws the turned arrow and, on the layer above, the upright icon. Disabled excludes pressed and
// hovered, and pressed excludes hovered.
void CCombatMarkerItemWindow::Draw(CUIDisplay& display)
{
    if (fontOutput == nullptr)
        return;
    const bool disabled = HasFlag(WF_DISABLED);
    const bool pressed = !disabled && HasFlag(WF_PRESSED);
    const bool hovered = !disabled && !pressed && HasFlag(WF_MOUSE_OVER);
    SUIColorRecord tint = disabled ? fontOutput->GetColor(kDisabledColour) : colour;
    SUIPoint shift{0, 0};
    if (pressed || hovered) {
        tint.ScaleBrightness(kLitBrightness);
        shift = pressed ? fontOutput->pressShift : fontOutput->hoverShift;
    }
    // A lit marker goes one layer up, so that its arrow lies over those of its neighbours.
    const int32_t arrowLayer = layer + (pressed || hovered ? 1 : 0);
    const int32_t cx = (rect.left + rect.right) / 2 + shift.x, cy = (rect.top + rect.bottom) / 2 + shift.y;

    SUIRect source;
    // Image 3 is the pressed arrow and 1 the disabled one; a hovered arrow keeps image 0 and
    // differs by brightness and shift.
    if (CDspTexture* arrow = fontOutput->FindImage(pressed ? 3 : disabled ? 1 : 0, source))
        display.AddRotatedQuad(CentredOn(cx, cy, source), arrow, source, tint, angle, arrowLayer);

    if (icon == -1 || !(iconTime > 0.0f) || desktop.GetTemplates() == nullptr)
        return;
    const SUITemplateImage* image = desktop.GetTemplates()->FindImage(uint32_t(icon));
    if (image == nullptr)
        return;
    SUIColorRecord iconTint = tint;
    // Twice the remaining time runs from 1 at 0.5 down to 0, so the fade begins without a jump.
    if (iconTime < kIconFadeTime)
        iconTint.ScaleAlpha(2.0f * iconTime);
    display.AddQuad(CentredOn(cx, cy, image->rect), image->texture, image->rect, iconTint, true, arrowLayer + 1);
}

CCombatMarkerWindow::CCombatMarkerWindow(CDesktop& desktop, const SUIRect& rect)
    : CUIWindow(rect, WF_PASSIVE), desktop(desktop)
{
    // A template set without the markers' font output shows no markers.
    CUIFontOutput* output = desktop.GetFontOutput("CombatMarker");
    if (output == nullptr) {
        BaseLog("interface: no font output \"CombatMarker\"; the combat HUD shows no edge markers");
        return;
    }
    // The whole pool is made at once, hidden and outside the tree. If the font output was missing,
    // markers[0] stays null, which is what UpdateMarkers tests before it does anything.
    for (uint32_t i = 0; i < uint32_t(kMarkerCount); ++i) {
        markers[i] = new CCombatMarkerItemWindow(desktop, output, i);
        SetVisible(markers[i], false);
    }
}

// The shown markers are children and go with DestroyChildren; the loop deletes the rest of the
// pool. The split at shown must match the tree exactly, or a marker would be deleted twice or not
// at all.
CCombatMarkerWindow::~CCombatMarkerWindow()
{
    DestroyChildren();
    for (size_t i = size_t(shown); i < markers.size(); ++i)
        delete markers[i];
}

// Index 0 and anything outside the table give -1, no icon; index 2 gives image 382.
int32_t CCombatMarkerWindow::InteractionIcon(int32_t interaction)
{
    constexpr int32_t kIcons[] = {-1, 381, 382, 430, 431, 429};
    return interaction >= 0 && interaction < int32_t(std::size(kIcons)) ? kIcons[interaction] : -1;
}

void CCombatMarkerItemWindow::PointFrom(const CMatVector2& centre, int32_t x, int32_t y)
{
    // Worked out again unless the same point was asked for and the angle
    // was not written over since.
    const auto same = [](float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); };
    // Compares the bits, so a value counts as unchanged only when it is exactly the same one.
    if (pointed && x == pointedX && y == pointedY && same(centre.x, pointedCentre.x) &&
        same(centre.y, pointedCentre.y) && same(angle, pointedAngle))
        return;
    // Screen y grows downwards, so the y difference is taken the other way round. From centre
    // (400, 300) to (400, 16) it is atan2(284, 0), about 1.57, straight up.
    angle = MatAtan2(centre.y - float(y), float(x) - centre.x);
    pointed = true;
    pointedCentre = centre;
    pointedX = x;
    pointedY = y;
    pointedAngle = angle;
}

void CCombatMarkerWindow::UpdateMarkers(Game::Kv::CSystem* game)
{
    Game::Kv::CCombat* combat = game != nullptr ? game->GetCombat() : nullptr;
    Logic::Kv::CSystem* rules = game != nullptr ? game->GetKvLogicSystem() : nullptr;
    // The count of markers now in the tree. Starting again from 0 means that without a combat the
    // closing loop takes all of them out.
    const int32_t attached = shown;
    shown = 0;
    if (combat != nullptr && markers[0] != nullptr) {
        // For a window from 0 to 800 across, the arrows sit between 16 and 784 and the zone
        // reaches from -24 to 824. A character at x 810 is thus still taken as seen and gets no
        // arrow.
        const CMatRect inner(float(rect.left + kInset), float(rect.top + kInset), float(rect.right - kInset),
                             float(rect.bottom - kInset));
        const float zoneLeft = inner.left - kZone, zoneTop = inner.top - kZone, zoneRight = inner.right + kZone,
                    zoneBottom = inner.bottom + kZone;
        const CMatVector2 centre((inner.left + inner.right) * 0.5f, (inner.top + inner.bottom) * 0.5f);
        const CMatVector3& focus = game->GetStrategyCamera().focusPoint;
        Game::Kv::CPlayerControlMouse* mouse = game->GetMouseControl();
        const Logic::Kv::CPlayerSquad* squad = mouse != nullptr ? mouse->GetCurrentSquad() : nullptr;

        for (const auto& [id, player] : combat->GetCharacters()) {
            // A full pool ends the search; the characters come in the container's order, not by
            // distance.
            if (shown >= kMarkerCount)
                break;
            const uint32_t state = player->GetStateFlags();
            if ((state & Game::Kv::CPlayer::kShown) == 0 || (state & Game::Kv::CPlayer::kKilled) != 0)
                continue;
            Logic::Kv::CPlayer& logic = player->GetLogicPlayer();
            int32_t interaction = -1;
            const int32_t role = logic.GetCharacter().GetTemplate().faction;
            // Roles 5 and 1 are asked for an interaction. Without one, role 5 gets no marker at
            // all, while role 1 still gets an arrow.
            if (role == 5 || role == 1) {
                const int32_t index =
                    rules != nullptr ? Game::Kv::CPlayerFeedbackDisplay::GetMarkerState(*rules, logic) : 0;
                if (index != 0)
                    interaction = InteractionIcon(index);
                else if (role == 5)
                    continue;
            }
            const CMatVector3& at = player->GetPosition();
            // Distance on the x-z plane from the camera's focus point; height doesn't count.
            const float dx = at.x - focus.x, dz = at.z - focus.z;
            const float d = std::sqrt(dx * dx + dz * dz);
            if (!(d < kReach))
                continue;
            const SUIPoint screen = desktop.WorldToScreenClamped(at);
            if (screen.x >= zoneLeft && screen.x < zoneRight && screen.y >= zoneTop && screen.y < zoneBottom)
                continue;

            CMatVector2 from = centre, to(float(screen.x), float(screen.y));
            // The centre lies inside the inner border, so clipping moves only the far end, which
            // becomes the arrow's place. A point beyond the view thus lands on the border in its
            // own direction.
            MatClipSegmentToRect(inner, from, to);
            const int32_t x = int32_t(to.x), y = int32_t(to.y);
            CCombatMarkerItemWindow& marker = *markers[size_t(shown)];
            marker.PointFrom(centre, x, y);
            marker.rect = SUIRect{int16_t(x - CCombatMarkerItemWindow::kSize / 2),
                                  int16_t(y - CCombatMarkerItemWindow::kSize / 2),
                                  int16_t(x + CCombatMarkerItemWindow::kSize / 2),
                                  int16_t(y + CCombatMarkerItemWindow::kSize / 2)};
            const bool selected = squad != nullptr && Logic::Kv::ControlListContainsPlayer(squad->secondList, logic);
            marker.SetPlayer(selected, *player, interaction);
            // Fades with distance: 750 of the 1500 reach gives 0.5. The reach test above keeps the
            // value over 0.
            marker.SetAlpha(1.0f - d / kReach, true);
            // A marker in the tree is shown; one joining it is shown now.
            if (shown >= attached) {
                AddChild(&marker);
                SetVisible(&marker, true);
            }
            ++shown;
        }
    }
    // The markers no longer shown leave the tree, last first.
    for (int32_t i = attached - 1; i >= shown; --i) {
        SetVisible(markers[size_t(i)], false);
        RemoveChild(markers[size_t(i)]);
    }
}

}  // namespace Client::Interface
