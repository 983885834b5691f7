// The strategic map screen (module 0): the satellite view of the world with
// its markers, the status bar, the time and path buttons, the squad list,
// the squad and location panels and the event log. The main window does the
// per-frame work: keyboard scrolling and squad keys, following the map's
// selection, and turning the world's pending events into log lines and the
// narrator's messages. Every change goes through the world's rules. Main
// thread only.
#pragma once

#include "interface/Desktop.h"
#include "interface/InterfaceHelpers.h"
#include "ui/UINamedElements.h"
#include "ui/UITemplates.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Game::Kv {
class CSystem;
}

namespace Logic::Kv {
class CWorld;
class CWorldObject;
}  // namespace Logic::Kv

namespace Client::Interface {

class CEventLog;
class CGlobal;
class CStrategicMapLocationWindow;
class CStrategicMapSatellite;
class CStrategicMapSquadListWindow;
class CStrategicMapSquadWindow;

class CStrategicMapWindow : public CUIWindow, public CUITemplatesVisitor {
public:
    static constexpr uint32_t kGroup = 13;
    static constexpr uint32_t kLayer = 20;
    static constexpr uint32_t kBackgroundLayer = 22;
    static constexpr float kStartZoom = 1.5f;
    // Every squad framed as if at least this wide, so one squad alone is
    // not zoomed in to a point.
    static constexpr float kMinFrameSize = 500.0f;
    static constexpr float kScrollSpeed = 0.8f;
    // The squad list, from the window's top left.
    static constexpr SUIRect kSquadListRect{12, 64, 180, 516};
    enum ESlot : uint32_t { kTimeText = 0, kPause, kNormal, kFaster, kFastest, kPathDirect, kPathFast };
    // The speed each time button stands for, by slot.
    static constexpr std::array<uint32_t, 5> kButtonSpeeds = {0, 0, 1, 8, 24};

    enum ECommand : uint32_t {
        kOpenSheet = 128,
        kSlowDown = 2205,
        kSpeedUp = 2206,
        kTogglePause = 2207,
        kSpeedNormal = 2208,
        kSpeedFaster = 2209,
        kSpeedFastest = 2210,
        kPathModeDirect = 2211,
        kPathModeFast = 2212,
        kCloseLocation = 2213,
        kCloseSquad = 2214,
        kObjectClicked = 2217,
        kSelectSquad = 2218,
        kCentreSquad = 2221,
        kDropLastLeg = 2226,
        kIgnored1 = 2402,
        kIgnored2 = 2604,
    };
    // Interface sounds: a selection, a cleared one.
    static constexpr int32_t kSelectSound = 12, kClearSound = 11;
    // Main texts: the paused time, an event's format by type, a message's
    // format by kind, a location's name by id.
    static constexpr uint32_t kPausedText = 451, kEventText = 468, kMessageText = 150, kLocationNameText = 220;
    // Formatted text is cut to these many UTF-16 units.
    static constexpr size_t kEventUnits = 512, kMessageUnits = 1024;
    // Keys of the input service.
    static constexpr uint32_t kDigitKey1 = 1, kKeyA = 10, kKeyD = 13, kKeyS = 28, kKeyW = 32, kKeyEscape = 48,
                              kKeyUp = 78, kKeyDown = 79, kKeyLeft = 80, kKeyRight = 81;

    CStrategicMapWindow(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* game);
    ~CStrategicMapWindow() override;

    bool HandleCommand(uint32_t secondary, uint32_t command, uint32_t parameter) override;
    bool Update(CUIControls& input, float dt) override;
    using CUIWindow::Update;
    void OnVisibilityChanged(bool shown) override;
    void OnElementBound(const std::string& name, CUIWindowElement* element) override;
    void OnButtonBound(const std::string& name, CUIWindowButtonElement* button) override;

    // Every frame, shown or not: the balance, income and the status bar.
    void UpdateStatus();
    // A message of the client system (a save): main text 150 + kind with the name.
    void PostEvent(int32_t kind, const std::u16string& name);
    // Frames the valid objects, at least 500 units wide.
    void CentreOnObjects(const std::vector<const Logic::Kv::CWorldObject*>& objects);
    void RefreshTimeButtons();
    void RefreshPathButtons();

    // The event image of a message kind; -1 for a kind without one.
    static int32_t EventImage(int32_t kind);
    // The narrator's message of a world event type; -1 for none.
    static int32_t NarratorMessage(int32_t type);
    // Log category of a world event type: 2 for the alarming ones.
    static int32_t EventCategory(int32_t type);

    Logic::Kv::CWorld* GetWorld() const;
    CStrategicMapSatellite* GetSatellite() const { return satellite; }
    CGlobal* GetStatusBar() const { return statusBar; }
    CStrategicMapLocationWindow* GetLocationWindow() const { return locationWindow; }
    CEventLog* GetEventLog() const { return eventLog; }
    CStrategicMapSquadListWindow* GetSquadList() const { return squadList; }
    CStrategicMapSquadWindow* GetSquadWindow() const { return squadWindow; }
    const Logic::Kv::CWorldObject* GetLastSelection() const { return lastSelection; }

    CDesktop& desktop;
    Game::Kv::CSystem* game;
    float frameTime = 0.0f;
    CUINamedElements elements;
    CUINamedElements moneyElements;
    CRollingCounter money;

private:
    void ScrollAndKeys(CUIControls& input, float dt);
    void ShowTime();
    void FollowSelection();
    void LogWorldEvents();
    void OpenSheet();

    CStrategicMapSatellite* satellite = nullptr;
    CGlobal* statusBar = nullptr;
    // Compared by identity only, never followed.
    const Logic::Kv::CWorldObject* lastSelection = nullptr;
    CStrategicMapLocationWindow* locationWindow = nullptr;
    CEventLog* eventLog = nullptr;
    CStrategicMapSquadListWindow* squadList = nullptr;
    CStrategicMapSquadWindow* squadWindow = nullptr;
};

class CStrategicMap : public CModule, public CStrategicMapRole {
public:
    static constexpr uint32_t kCharacterOverlay = 4;
    // The sheet's change flags: a new weapon or its attachment; ammunition moved.
    static constexpr uint32_t kWeaponChanged = 1 | 8, kAmmunitionChanged = 4;

    CStrategicMap(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* game);

    void OnVisibilityChanged(bool shown) override;
    void UpdateModule(float dt) override;
    void OnOverlayClosed(uint32_t overlay) override;
    void PreRender() override;
    // The desktop's per-frame status pass and the client's save messages.
    void UpdateMapStatus() override;
    void AddEventLogEntry(int32_t type, const std::u16string& text) override;

    CStrategicMapWindow* GetWindow() const { return window; }

    CDesktop& desktop;
    Game::Kv::CSystem* game;

private:
    CStrategicMapWindow* window;
};

}  // namespace Client::Interface
