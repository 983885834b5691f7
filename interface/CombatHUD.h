// The combat HUD (module 1): the full-screen window over a running
// tactical level. It owns the squad's six portraits with their quick bars,
// the minimap, the status bar, the event log, the action bar and the target
// box, brings them up to date from the rules and the presentation every
// frame, and turns its buttons' and hot keys' commands into the
// mercenaries' queued orders. It listens to the mouse control for the
// current mercenary's speech. Main thread only.
#pragma once

#include "game/MouseControl.h"
#include "interface/Desktop.h"
#include "interface/GameVoices.h"
#include "interface/ItemWindows.h"
#include "math/MatRect.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CUIFontOutput;
class CUIWindowImageButton;

namespace Game {
class CWorldViewItem;
}

namespace Logic::Kv {
class CPlayer;
class CPlayerCommand;
class CPlayerControl;
class CWorldCharacter;
struct CPlayerSquad;
struct SPlayerState;
}  // namespace Logic::Kv

namespace Client::Interface {

class CCharacterPreview;
class CCombatHUDWindow;
class CCombatMarkerWindow;
class CEventLog;
class CGlobal;
class CMiniMap;
class CPlayerCommand;
class CPlayerCommandLines;
class CPlayerCommandStack;
class CPlayerQuickbar;
class CPlayerTargetInfo;
class CReplyTextSelector;

class CCombatHUD : public CModule, public CCombatHUDRole, public Game::Kv::CPlayerControlListener {
public:
    static constexpr uint32_t kSlots = 6;
    static constexpr uint32_t kPreviewSize = 168;
    static constexpr int16_t kLeftWidth = 262;
    static constexpr int16_t kRightWidth = 48;
    static constexpr int16_t kQuickbarTop = 40, kQuickbarPitch = 86, kQuickbarHeight = 86;
    static constexpr int16_t kMinimapHeight = 188;
    static constexpr int16_t kCommandLinesHeight = 240;
    static constexpr int16_t kEventLogWidth = 500, kEventLogHeight = 100;
    static constexpr uint32_t kPanelCommand = 2229;
    static constexpr uint8_t kPanelLayer = 9;
    static constexpr uint32_t kTemplateColour = 12;
    static constexpr uint32_t kTemplateImage = 158;
    // Key code of Space in the input service.
    static constexpr uint32_t kPlanModeKey = 50;
    // The minimap's satellite view tints blue at night.
    static constexpr uint32_t kNightTint = 0x200;
    static constexpr uint32_t kMilitiaOverlay = 3, kCharacterOverlay = 4;
    // The character sheet's change flags.
    static constexpr uint32_t kWeaponChanged = 1 | 8, kOutfitChanged = 2, kAmmunitionChanged = 4;

    enum ECommand : uint32_t {
        kStanceAiming = 102,
        kStanceStanding = 103,
        kStanceDucked = 104,
        kStanceProne = 105,
        kHandSlot0 = 106,
        kHandSlot1 = 107,
        kReloadMember = 108,
        kArmAction10 = 109,
        kToggleGuard = 110,
        kFireSingle = 114,
        kFireBurst = 115,
        kFireAuto = 116,
        kCancelLast = 117,
        kCancelAll = 118,
        kCancelEveryone = 119,
        kArmAction15 = 120,
        kHalt = 121,
        kToggleRoofs = 122,
        kPreviousSquad = 123,
        kNextSquad = 124,
        kFocusMarker = 125,
        kReload = 127,
        kCharacterSheet = 128,
        kStanceUp = 129,
        kStanceDown = 130,
        kCurrentHandSlot1 = 131,
        kCurrentHandSlot0 = 132,
        kCurrentCancelLast = 133,
        kCurrentCancelAll = 134,
        kToggleCommandLines = 414,
        kSheetAndSelect = 418,
    };
    // Interface sounds of the orders.
    static constexpr int32_t kReloadSounds[2] = {50, 51};
    static constexpr int32_t kFullMagazineSound = 71;
    static constexpr int32_t kMarkerCount = 70;
    // Event-log lines: main text kEventText + type, at most kEventUnits - 1
    // units long.
    static constexpr uint32_t kEventText = 150;
    static constexpr size_t kEventUnits = 1024;
    // How long an addressed character's answer shows: the quest follower's,
    // everyone else's.
    static constexpr float kFollowerReplyTime = 7.0f, kReplyTime = 5.0f;

    CCombatHUD(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* game);
    ~CCombatHUD() override;

    bool HandleCommand(uint32_t secondary, uint32_t command, uint32_t parameter) override;
    bool Update(CUIControls& input, float dt) override;
    using CUIWindow::Update;
    void UpdateModule(float dt) override;
    // The quick bars' portraits, inside the display's frame.
    void PreRender() override;
    void OnOverlayClosed(uint32_t overlay) override;
    void OnPlayerControlNotify(int32_t value, float duration) override;

    void SetMiniMap(const std::string& name, const CMatRect& rect);
    void RestoreMiniMap(const CMatRect& rect);
    void OnEnterMap(bool night);
    void SetMinimap(const std::string& picture, const CMatRect& mapRect) override { SetMiniMap(picture, mapRect); }
    void AddEventLogEntry(int32_t type, const std::u16string& text) override;
    // One event-log line of the type with the name and the value.
    void PostEvent(int32_t type, const std::u16string& name, int32_t value);
    // The line of the type's format with the name and the value.
    static std::u16string FormatEvent(std::u16string_view format, const std::u16string& name, int32_t value);
    // Event-log type of a character's event kind, -1 for none; the image
    // (-1 none) and the log category of a type.
    static int32_t EventLogType(int32_t kind);
    static int32_t GetEventImage(int32_t type);
    static int32_t EventCategory(int32_t type);

    // Once per frame, from Update.
    void RefreshState();
    // CRC-32 over the control's queued commands (tag, version, body), then
    // its current command as a chunk.
    static uint32_t ComputeCommandHash(const Logic::Kv::CPlayerControl& control);
    // The same, worked out again only when a stored field of the commands
    // differs from those it was last worked out from.
    uint32_t CommandHashOf(const Logic::Kv::CPlayerControl& control);

    // The controls an order applies to: the available selected ones in real
    // time, else the current one alone.
    std::vector<Logic::Kv::CPlayerControl*> CommandTargets() const;
    void CancelCommands(uint32_t member, bool all);
    bool ShowCharacterSheet(uint32_t member);
    void ToggleCommandLines();
    // Whether hand slot a of the control was armed as a quick-bar slot.
    bool ActivateQuickbarSlot(int32_t handSlot, Logic::Kv::CPlayerControl& control, bool fromKey);
    CPlayerQuickbar* FindQuickbar(const Logic::Kv::CPlayerControl& control) const;

    CGlobal* GetStatusBar() const { return statusBar; }
    CPlayerCommand* GetActionBar() const { return actionBar; }
    CPlayerTargetInfo* GetTargetInfo() const { return targetInfo; }
    CPlayerCommandStack* GetCommandStack() const { return commandStack; }
    CPlayerCommandLines* GetCommandLines() const { return commandLines; }
    CPlayerQuickbar* GetQuickbar(uint32_t i) const { return i < kSlots ? quickbars[i] : nullptr; }
    CCharacterPreview* GetPreview(uint32_t i) const { return i < kSlots ? previews[i].get() : nullptr; }
    CMiniMap* GetMiniMap() const { return miniMap; }
    CEventLog* GetEventLog() const { return eventLog; }
    CCombatHUDWindow* GetSquadSelector() const { return squadSelector; }
    CCombatMarkerWindow* GetMarkerWindow() const { return markerWindow; }
    CReplyTextSelector& GetReplies() const { return *replies; }
    CUIWindowImageButton* GetLeftPanel() const { return leftPanel; }
    CUIWindowImageButton* GetRightPanel() const { return rightPanel; }
    CUIFontOutput* GetTextOutput() const { return textOutput.get(); }
    const CMatRect& GetMiniMapRect() const { return miniMapRect; }
    uint32_t GetCommandHash() const { return commandHash; }
    bool IsPlanModeShown() const { return planModeShown; }
    bool AreCommandLinesEnabled() const { return commandLinesEnabled; }
    bool DidCommandsChange() const { return commandsChanged; }
    float GetTotalTime() const { return totalTime; }

    CDesktop& desktop;
    Game::Kv::CSystem* game;

private:
    Game::Kv::CPlayerControlMouse* Mouse() const;
    Logic::Kv::CPlayerSquad* CurrentSquad() const;
    Logic::Kv::CPlayerControl* CurrentControl() const;
    bool OverlayOpen() const;
    void PlayTalk(uint32_t slot, int32_t value, float duration);
    void RefreshPlanLayout();
    void RefreshActionBar();
    void RefreshCommandsAndTarget();
    void RefreshCommandLines();
    void ShowTarget(Logic::Kv::CPlayerControl& control, const Logic::Kv::SPlayerState& endState);
    void RefreshQuickbars();
    void ReloadCheck(Logic::Kv::CPlayerControl& control);
    void SelectMember(uint32_t member);
    void QueueSheetChanges();
    // The squads' events of this frame as log lines and interactions, then
    // the combat's notifications.
    void FeedEvents();
    void FeedEvent(Logic::Kv::CWorldCharacter& member, int32_t kind, int32_t value);
    void Address(Logic::Kv::CWorldCharacter& member, int32_t value);
    void Speak(const Logic::Kv::CPlayer& addressed, float seconds);

    float totalTime = 0.0f;
    bool planModeShown = false;
    bool commandLinesEnabled = true;
    bool commandsChanged = false;
    CMatRect miniMapRect{0.0f, 0.0f, 0.0f, 0.0f};
    std::unique_ptr<CUIFontOutput> textOutput;
    std::unique_ptr<CReplyTextSelector> replies;
    CPlayerCommand* actionBar = nullptr;
    CPlayerCommandStack* commandStack = nullptr;
    CPlayerTargetInfo* targetInfo = nullptr;
    CPlayerCommandLines* commandLines = nullptr;
    std::array<std::unique_ptr<CCharacterPreview>, kSlots> previews;
    std::array<CPlayerQuickbar*, kSlots> quickbars{};
    std::unique_ptr<CAudioManagerVoices> voices;
    std::array<SVoiceBinding, kSlots> voiceBindings{};
    CMiniMap* miniMap = nullptr;
    CCombatHUDWindow* squadSelector = nullptr;
    CCombatMarkerWindow* markerWindow = nullptr;
    CGlobal* statusBar = nullptr;
    CEventLog* eventLog = nullptr;
    CUIWindowImageButton* leftPanel = nullptr;
    CUIWindowImageButton* rightPanel = nullptr;
    Game::Kv::CPlayerControlMouse* listenedTo = nullptr;
    uint32_t commandHash = 0;
    // The queued commands and then the current one that hashedValue was
    // worked out from.
    std::vector<Logic::Kv::CPlayerCommand> hashedCommands;
    uint32_t hashedValue = 0;
    std::vector<Game::CWorldViewItem*> viewItems;
};

}  // namespace Client::Interface
