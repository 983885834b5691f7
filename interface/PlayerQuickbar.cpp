#include "interface/PlayerQuickbar.h"

#include "interface/Desktop.h"

namespace Client::Interface {

const std::array<const char*, CPlayerQuickbar::kElementCount> CPlayerQuickbar::kElementNames = {
    "PQUICK_Visibility", "PQUICK_Loudness", "PQUICK_Name", "PQUICK_Slot"};

CPlayerQuickbar::CPlayerQuickbar(CDesktop& desktop, const SUIRect& rect, int32_t slotIndex, CCharacterPreview* preview)
    : CUIWindow(rect, 0),
      CUITemplatesVisitor(&desktop),
      CPlayerBasicInfo(desktop),
      desktop(desktop),
      slotIndex(slotIndex),
      preview(preview),
      elements(kElementNames.data(), uint32_t(kElementNames.size()))
{
}

CPlayerQuickbar::~CPlayerQuickbar() = default;

void CPlayerQuickbar::Refresh(const Logic::Kv::CWorldCharacter&, float, float, bool, bool) {}
bool CPlayerQuickbar::SelectSlot(int32_t, bool) { return false; }
void CPlayerQuickbar::ClearSlotSelection() {}
void CPlayerQuickbar::ShowSelectionFrame(bool) {}
void CPlayerQuickbar::OnElementBound(const std::string&, CUIWindowElement*) {}
void CPlayerQuickbar::OnButtonBound(const std::string&, CUIWindowButtonElement*) {}
CUIWindowButtonElement* CPlayerQuickbar::CreateImageButton(const std::string& name, const SUIRect& rect,
                                                           CUIFontOutput* fontOutput, uint32_t command)
{
    return CUITemplatesVisitor::CreateImageButton(name, rect, fontOutput, command);
}
void CPlayerQuickbar::RefreshItemSlots(const Logic::Kv::CWorldCharacter&, bool, bool) {}

int32_t RollTowards(int32_t shown, int32_t target)
{
    return target;
    (void)shown;
}

}  // namespace Client::Interface
