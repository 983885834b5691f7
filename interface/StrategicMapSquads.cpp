/*
 * Fills the strategic map's squad panels from the game rules: a list of the player's active
 * squads, and a window for one squad with a row per member. Both rebuild their contents in every
 * Update, so the rules stay the single source and the panels keep little beyond selection and
 * portrait state. Each panel instantiates a template group in its constructor, and its named
 * elements are bound then and addressed by index afterwards. Clicks come back through
 * HandleCommand with the row number as parameter. Portraits are rendered apart from Update,
 * through UpdatePreviews, when a row is marked for redraw.
 */
#include "interface/StrategicMapSquads.h"

#include "display/DspTexture.h"
#include "game/KvSystem.h"
#include "interface/CharacterPreview.h"
#include "interface/Desktop.h"
#include "interface/PlayerCharacter.h"
#include "interface/PlayerCharacterStats.h"
#include "logic/System.h"
#include "logic/world/World.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldLocations.h"
#include "logic/world/WorldMap.h"
#include "logic/world/WorldObjectLocation.h"
#include "logic/world/WorldObjectSquad.h"
#include "logic/world/WorldTroopManager.h"
#include "math/MatVector.h"
#include "navigation/NavMesh.h"
#include "ui/UIWindowElements.h"

#include <algorithm>
#include <vector>

namespace Client::Interface {

namespace {

// Bases of text ranges: the location id, squad state or area number is added to get the text id,
// so state 2 reads text 434. The state range has room for 0 to 7 before it would run into the area
// texts at 440.
constexpr uint32_t kLocationNameText = 220;
constexpr uint32_t kStateText = 432;
constexpr uint32_t kAreaText = 440;
// The squads' path preset and its search extents.
constexpr int kAreaFilter = 6;
constexpr int kAreaExtents = 6;
// Map units per game second to km/h on the world map's scale.
constexpr float kKilometresPerHour = 3.6f * 35.0f;
// The visibility radius, in map units, at which the squad window shows 0 % camouflage.
constexpr float kFullCamouflageRange = 80.0f;

// The rules or their world may not exist yet, so the result can be null and callers test it each
// time instead of keeping the pointer.
Logic::Kv::CWorld* WorldOf(Game::Kv::CSystem* game)
{
    Logic::Kv::CSystem* rules = game != nullptr ? game->GetKvLogicSystem() : nullptr;
    return rules != nullptr ? rules->GetWorld() : nullptr;
}

// The picture of what a squad does, normal or selected; 0 for a state
// without one.
uint32_t StateImageId(int32_t state, bool selected)
{
    // States 1 and 4 share a picture. The 0 for other states is a signal to the callers, which
    // hide the order icon on it.
    switch (state) {
    case 1:
    case 4:
        return selected ? 236 : 235;
    case 2:
        return selected ? 234 : 233;
    case 3:
        return selected ? 232 : 231;
    default:
        return 0;
    }
}

const SUITemplateImage* FindTemplateImage(const CDesktop& desktop, uint32_t id)
{
    // An id of 0 stands for "no picture" and gives null without a lookup, as do missing templates.
    const CUITemplates* templates = desktop.GetTemplates();
    return templates != nullptr && id != 0 ? templates->FindImage(id) : nullptr;
}

// The name of the place nearest to the squad; "-" in a world without places.
std::u16string NearestPlaceName(const CDesktop& desktop, const Logic::Kv::CWorldObjectSquad& squad)
{
    const Logic::Kv::CWorldMap* map = squad.GetWorldMap();
    const Logic::Kv::CWorldObjectLocation* nearest =
        map != nullptr ? map->GetLocations().FindNearestLocation(squad.GetPosition(), false) : nullptr;
    if (nearest == nullptr)
        return u"-";
    return desktop.GetText(CDesktop::kMainText, uint32_t(kLocationNameText + nearest->GetId()));
}

// The terrain area under the point; 0 when the mesh has no polygon near it.
int32_t AreaUnder(Logic::Kv::CWorldMap* map, const CMatVector2& point)
{
    CNavMesh* mesh = map != nullptr ? map->GetNavMesh() : nullptr;
    if (mesh == nullptr)
        return 0;
    // The map's second coordinate goes into the mesh's z; the height is 0, so the search extents
    // have to bridge the difference to the mesh surface.
    CMatVector3 position(point.x, 0.0f, point.y);
    uint32_t ref = 0;
    if (!mesh->FindNearestPolyWithExtents(position, ref, kAreaFilter, kAreaExtents) || ref == 0)
        return 0;
    return mesh->GetPolyArea(ref);
}

// Which camouflage picture the terrain shows by area: -1 keeps the last.
constexpr int32_t kTerrainCamouflage[7] = {-1, 2, 1, 3, 1, 3, 2};
// No terrain entry has the value 0, so this picture appears at night alone.
constexpr int32_t kNightCamouflage = 0;

// A product taken as a 16-bit value, divided with truncation.
int16_t BarLength(int16_t full, int32_t percent)
{
    // With a full width of 150 and 50 percent the product 7500 gives 75 pixels. The product has to
    // stay below 32768 to survive the 16-bit step, which at 100 percent allows full widths up to
    // 327 pixels.
    return int16_t(int16_t(int32_t(full) * percent) / 100);
}

}  // namespace

// These names tie the template's elements to the indices used in the code, such as kName. The
// order of each table must stay in step with those constants, or texts and images land on the
// wrong element.
const std::array<const char*, CStrategicMapSquadListItemWindow::kElementCount>
    CStrategicMapSquadListItemWindow::kElementNames = {"MSQLITEM_Name",     "MSQLITEM_SelectButton", "MSQLITEM_Count",
                                                       "MSQLITEM_Location", "MSQLITEM_OrderIcon",    "MSQLITEM_Letter"};
const std::array<const char*, CStrategicMapSquadListWindow::kElementCount>
    CStrategicMapSquadListWindow::kElementNames = {"MSQLST_Background", "MSQLST_BackgroundFrame"};
const std::array<const char*, CStrategicMapSquadMemberItem::kElementCount>
    CStrategicMapSquadMemberItem::kElementNames = {"MSQM_Name",      "MSQM_InventoryButton", "MSQM_SelectButton",
                                                   "MSQM_Portrait",  "MSQM_HealthBar",       "MSQM_HealthBarBG",
                                                   "MSQM_EnergyBar", "MSQM_EnergyBarBG"};
const std::array<const char*, CStrategicMapSquadWindow::kElementCount> CStrategicMapSquadWindow::kElementNames = {
    "MSQ_Count",        "MSQ_Name",         "MSQ_Camoflage",  "MSQ_Camoflage_Icon",  "MSQ_Symbol",
    "MSQ_Speed",        "MSQ_Terrain",      "MSQ_Occupation", "MSQ_Location",        "MSQ_Button_Leave",
    "MSQ_Button_Stop",  "MSQ_OrderIcon",    "MSQ_BackgroundImage", "MSQ_BackgroundFrame", "MSQ_MercFrame"};

// --- the panels' common part ---------------------------------------------------------

CStrategicMapSquadPanel::CStrategicMapSquadPanel(CDesktop& desktop, const SUIRect& rect, const char* const* names,
                                                 uint32_t count, uint32_t group, uint32_t layerOffset, int32_t index)
    : CUIWindow(rect, 0), CUITemplatesVisitor(&desktop), desktop(desktop), index(index), elements(names, count)
{
    // The bind functions are final: the ones called here are the ones every
    // panel has.
    if (desktop.GetTemplates() != nullptr)
        desktop.GetTemplates()->Instantiate(group, *this, this, layerOffset);
}

// Reached while the base constructor instantiates the templates, so derived constructors can
// already use the bound elements in their bodies.
void CStrategicMapSquadPanel::OnElementBound(const std::string& name, CUIWindowElement* element)
{
    elements.Bind(name, element);
}

// In a row panel the button's parameter becomes the row index, which is how the owning window
// learns from a command which row was clicked. A panel with a negative index leaves the parameter
// alone.
void CStrategicMapSquadPanel::OnButtonBound(const std::string& name, CUIWindowButtonElement* button)
{
    elements.BindButton(name, button);
    if (index >= 0)
        button->parameter = uint32_t(index);
}

// --- list rows -----------------------------------------------------------------------

CStrategicMapSquadListItemWindow::CStrategicMapSquadListItemWindow(CDesktop& desktop, const SUIRect& rect,
                                                                   int32_t index)
    : CStrategicMapSquadPanel(desktop, rect, kElementNames, kGroup, kLayerOffset, index)
{
}

// Called for each listed squad on every update of the list, so it has to set everything that can
// differ between squads: a row may show another squad than it did a frame ago. The icon is hidden
// for a state without a picture and has to be shown again when the state changes back.
void CStrategicMapSquadListItemWindow::SetSquad(const Logic::Kv::CWorldObjectSquad& squad, bool on)
{
    selected = on;
    elements.SetHighlighted(kSelectButton, on);
    elements.SetNumberText(kCount, squad.GetMemberCount(), "");
    elements.SetText(kName, desktop.FormatSquadName(squad.GetId()));
    elements.SetText(kOrderIcon, desktop.GetText(CDesktop::kMainText, uint32_t(kStateText + squad.GetState())));
    elements.SetText(kLocation, NearestPlaceName(desktop, squad));
    const SInterfaceIcon letter = GetWorldMapIcon(desktop, squad.GetId(), true, on);
    if (letter.texture != nullptr)
        elements.SetImage(kLetter, letter.texture, letter.rect);
    const uint32_t stateImage = StateImageId(squad.GetState(), on);
    if (stateImage == 0) {
        elements.SetVisible(kOrderIcon, false);
    } else if (const SUITemplateImage* image = FindTemplateImage(desktop, stateImage)) {
        elements.SetImage(kOrderIcon, image->texture, image->rect);
        elements.SetVisible(kOrderIcon, true);
    }
}

// --- the list ------------------------------------------------------------------------

CStrategicMapSquadListWindow::CStrategicMapSquadListWindow(CDesktop& desktop, const SUIRect& rect,
                                                           Game::Kv::CSystem* gameSystem)
    : CStrategicMapSquadPanel(desktop, rect, kElementNames, kGroup, kLayerOffset), gameSystem(gameSystem)
{
}

// Translates a clicked row into a squad id and hands it to the parent as kSelectCommand. A row
// number that no longer matches a squad, or a missing world, is consumed without effect.
bool CStrategicMapSquadListWindow::HandleCommand(uint32_t secondary, uint32_t command, uint32_t parameter)
{
    if (command != kRowCommand)
        return CUIWindow::HandleCommand(secondary, command, parameter);
    Logic::Kv::CWorld* world = WorldOf(gameSystem);
    if (world == nullptr)
        return true;
    // Rows are numbered over the active squads, in the same order and with the same filter as in
    // Update; the two loops must change together. With squads active, inactive, active, row 1
    // means the third squad.
    uint32_t listed = 0;
    for (const auto& squad : world->GetTroopManager().GetPlayerSquads()) {
        if (!squad->IsActive())
            continue;
        if (listed++ == parameter) {
            if (CUIWindow* parent = GetParent())
                parent->HandleCommand(0, kSelectCommand, uint32_t(squad->GetId()));
            break;
        }
    }
    return true;
}

bool CStrategicMapSquadListWindow::Update(CUIControls& input, float dt)
{
    if (Logic::Kv::CWorld* world = WorldOf(gameSystem)) {
        size_t listed = 0;
        for (const auto& squad : world->GetTroopManager().GetPlayerSquads()) {
            if (!squad->IsActive())
                continue;
            // Rows are created the first time they are needed and then reused. The index given
            // here stays with the row, so it must equal the row's place in the vector.
            if (listed == rows.size()) {
                auto* row =
                    new CStrategicMapSquadListItemWindow(desktop, RowRect(rect, listed), int32_t(listed));
                rows.push_back(row);
                AddChild(row);
            }
            rows[listed]->SetSquad(*squad, squad.get() == selectedSquad);
            ++listed;
        }
        // Surplus rows are hidden and not deleted, ready for when more squads become active.
        for (size_t i = 0; i < rows.size(); ++i)
            CUIWindow::SetVisible(rows[i], i < listed);
        // The backgrounds and the window's own rectangle follow the number of listed squads, plus
        // 4 pixels of margin. The top stays fixed, so the rectangles computed for later rows still
        // line up with the earlier ones.
        const int16_t height = int16_t(kRowHeight * int16_t(listed) + 4);
        elements.SetSize(kBackground, Width(), height);
        elements.SetSize(kBackgroundFrame, Width(), height);
        rect.bottom = int16_t(rect.top + height);
    }
    return CUIWindow::Update(input, dt);
}

// --- member rows ---------------------------------------------------------------------

CStrategicMapSquadMemberItem::CStrategicMapSquadMemberItem(CDesktop& desktop, const SUIRect& rect, int32_t index)
    : CStrategicMapSquadPanel(desktop, rect, kElementNames, kGroup, kLayerOffset, index),
      preview(std::make_unique<CCharacterPreview>(kPortraitSize, kPortraitSize))
{
    // Without templates no elements exist to colour or measure, so the rest of the setup is
    // skipped.
    CUITemplates* templates = desktop.GetTemplates();
    if (templates == nullptr)
        return;
    if (CUIWindowElement* portrait = elements.Element(kPortrait))
        portrait->style |= CUIWindowElement::kStyleStretchImage;
    const struct {
        uint32_t bar, background, colour;
    } bars[] = {{kHealthBar, kHealthBarBG, kHealthColour}, {kEnergyBar, kEnergyBarBG, kEnergyColour}};
    for (const auto& bar : bars) {
        const SUIColorRecord colour = templates->GetColor(bar.colour);
        SUIColorRecord dim = colour;
        // The background keeps the bar's hue at half brightness, so the part between current
        // points and maximum reads as the lost share of the same bar.
        dim.ScaleBrightness(0.5f);
        elements.SetColor(bar.bar, 0, colour);
        elements.SetColor(bar.background, 0, dim);
    }
    // The template's size is taken as the 100 percent length and remembered here, because
    // SetMember resizes this very element. Measuring it again later would shrink the bars further
    // with each update.
    const SUIRect full = elements.GetRect(kHealthBarBG);
    barWidth = int16_t(full.right - full.left);
    barHeight = int16_t(full.bottom - full.top);
}

CStrategicMapSquadMemberItem::~CStrategicMapSquadMemberItem() = default;

void CStrategicMapSquadMemberItem::SetMember(const Logic::Kv::CWorldObjectPlayer& member)
{
    const Logic::Kv::CWorldCharacter* character = member.GetCharacter();
    if (character == nullptr)
        return;
    // The portrait is set up again when the row's character name changes, not on every update. The
    // rendering itself is left to UpdatePreview by way of the redraw flag.
    if (character->GetName() != shownName) {
        ShowPortrait(desktop.GetGameSystem(), *preview, *character, false);
        redraw = true;
        shownName = character->GetName();
    }
    elements.SetNarrowText(kName, shownName.c_str());
    using Logic::Kv::CWorldCharacter;
    const struct {
        uint32_t bar, background;
        int32_t kind;
    } bars[] = {{kHealthBar, kHealthBarBG, CWorldCharacter::POINTS_HEALTH},
                {kEnergyBar, kEnergyBarBG, CWorldCharacter::POINTS_STAMINA}};
    for (const auto& bar : bars) {
        // The background shows the character's own maximum and the bar the current points, both on
        // a scale where 100 fills the template width. At a width of 180, a maximum of 80 gives 144
        // pixels and 45 points give 81.
        elements.SetSize(bar.background, BarLength(barWidth, character->GetBaseMaximum(bar.kind)), barHeight);
        elements.SetSize(bar.bar, BarLength(barWidth, RoundHalfUp(character->GetPoints(bar.kind))), barHeight);
    }
}

// Renders once per request and then clears the flag, so calling it every frame costs nothing while
// the portrait is unchanged.
void CStrategicMapSquadMemberItem::UpdatePreview(float dt)
{
    if (!redraw)
        return;
    RenderPortrait(desktop.GetGameSystem(), *preview, dt, elements, kPortrait);
    redraw = false;
}

void CStrategicMapSquadMemberItem::SetSelected(bool on)
{
    selected = on;
    elements.SetHighlighted(kSelectButton, on);
}

// --- the squad window ----------------------------------------------------------------

CStrategicMapSquadWindow::CStrategicMapSquadWindow(CDesktop& desktop, const SUIRect& rect,
                                                   Game::Kv::CSystem* gameSystem)
    : CStrategicMapSquadPanel(desktop, rect, kElementNames, kGroup, kLayerOffset), gameSystem(gameSystem)
{
    // Rows are placed relative to the window's rectangle at construction, 192 pixels wide and 36
    // high. The loop index becomes the parameter of their buttons, which SelectMember and
    // OpenSheet receive.
    for (int32_t i = 0; i < kRows; ++i) {
        const int16_t top = int16_t(rect.top + 200 + kRowHeight * i);
        rows[size_t(i)] = new CStrategicMapSquadMemberItem(
            desktop, SUIRect{int16_t(rect.left + 12), top, int16_t(rect.left + 204), int16_t(top + 36)}, i);
        AddChild(rows[size_t(i)]);
    }
    // Looked up once here and reused by Update. An image the templates lack leaves its entry as it
    // was, which is why Update tests the texture before using it.
    for (size_t i = 0; i < kCamouflageImages.size(); ++i)
        if (const SUITemplateImage* image = FindTemplateImage(desktop, kCamouflageImages[i]))
            camouflageImages[i] = *image;
}

// Selection belongs to rows and not to characters, so it is cleared here; otherwise Split could
// move members of the new squad that nobody picked. The pointer is kept and used by later updates
// and commands, so it must be replaced or set to null before the squad goes away. Null is accepted
// and stops the refresh.
void CStrategicMapSquadWindow::SetSquad(Logic::Kv::CWorldObjectPlayerSquad* shown)
{
    squad = shown;
    for (CStrategicMapSquadMemberItem* row : rows)
        row->SetSelected(false);
}

void CStrategicMapSquadWindow::UpdatePreviews(float dt)
{
    for (CStrategicMapSquadMemberItem* row : rows)
        row->UpdatePreview(dt);
}

// Asks for a fresh rendering of every row's portrait even though the characters are the same; the
// work happens in the next UpdatePreviews.
void CStrategicMapSquadWindow::MarkPortraitsForRedraw()
{
    for (CStrategicMapSquadMemberItem* row : rows)
        row->SetRedraw();
}

bool CStrategicMapSquadWindow::HandleCommand(uint32_t secondary, uint32_t command, uint32_t parameter)
{
    switch (command) {
    case kStop:
        if (squad != nullptr)
            squad->ClearTravel();
        return true;
    case kCentre:
        // The button does not know the squad, so its parameter is replaced by the squad's id
        // before the command goes on to the base class.
        if (squad != nullptr)
            CUIWindow::HandleCommand(secondary, command, uint32_t(squad->GetId()));
        return true;
    case kSplit:
        Split();
        return true;
    case kSelectMember:
        SelectMember(parameter);
        return true;
    case kOpenSheet:
        OpenSheet(parameter);
        return true;
    // Consumed without effect, so these commands do not reach the base class.
    case 106:
    case 2220:
    case 2222:
        return true;
    default:
        return CUIWindow::HandleCommand(secondary, command, parameter);
    }
}

void CStrategicMapSquadWindow::SelectMember(uint32_t row)
{
    if (squad == nullptr || row >= uint32_t(kRows))
        return;
    // Read before the others are cleared, so that a plain click on a selected row deselects it.
    // With rows 0 and 2 selected, a plain click on 2 leaves none, a click on 1 leaves just 1, and
    // a shift click on 1 adds it to both.
    const bool wasSelected = rows[row]->IsSelected();
    CUIControls& input = desktop.Controls();
    const bool shift =
        input.KeyState(CDesktop::kLeftShiftKey) > 0 || input.KeyState(CDesktop::kRightShiftKey) > 0;
    if (!shift)
        for (CStrategicMapSquadMemberItem* item : rows)
            item->SetSelected(false);
    rows[row]->SetSelected(!wasSelected);
}

// Does nothing while an overlay is open, or when the row has no member or character behind it. The
// sheet is given its character before it is opened.
void CStrategicMapSquadWindow::OpenSheet(uint32_t member)
{
    if (squad == nullptr || desktop.GetOpenOverlay() != nullptr)
        return;
    const auto& members = squad->GetMembers();
    if (member >= members.size() || members[member] == nullptr)
        return;
    auto* sheet = dynamic_cast<CPlayerCharacter*>(desktop.GetOverlay(CDesktop::kCharacter));
    Logic::Kv::CWorldCharacter* character = members[member]->GetCharacter();
    if (sheet == nullptr || character == nullptr)
        return;
    sheet->ShowCharacter(character, CMatVector3(0.0f, 0.0f, 0.0f));
    desktop.OpenOverlay(CDesktop::kCharacter);
}

// Moves the members of the selected rows into a free player squad placed where the present one
// stands.
void CStrategicMapSquadWindow::Split()
{
    Logic::Kv::CWorld* world = WorldOf(gameSystem);
    if (squad == nullptr || world == nullptr)
        return;
    // The rules change the member list as members leave.
    const std::vector<Logic::Kv::CWorldObjectPlayer*> members = squad->GetMembers();
    Logic::Kv::CWorldObjectPlayerSquad* split = nullptr;
    for (size_t k = 0; k < members.size() && k < rows.size(); ++k) {
        if (!rows[k]->IsSelected() || members[k] == nullptr)
            continue;
        // The free squad is fetched at the first selected member, so a split with nothing selected
        // takes none. All further members join that same squad.
        if (split == nullptr) {
            split = &world->GetTroopManager().GetFreePlayerSquad();
            split->SetPosition(squad->GetPosition());
        }
        squad->RemovePlayer(*members[k]);
        split->AddPlayer(*members[k]);
        rows[k]->SetSelected(false);
    }
}

bool CStrategicMapSquadWindow::Update(CUIControls& input, float dt)
{
    if (squad == nullptr)
        return CUIWindow::Update(input, dt);

    // Back up for the rows hidden last time, then down again for each row
    // left empty now: the window's top drops 40 pixels per missing member.
    for (CStrategicMapSquadMemberItem* row : rows)
        if (!row->IsVisible())
            MoveBy(0, int16_t(-kRowHeight));
    // Members fill the rows from the top without gaps, as null entries are skipped; members beyond
    // the last row are not shown.
    int32_t filled = 0;
    for (Logic::Kv::CWorldObjectPlayer* member : squad->GetMembers()) {
        if (filled == kRows)
            break;
        if (member == nullptr)
            continue;
        CUIWindow::SetVisible(rows[size_t(filled)], true);
        rows[size_t(filled)]->SetMember(*member);
        ++filled;
    }
    // The template heights fit a window with 240 pixels of rows. For a window 500 high with four
    // members, 160 pixels are shown: the frame becomes 420 and the image 384. As the window also
    // drops 40 pixels per missing member, the frame's lower edge stays in place.
    const int16_t height = Height();
    const int16_t width = Width();
    const int16_t shown = int16_t(kRowHeight * filled);
    elements.SetSize(kBackgroundImage, width, int16_t(height + shown - 276));
    elements.SetSize(kBackgroundFrame, width, int16_t(height + shown - 240));
    const SUIRect mercFrame = elements.GetRect(kMercFrame);
    elements.SetSize(kMercFrame, int16_t(mercFrame.right - mercFrame.left), int16_t(shown + 20));
    // Row visibility doubles as the record of how far the window was moved down, which the next
    // update undoes; hiding a row elsewhere would shift the window. The selection is dropped as
    // well, so an emptied row does not count as selected once it fills again.
    for (int32_t i = filled; i < kRows; ++i) {
        CUIWindow::SetVisible(rows[size_t(i)], false);
        rows[size_t(i)]->SetSelected(false);
        MoveBy(0, kRowHeight);
    }

    const int32_t state = squad->GetState();
    const uint32_t stateImage = StateImageId(state, true);
    if (stateImage == 0) {
        elements.SetVisible(kOrderIcon, false);
    } else {
        if (const SUITemplateImage* image = FindTemplateImage(desktop, stateImage))
            elements.SetImage(kOrderIcon, image->texture, image->rect);
        elements.SetVisible(kOrderIcon, true);
    }

    const SInterfaceIcon symbol = GetWorldMapIcon(desktop, squad->GetId(), true, true);
    if (symbol.texture != nullptr)
        elements.SetImage(kSymbol, symbol.texture, symbol.rect);
    elements.SetNumberText(kCount, squad->GetMemberCount(), "");
    elements.SetText(kName, desktop.FormatSquadName(squad->GetId()));
    elements.SetText(kOccupation, desktop.GetText(CDesktop::kMainText, uint32_t(kStateText + state)));

    // The area under the squad decides the terrain text, the speed and, by day, the camouflage
    // picture. Off the mesh it is 0.
    const int32_t area = AreaUnder(squad->GetWorldMap(), squad->GetPosition());
    elements.SetText(kTerrain, desktop.GetText(CDesktop::kMainText, uint32_t(kAreaText + area)));
    // The rules' own cost: areas without one travel as area 1, so never a
    // division by zero.
    elements.SetFloatText(kSpeed,
                          Logic::Kv::CWorldObjectSquad::BASE_SPEED / Logic::Kv::WorldAreaTravelCost(area) *
                              kKilometresPerHour,
                          " km/h");
    // The smaller the radius at which the squad is seen, the higher the figure: a radius of 20
    // gives (80 - 20) * 100 / 80 = 75 %. A radius above 80 would show a negative number.
    elements.SetNumberText(
        kCamouflage,
        int32_t((kFullCamouflageRange - squad->GetVisibilityRadius()) * 100.0f / kFullCamouflageRange), " %");

    Logic::Kv::CWorld* world = WorldOf(gameSystem);
    // Game time counts seconds, so 90000 is hour 25 and wraps to 1. Night runs from 23:00 until
    // 6:00 and overrides the terrain; without a world, noon is assumed.
    const uint32_t hour = world != nullptr ? world->GetGameTime() / 3600 % 24 : 12;
    const int32_t picture = hour < 6 || hour == 23 ? kNightCamouflage
                            : area >= 0 && area < 7 ? kTerrainCamouflage[area]
                                                    : -1;
    // With -1, for area 0 or one outside the table, the icon keeps the picture it last had.
    if (picture >= 0 && camouflageImages[size_t(picture)].texture != nullptr)
        elements.SetImage(kCamouflageIcon, camouflageImages[size_t(picture)].texture,
                          camouflageImages[size_t(picture)].rect);

    elements.SetText(kLocation, NearestPlaceName(desktop, *squad));
    return CUIWindow::Update(input, dt);
}

}  // namespace Client::Interface
