// The signed-in users of the machine. The local manager always has four
// profiles ("Player 1" to "Player 4"), each on one controller slot; profile 0
// is the primary one. A profile runs one timed operation at a time and is busy
// meanwhile, which holds back the application's exit.
#pragma once

#include "base/BaseReferenceable.h"
#include "network/NetListenerList.h"
#include "network/NetReference.h"
#include "network/NetVariant.h"

#include <cstdint>
#include <string>

namespace Network {

class CProfile : public CBaseReferenceable {
public:
    virtual int32_t GetIndex() const = 0;
    virtual bool IsSignedIn() const = 0;
    virtual bool IsControllerConnected() const = 0;
    virtual bool IsBusy() const = 0;
    virtual const uint64_t* GetSecondaryId() const = 0;
    virtual uint64_t GetId() const = 0;
    virtual const std::u16string* GetName() const = 0;
    virtual int32_t GetControllerSlot() const = 0;
    virtual bool IsFeatureEnabled(int32_t position) const = 0;
    // Fills `out` for the settings the profile knows; false when it has no
    // value to give.
    virtual bool GetSetting(uint32_t setting, CVariant& out) const = 0;
    virtual bool StartOperation() = 0;

    // Operations of the remote service; the local profile ignores their
    // arguments and answers with fixed results.
    virtual bool Operation4() const = 0;
    virtual bool Operation6() const = 0;
    virtual bool Operation7() const = 0;
    virtual bool Operation8() const = 0;
    virtual bool Operation9(uint8_t argument) const = 0;
    virtual bool Operation16() const = 0;
    virtual bool Operation18(uint32_t first, uint32_t second) = 0;
    virtual bool Operation20() const = 0;
    virtual bool Operation21(uint32_t first, uint32_t second) = 0;
};

class CProfileManager;
class CProfileManagerWin32;

// Handed to the operation listeners when a profile's operation completes.
class CProfileOperationResult : public CBaseReferenceable {
public:
    explicit CProfileOperationResult(CProfile* profile) : profile(profile) {}

    CCountedRef<CProfile> profile;
    int32_t values[2] = {0, 0};
};

class CProfileWin32 : public CProfile {
public:
    static constexpr float kOperationSeconds = 1.0f;
    static constexpr int32_t kSettingPresent = 25;
    static constexpr int32_t kFeatureCount = 20;

    CProfileWin32(CProfileManagerWin32& manager, int32_t index, int32_t controllerSlot);

    int32_t GetIndex() const override { return index; }
    bool IsSignedIn() const override { return true; }
    bool IsControllerConnected() const override;
    bool IsBusy() const override { return busy != 0; }
    const uint64_t* GetSecondaryId() const override { return &secondaryId; }
    uint64_t GetId() const override { return id; }
    const std::u16string* GetName() const override { return &name; }
    int32_t GetControllerSlot() const override { return controllerSlot; }
    bool IsFeatureEnabled(int32_t position) const override;
    bool GetSetting(uint32_t setting, CVariant& out) const override;
    // Busy for one second; a running operation starts over.
    bool StartOperation() override;

    bool Operation4() const override { return false; }
    bool Operation6() const override { return false; }
    bool Operation7() const override { return false; }
    bool Operation8() const override { return false; }
    bool Operation9(uint8_t argument) const override { return argument != 0; }
    bool Operation16() const override { return true; }
    bool Operation18(uint32_t first, uint32_t second) override { return Operation21(first, second); }
    bool Operation20() const override { return false; }
    bool Operation21(uint32_t, uint32_t) override { return false; }

    void SetControllerSlot(int32_t slot) { controllerSlot = slot; }
    // Counts the operation timer down, busy or not.
    void AdvanceTimer(float dt) { operationTimer -= dt; }
    // Completes the operation once its timer has run out.
    void PollOperation();

private:
    CProfileManagerWin32& manager;
    int32_t index;
    uint64_t id;
    std::u16string name;
    int32_t controllerSlot;
    uint64_t secondaryId = 0;
    uint8_t busy = 0;
    float operationTimer = 0.0f;
};

class CProfileManager {
public:
    static constexpr int32_t kProfileCount = 4;

    virtual ~CProfileManager() = default;

    // Null outside 0 to 3 (and before the profiles are made).
    virtual CProfile* GetProfile(int32_t index) const = 0;
    virtual CProfile* FindProfileById(uint64_t id) const = 0;
    virtual CProfile* FindProfileByController(int32_t slot) const = 0;
    // A remote operation; false locally.
    virtual bool Operation3(uint32_t argument) = 0;
    // Gives profile 0 the slot; the profile that had it takes profile 0's
    // former slot. False for a slot above 3.
    virtual bool SetPrimaryController(int32_t slot) = 0;
    virtual int32_t GetPrimaryController() const = 0;
    virtual CProfile* GetPrimaryProfile() const = 0;

    // Told (manager, profile) once per profile at the first update.
    CListenerList& GetSignInListeners() { return signInListeners; }
    CListenerList& GetSecondListeners() { return secondListeners; }
    CListenerList& GetThirdListeners() { return thirdListeners; }
    // Told (manager, CProfileOperationResult*) when an operation completes.
    CListenerList& GetOperationListeners() { return operationListeners; }

private:
    CListenerList signInListeners;
    CListenerList secondListeners;
    CListenerList thirdListeners;
    CListenerList operationListeners;
};

class CProfileManagerWin32 : public CProfileManager {
public:
    CProfileManagerWin32() = default;
    ~CProfileManagerWin32() override;

    CProfile* GetProfile(int32_t index) const override;
    CProfile* FindProfileById(uint64_t id) const override;
    CProfile* FindProfileByController(int32_t slot) const override;
    bool Operation3(uint32_t) override { return false; }
    bool SetPrimaryController(int32_t slot) override;
    int32_t GetPrimaryController() const override;
    CProfile* GetPrimaryProfile() const override { return GetProfile(0); }

    // Makes the four profiles, replacing any made before.
    void CreateProfiles();
    // Announces the profiles once, then counts the operations down.
    void Update(float dt);

private:
    CCountedRef<CProfileWin32> profiles[kProfileCount];
    uint8_t announce = 1;
    int32_t primaryController = 0;
};

}  // namespace Network
