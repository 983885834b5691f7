#include "network/NetProfile.h"

#include "input/CntrlMain.h"

namespace Network {

namespace {

// Only the positions 5 and 6 are on.
constexpr bool kFeatures[CProfileWin32::kFeatureCount] = {false, false, false, false, false, true, true};

constexpr uint32_t kSettingBlockFirst = 26;
constexpr uint32_t kSettingBlockLast = 28;
constexpr uint32_t kSettingBlockSize = 1024;

std::u16string ProfileName(int32_t index)
{
    std::u16string name;
    for (char c : "Player ")
        if (c != '\0')
            name += static_cast<char16_t>(c);
    for (char c : std::to_string(index + 1))
        name += static_cast<char16_t>(c);
    return name;
}

}  // namespace

CProfileWin32::CProfileWin32(CProfileManagerWin32& manager, int32_t index, int32_t controllerSlot)
    : manager(manager),
      index(index),
      id(static_cast<uint32_t>(index)),
      name(ProfileName(index)),
      controllerSlot(controllerSlot)
{
}

bool CProfileWin32::IsControllerConnected() const
{
    const CCntrlMain* input = CCntrlMain::GetInstance();
    if (input == nullptr || controllerSlot < 0 || controllerSlot >= CCntrlMain::kControllerCount)
        return false;
    const CCntrlController* controller = input->GetController(controllerSlot);
    return controller != nullptr && controller->flag != 0;
}

bool CProfileWin32::IsFeatureEnabled(int32_t position) const
{
    return position >= 0 && position < kFeatureCount && kFeatures[position];
}

bool CProfileWin32::GetSetting(uint32_t setting, CVariant& out) const
{
    if (setting == kSettingPresent) {
        out.SetInt32(1);
        return true;
    }
    if (setting >= kSettingBlockFirst && setting <= kSettingBlockLast) {
        const uint8_t zeros[kSettingBlockSize] = {};
        out.SetBlock(zeros, kSettingBlockSize);
        return false;
    }
    return false;
}

bool CProfileWin32::StartOperation()
{
    busy = 1;
    operationTimer = kOperationSeconds;
    return true;
}

void CProfileWin32::PollOperation()
{
    if (operationTimer >= 0.0f)
        return;
    CProfileOperationResult* result = new CProfileOperationResult(this);
    result->AddReference();
    manager.GetOperationListeners().Notify(&manager, reinterpret_cast<uintptr_t>(result));
    busy = 0;
    result->Release();
}

CProfileManagerWin32::~CProfileManagerWin32()
{
    for (int32_t i = kProfileCount - 1; i >= 0; --i)
        profiles[i].Reset();
}

CProfile* CProfileManagerWin32::GetProfile(int32_t index) const
{
    if (index < 0 || index >= kProfileCount)
        return nullptr;
    return profiles[index].Get();
}

CProfile* CProfileManagerWin32::FindProfileById(uint64_t id) const
{
    for (const CCountedRef<CProfileWin32>& profile : profiles) {
        if (profile && profile->GetId() == id)
            return profile.Get();
    }
    return nullptr;
}

CProfile* CProfileManagerWin32::FindProfileByController(int32_t slot) const
{
    for (const CCountedRef<CProfileWin32>& profile : profiles) {
        if (profile && profile->GetControllerSlot() == slot)
            return profile.Get();
    }
    return nullptr;
}

bool CProfileManagerWin32::SetPrimaryController(int32_t slot)
{
    if (slot < 0 || slot >= kProfileCount)
        return false;
    CProfileWin32* holder = static_cast<CProfileWin32*>(FindProfileByController(slot));
    const int32_t old = primaryController;
    primaryController = slot;
    if (holder != nullptr)
        holder->SetControllerSlot(old);
    if (profiles[0])
        profiles[0]->SetControllerSlot(slot);
    return true;
}

int32_t CProfileManagerWin32::GetPrimaryController() const
{
    return profiles[0] ? profiles[0]->GetControllerSlot() : primaryController;
}

void CProfileManagerWin32::CreateProfiles()
{
    for (int32_t i = 0; i < kProfileCount; ++i)
        profiles[i] = CCountedRef<CProfileWin32>(new CProfileWin32(*this, i, i));
}

void CProfileManagerWin32::Update(float dt)
{
    if (announce != 0) {
        announce = 0;
        for (int32_t i = 0; i < kProfileCount; ++i)
            GetSignInListeners().Notify(this, reinterpret_cast<uintptr_t>(profiles[i].Get()));
    }
    for (CCountedRef<CProfileWin32>& profile : profiles) {
        if (!profile)
            continue;
        profile->AdvanceTimer(dt);
        if (profile->IsBusy())
            profile->PollOperation();
    }
}

}  // namespace Network
