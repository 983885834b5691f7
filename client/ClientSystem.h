// The game's top object below the application: it starts physics on a
// thread of its own while the intro plays, makes the game system, the
// interface manager with the game desktop and the loading screen, runs the
// start-up sequence that ends in the main menu, and then updates and draws
// the game by the desktop's current module. It enters tactical maps and
// loads and saves games for the desktop's windows. Main thread only, but
// for the physics loader.
#pragma once

#include "display/DspView.h"
#include "interface/Desktop.h"
#include "interface/ScreenFade.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CBaseProgress;
class CBaseMemoryStreamOut;
class CBaseStreamIn;
class CMatVector3;
class CPskMain;

namespace Game::Kv {
class CSystem;
}

namespace Logic::Kv {
class CWorld;
struct SLevelSite;
}  // namespace Logic::Kv

namespace Client {

namespace Interface {
class CInterfaceManager;
}

class CCursor;
class CLoadingScreen;
class CNetwork;

class CSystem : public CDspPostRender, public Interface::CDesktopCallbacks {
public:
    static constexpr const char* kSettingsKey = "\\gamesettings";
    static constexpr const char* kDisableIntroValue = "disable_intro";
    static constexpr float kGravity = -92.0f;
    static constexpr float kLightMapRadius = 100000.0f;
    static constexpr int32_t kFirstFrame = 100;
    // Seconds from an arrival on the strategic map to its location's entry,
    // and from the end of the game to its screen.
    static constexpr float kArrivalDelay = 3.0f;
    static constexpr float kGameOverDelay = 6.0f;
    // The save a fight's first frame writes.
    static constexpr int32_t kCombatSaveKey = 2;
    static constexpr int32_t kArrivalSound = 47;
    static constexpr int32_t kArrivalMessage = 3;
    static constexpr int32_t kFirstSectorTitle = 323;
    static constexpr int32_t kTutorialTitle = 424;
    static constexpr int32_t kSaveEvent = 20;
    static constexpr int32_t kPlayerSaveEvent = 21;
    static constexpr const char* kUnknownMapTitle = "<unknown map is loading>";
    static constexpr const char* kLoadingPicture = "demo_01";
    // The font output the feedback over the characters writes with.
    static constexpr const char* kFeedbackOutput = "PlayerFeedbackDisplay";

    // What makes the physics main object on the loader thread; the
    // engine's own unless a test sets another (null restores it).
    using PhysicsFactory = CPskMain* (*)(const CMatVector3& gravity);
    static void SetPhysicsFactory(PhysicsFactory factory);

    // Folders end with their separator. Cursor and network stay the
    // caller's.
    CSystem(const std::string& userFolder, const std::string& dataFolder, CCursor* cursor, CNetwork* network);
    ~CSystem() override;
    CSystem(const CSystem&) = delete;
    CSystem& operator=(const CSystem&) = delete;

    // From the loading picture to the main menu's fade; its waits end early
    // on the application's quit flag.
    void RunStartUpSequence();
    // One frame: false when the game must end.
    bool Update(float dt);
    void Render();
    void OnDeviceRestored();
    void SwitchModule(uint32_t index);
    // Whether a location was entered; one refused leaves the strategic
    // module shown.
    bool EnterLocation(const Logic::Kv::SLevelSite& arrival);

    // The desktop's callbacks.
    void EnterMap(const std::string& mapName, int32_t flag) override;
    void LoadGame(int32_t slot) override;
    void SaveGame(int32_t key, int32_t slot) override;
    // A map entered fresh (no stream) or from the rest of an open savegame;
    // false when its level or its level state was refused.
    bool EnterMapFrom(const std::string& mapName, CBaseStreamIn* savegame);

    // Over the finished frame: the manager's post effects, then the
    // desktop and the fade.
    void CollectSnapshotItems(std::vector<CDspPostEffect*>& items) override;
    void RenderOverlay(uint32_t width, uint32_t height) override;

    // The savegame of a slot in the user folder.
    std::string GetSavegamePath(int32_t slot) const;
    // The map's loading title as EnterMap shows it.
    std::u16string GetLoadingTitle(const std::string& mapName) const;
    // The night variant at a game time in seconds.
    static bool IsNight(uint32_t gameTime);

    Game::Kv::CSystem* GetGame() const { return game; }
    Interface::CInterfaceManager* GetInterfaceManager() const { return interfaceManager; }
    Interface::CDesktop* GetDesktop() const;
    CLoadingScreen* GetLoadingScreen() const { return loadingScreen; }
    CFadeQuad& GetFade() { return *fade; }
    int32_t GetFrame() const { return frame; }
    float GetEndTimer() const { return endTimer; }
    bool IsIntroDisabled() const { return introDisabled; }

private:
    // Whether the application was asked to quit (its window closed).
    static bool Quitting();
    // A wait's report: redraws the screen even with no stage open.
    static void ReportWait(CBaseProgress& progress);
    // Fades to black over the seconds, reporting to the progress, until
    // covered or asked to quit.
    void FadeToBlack(CBaseProgress& progress, float seconds);
    void UpdateTactical(float dt);
    // The world view's camera to the desktop's, for the windows' picking.
    void ShareCamera();
    void UpdateStrategic(float dt);
    // Game over when the world's end test holds in a game that checks it.
    bool IsGameOver(const Logic::Kv::CWorld& world) const;
    void GameOverStep(float dt);
    // The event line of a save into the current module's log.
    void PostSaveEvent(int32_t key);
    // The game of a savegame's parts (after its format byte) in place of
    // the running one, its level entered when it holds one; false when the
    // parts or the level state were refused.
    bool EnterSavegame(CBaseStreamIn& savegame);
    // The game kept in memory before a load, back after the file was
    // refused; without one, or should it fail too, the strategic map.
    void RestoreGame(const CBaseMemoryStreamOut* kept);

    CNetwork* network;
    std::string dataFolder;
    std::string userFolder;
    CCursor* cursor;
    Interface::CInterfaceManager* interfaceManager = nullptr;
    CLoadingScreen* loadingScreen = nullptr;
    Game::Kv::CSystem* game = nullptr;
    int32_t frame = kFirstFrame;
    float endTimer = 0.0f;
    std::unique_ptr<CFadeQuad> fade;
    bool introDisabled = false;
};

}  // namespace Client
