// The game's desktop: loads the interface's fonts, template set and text
// tables, builds every module and overlay window through one creator table,
// switches modules, opens and closes overlays, places the tool-tip and
// answers the global interface commands. Main thread only.
#pragma once

#include "display/DspViewCamera.h"
#include "ui/UIDesktop.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CBaseProgress;
class CDspTexture;
class CMatRect;
class CUIDisplayQuad3DElement;
class CUIDisplayVideoElement;
class CUITemplates;

namespace Client {
class CFadeQuad;
}

namespace Game::Kv {
class CAudioManager;
class CCursor;
class CSystem;
}  // namespace Game::Kv

namespace Logic::Kv {
class CWorld;
class CWorldCharacter;
struct SItemDefinition;
}  // namespace Logic::Kv

namespace Client::Interface {

class CInterfaceData;
class CLevelLoadingScreen;
class COverlayWindow;
class CToolTipView;

// A full-screen window the desktop switches to: strategic map, combat HUD,
// main menu, game start, game over.
class CModule : public CUIWindow {
public:
    using CUIWindow::CUIWindow;

    // Slots 13 to 15.
    virtual void UpdateModule(float dt);
    virtual void OnOverlayClosed(uint32_t overlay);
    virtual void PreRender();
};

// What the desktop asks of the application.
class CDesktopCallbacks {
public:
    virtual void EnterMap(const std::string& mapName, int32_t flag) = 0;
    virtual void LoadGame(int32_t slot) = 0;
    virtual void SaveGame(int32_t key, int32_t slot) = 0;
    virtual ~CDesktopCallbacks() = default;
};

// The roles the desktop calls in windows built later; each window
// implements its own.
class CTutorialPanelRole {
public:
    virtual ~CTutorialPanelRole() = default;
    // The first voice message's length in seconds.
    virtual float Start() = 0;
    virtual void Update(float dt) = 0;
    virtual void Reset() = 0;
};

class CQuestUpdateRole {
public:
    virtual ~CQuestUpdateRole() = default;
    virtual void AddQuestUpdate(int32_t questId, int32_t state, bool ready) = 0;
};

class CMainMenuRole {
public:
    virtual ~CMainMenuRole() = default;
    virtual void SetBuildLabel(float version, const std::u16string& text) = 0;
};

class CGameStartRole {
public:
    virtual ~CGameStartRole() = default;
    virtual void RefreshStatus(Logic::Kv::CWorld& world) = 0;
};

class CDialogRole {
public:
    virtual ~CDialogRole() = default;
    // 0 hiring, 2 and 3 the others.
    virtual int32_t GetDialogKind() const = 0;
    // Prepares the hiring call to the character, which the caller then
    // opens as the overlay.
    virtual void OpenHiring(const Logic::Kv::CWorldCharacter& /*character*/) {}
};

class CEventLogRole {
public:
    virtual ~CEventLogRole() = default;
    virtual void AddEventLogEntry(int32_t type, const std::u16string& text) = 0;
};

class CStrategicMapRole : public CEventLogRole {
public:
    virtual void UpdateMapStatus() = 0;
};

class CCombatHUDRole : public CEventLogRole {
public:
    // The picture's texture name and the level's rectangle on the map.
    virtual void SetMinimap(const std::string& picture, const CMatRect& mapRect) = 0;
};

class CDesktop;

// How the desktop builds its windows, by module and overlay index; an empty
// entry leaves no window.
struct SDesktopCreators {
    template <typename T>
    using Creator = std::function<T*(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* gameSystem)>;

    std::array<Creator<CModule>, 5> modules;
    std::array<Creator<COverlayWindow>, 8> overlays;
    Creator<CUIWindow> questUpdate;
    Creator<CTutorialPanelRole> tutorialPanel;
};

// The table of the game's windows.
const SDesktopCreators& GameWindowCreators();

class CDesktop : public CUIDesktop {
public:
    static constexpr uint32_t kModuleCount = 5;
    static constexpr uint32_t kNoModule = 5;
    static constexpr uint32_t kOverlayCount = 8;
    static constexpr uint32_t kNoOverlay = 8;
    enum EModule : uint32_t { kStrategicMap = 0, kCombatHUD = 1, kMainMenu = 2, kGameStart = 3, kGameOver = 4 };
    enum EOverlay : uint32_t {
        kExchange = 0,
        kLooting = 1,
        kTrade = 2,
        kMilitia = 3,
        kCharacter = 4,
        kLaptop = 5,
        kOptions = 6,
        kDialog = 7
    };
    enum ETextContext : uint32_t { kMainText = 0, kHelpText, kMailText, kEquipmentText, kCharText, kQuestText };
    static constexpr uint32_t kTextContextCount = 6;
    static constexpr uint32_t kEscapeKey = 48;
    static constexpr uint32_t kLeftShiftKey = 77;
    static constexpr uint32_t kRightShiftKey = 76;

    // dataFolder ends with its separator. The fade is handed to the level
    // loading screen; the cursor is the client's (both may be null).
    CDesktop(Game::Kv::CSystem* gameSystem, CDesktopCallbacks* callbacks, const std::string& dataFolder,
             const SUIRect& rect, Client::CFadeQuad* fade = nullptr, Game::Kv::CCursor* cursor = nullptr);
    ~CDesktop() override;

    // " |c2|(" + the key's name + ")|c0|"; whether the key has a name.
    bool GetKeyName(uint32_t key, std::u16string& name) override;
    // Every command is taken.
    bool HandleCommand(uint32_t secondary, uint32_t command, uint32_t parameter) override;
    bool Update(CUIControls& input, float dt) override;
    using CUIDesktop::Update;
    void ShowToolTip(const std::u16string& text) override;

    // Once, at start-up: every window from the creator table.
    void BuildWindows(CBaseProgress& progress);
    // Once per frame while rendering.
    void UpdateActiveWindows();
    void SwitchModule(uint32_t index, bool force);
    void OpenOverlay(uint32_t index);
    void CloseOverlay();

    // The fallback for an id past the table; an empty text for a context
    // the template set does not name.
    std::u16string GetText(uint32_t context, uint32_t id) const;
    // Each coordinate clamped to -15000..15000.
    SUIPoint WorldToScreenClamped(const CMatVector3& point) const;
    std::u16string FormatSquadName(int32_t index) const;

    CUIWindow* GetModule(uint32_t index) const { return index < kModuleCount ? modules[index] : nullptr; }
    COverlayWindow* GetOverlay(uint32_t index) const { return index < kOverlayCount ? overlays[index] : nullptr; }
    // The windows by their numbered slots: 12 combat HUD, 14 strategic map,
    // 20 laptop, 23 character sheet, 24 looting, 25 trade, 26 militia,
    // 27 item exchange, 28 dialog; null for any other.
    CUIWindow* GetWindowSlot(uint32_t slot) const;
    uint32_t GetCurrentModule() const { return currentModule; }
    uint32_t GetPreviousModule() const { return previousModule; }
    uint32_t GetOpenOverlayIndex() const { return openOverlayIndex; }
    COverlayWindow* GetOpenOverlay() const { return openOverlay; }
    CUITemplates* GetTemplates() const { return templates.get(); }
    CLevelLoadingScreen* GetLoadingScreen() const { return loadingScreen.get(); }
    CInterfaceData* GetInterfaceData() const { return interfaceData.get(); }
    CToolTipView* GetToolTipView() const { return toolTipView; }
    CUIWindow* GetQuestUpdateWindow() const { return questUpdateWindow; }
    CTutorialPanelRole* GetTutorialPanel() const { return tutorialPanel.get(); }
    CUIDisplayQuad3DElement* GetQuadElement() const { return quadElement.get(); }
    CUIDisplayVideoElement* GetVideoElement() const { return videoElement.get(); }
    Game::Kv::CSystem* GetGameSystem() const { return gameSystem; }
    CDesktopCallbacks* GetCallbacks() const { return callbacks; }
    Game::Kv::CAudioManager* GetAudioManager() const;
    Game::Kv::CCursor* GetCursor() const { return cursor; }
    const std::string& GetDataFolder() const { return dataFolder; }
    const std::string& GetInterfaceDataPath() const { return interfaceDataPath; }
    int32_t GetTextContextId(uint32_t context) const { return context < kTextContextCount ? contextIds[context] : -1; }
    float GetFrameTime() const { return frameTime; }
    SUIPoint GetCursorPosition() const { return cursorPosition; }

    // Read before BuildWindows; the game's table unless replaced.
    SDesktopCreators creators;
    CDspViewCamera camera;
    uint8_t quitRequested = 0;
    uint32_t hintIndex = 0;
    // Text 828 of the main context, which the player feedback display shows.
    std::u16string feedbackFallback;

private:
    void HideAndForgetOverlay();
    void ResetTutorialPanel();
    // Commands 3200 and 3236: the hired characters deployed, the strategic map forced.
    void StartDeployment(bool campaign);
    void StartTutorial();

    std::array<int32_t, kTextContextCount> contextIds{};
    float frameTime = 0.0f;
    std::unique_ptr<CLevelLoadingScreen> loadingScreen;
    std::unique_ptr<CUIDisplayQuad3DElement> quadElement;
    std::unique_ptr<CUIDisplayVideoElement> videoElement;
    std::string dataFolder;
    std::string interfaceDataPath;
    CDesktopCallbacks* callbacks;
    Game::Kv::CSystem* gameSystem;
    Client::CFadeQuad* fade;
    Game::Kv::CCursor* cursor;
    SUIPoint cursorPosition{0, 0};
    std::array<CModule*, kModuleCount> modules{};
    uint32_t previousModule = kNoModule;
    uint32_t currentModule = kNoModule;
    std::unique_ptr<CUITemplates> templates;
    CUIWindow* questUpdateWindow = nullptr;
    std::unique_ptr<CTutorialPanelRole> tutorialPanel;
    std::unique_ptr<CInterfaceData> interfaceData;
    CToolTipView* toolTipView = nullptr;
    std::array<COverlayWindow*, kOverlayCount> overlays{};
    uint32_t openOverlayIndex = kNoOverlay;
    COverlayWindow* openOverlay = nullptr;
};

// The 20 x 20 cell of icon index mod 26 in "ui_icons_worldmap", its row
// chosen by the two flags; the texture is null when the desktop has none.
struct SInterfaceIcon {
    CDspTexture* texture = nullptr;
    std::string textureName;
    SUIRect rect;
};
SInterfaceIcon GetWorldMapIcon(const CUIDesktop& desktop, int32_t index, bool a, bool b);
// The 96 x 96 face of a listed character (names compared without case);
// false for a name not listed.
bool GetCharacterMugshot(const CUIDesktop& desktop, const std::string& name, SInterfaceIcon& out);
// The names of the mugshot table, in row order.
const std::array<const char*, 44>& MugshotNames();
// A random interface sound for the item's kind, drawn from the C run-time
// generator.
void PlayItemSound(const Logic::Kv::SItemDefinition& definition, CUIDesktop& desktop);

}  // namespace Client::Interface
