#include "interface/StrategicMapSquads.h"

#include "interface/CharacterPreview.h"
#include "interface/Desktop.h"

namespace Client::Interface {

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
    "MSQ_Count",       "MSQ_Name",         "MSQ_Camoflage", "MSQ_Camoflage_Icon",  "MSQ_Symbol",
    "MSQ_Speed",       "MSQ_Terrain",      "MSQ_Occupation", "MSQ_Location",       "MSQ_Button_Leave",
    "MSQ_Button_Stop", "MSQ_OrderIcon",    "MSQ_BackgroundImage", "MSQ_BackgroundFrame", "MSQ_MercFrame"};

// --- list rows -----------------------------------------------------------------------

CStrategicMapSquadListItemWindow::CStrategicMapSquadListItemWindow(CDesktop& desktop, const SUIRect& rect,
                                                                   int32_t index)
    : CUIWindow(rect, 0),
      CUITemplatesVisitor(&desktop),
      desktop(desktop),
      index(index),
      elements(kElementNames.data(), uint32_t(kElementNames.size()))
{
}

void CStrategicMapSquadListItemWindow::SetSquad(const Logic::Kv::CWorldObjectSquad&, bool on)
{
    selected = on;
}

void CStrategicMapSquadListItemWindow::OnElementBound(const std::string& name, CUIWindowElement* element)
{
    elements.Bind(name, element);
}

void CStrategicMapSquadListItemWindow::OnButtonBound(const std::string& name, CUIWindowButtonElement* button)
{
    elements.BindButton(name, button);
}

// --- the list ------------------------------------------------------------------------

CStrategicMapSquadListWindow::CStrategicMapSquadListWindow(CDesktop& desktop, const SUIRect& rect,
                                                           Game::Kv::CSystem* gameSystem)
    : CUIWindow(rect, 0),
      CUITemplatesVisitor(&desktop),
      desktop(desktop),
      gameSystem(gameSystem),
      elements(kElementNames.data(), uint32_t(kElementNames.size()))
{
}

bool CStrategicMapSquadListWindow::HandleCommand(uint32_t secondary, uint32_t command, uint32_t parameter)
{
    return CUIWindow::HandleCommand(secondary, command, parameter);
}

bool CStrategicMapSquadListWindow::Update(CUIControls& input, float dt)
{
    return CUIWindow::Update(input, dt);
}

void CStrategicMapSquadListWindow::OnElementBound(const std::string& name, CUIWindowElement* element)
{
    elements.Bind(name, element);
}

// --- member rows ---------------------------------------------------------------------

CStrategicMapSquadMemberItem::CStrategicMapSquadMemberItem(CDesktop& desktop, const SUIRect& rect, int32_t index)
    : CUIWindow(rect, 0),
      CUITemplatesVisitor(&desktop),
      desktop(desktop),
      index(index),
      elements(kElementNames.data(), uint32_t(kElementNames.size()))
{
}

CStrategicMapSquadMemberItem::~CStrategicMapSquadMemberItem() = default;

void CStrategicMapSquadMemberItem::SetMember(const Logic::Kv::CWorldObjectPlayer&) {}

void CStrategicMapSquadMemberItem::UpdatePreview(float) {}

void CStrategicMapSquadMemberItem::SetSelected(bool on)
{
    selected = on;
}

void CStrategicMapSquadMemberItem::OnElementBound(const std::string& name, CUIWindowElement* element)
{
    elements.Bind(name, element);
}

void CStrategicMapSquadMemberItem::OnButtonBound(const std::string& name, CUIWindowButtonElement* button)
{
    elements.BindButton(name, button);
}

// --- the squad window ----------------------------------------------------------------

CStrategicMapSquadWindow::CStrategicMapSquadWindow(CDesktop& desktop, const SUIRect& rect,
                                                   Game::Kv::CSystem* gameSystem)
    : CUIWindow(rect, 0),
      CUITemplatesVisitor(&desktop),
      desktop(desktop),
      gameSystem(gameSystem),
      elements(kElementNames.data(), uint32_t(kElementNames.size()))
{
}

void CStrategicMapSquadWindow::SetSquad(Logic::Kv::CWorldObjectPlayerSquad* shown)
{
    squad = shown;
}

void CStrategicMapSquadWindow::UpdatePreviews(float) {}

void CStrategicMapSquadWindow::MarkPortraitsForRedraw() {}

bool CStrategicMapSquadWindow::HandleCommand(uint32_t secondary, uint32_t command, uint32_t parameter)
{
    return CUIWindow::HandleCommand(secondary, command, parameter);
}

bool CStrategicMapSquadWindow::Update(CUIControls& input, float dt)
{
    return CUIWindow::Update(input, dt);
}

void CStrategicMapSquadWindow::OnElementBound(const std::string& name, CUIWindowElement* element)
{
    elements.Bind(name, element);
}

void CStrategicMapSquadWindow::Split() {}
void CStrategicMapSquadWindow::SelectMember(uint32_t) {}
void CStrategicMapSquadWindow::OpenSheet(uint32_t) {}

}  // namespace Client::Interface
