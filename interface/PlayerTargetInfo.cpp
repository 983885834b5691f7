#include "interface/PlayerTargetInfo.h"

#include "interface/Desktop.h"

namespace Client::Interface {

CPlayerTargetInfo::CPlayerTargetInfo(CDesktop& desktop, const SUIRect& rect) : CUIWindow(rect, WF_PASSIVE), desktop(desktop)
{
}

CPlayerTargetInfo::~CPlayerTargetInfo() = default;

void CPlayerTargetInfo::MoveTo(int16_t, int16_t) {}
void CPlayerTargetInfo::SetPlayerTarget(const Logic::Kv::CPlayer&, const Logic::Kv::CPlayerControl&,
                                        const Logic::Kv::SPlayerState&, int32_t, int32_t)
{
}
void CPlayerTargetInfo::SetVehicleTarget(const Logic::Kv::CVehicle&, const Logic::Kv::CPlayerControl&,
                                         const Logic::Kv::SPlayerState&, int32_t)
{
}
void CPlayerTargetInfo::SetCombatItemTarget(int32_t, const Logic::Kv::CPlayerControl&, Logic::Kv::CCombat&,
                                            const Logic::Kv::CCombatItem&)
{
}
void CPlayerTargetInfo::SetActionTarget(const Logic::Kv::CPlayerControl&, int32_t, int32_t) {}
void CPlayerTargetInfo::Layout() {}
float CPlayerTargetInfo::EstimateHitFraction(const Logic::Kv::CPlayerControl&, const Logic::Kv::SPlayerState&,
                                             int32_t, int32_t)
{
    return 0.0f;
}
void CPlayerTargetInfo::Draw(CUIDisplay& display) { CUIWindow::Draw(display); }
void CPlayerTargetInfo::ClearTexts() {}
void CPlayerTargetInfo::SetHelp(CUIWindowTextView*, int32_t) {}
void CPlayerTargetInfo::SetLevel(int32_t, int32_t) {}

int32_t SkillChanceLevel(float) { return 0; }
int32_t ShotChanceLevel(float) { return 0; }
float ComputeRangeFactor(float, float) { return 0.0f; }
int32_t ComputeDamageShare(float, float, float, float) { return 0; }

}  // namespace Client::Interface
