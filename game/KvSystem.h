// The game's own system: the presentation of a tactical level on top of the
// engine side. It owns the item descriptions, the character resources and
// animation library, the audio, the strategy camera, the fog of war and the
// highlighting, keeps the paused and plan-mode state and the eight game
// settings, and turns those settings into renderer, terrain, texture and
// volume changes.
//
// While the rules run the tutorial, a level's start makes the tutorial and
// every frame updates it and marks the places its current step names.
#pragma once

#include "display/DspLight.h"
#include "game/StrategyCamera.h"
#include "game/System.h"
#include "math/MatColor.h"
#include "math/MatVector.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

class CBaseStreamIn;

namespace Logic::Kv {
class CCombat;
class CLevelLighting;
class CSystem;
}  // namespace Logic::Kv

namespace Visual::Kv {
class CSystem;
}

namespace Game::Kv {

class CAmmunitionSet;
class CAudioManager;
class CAudioShouting;
class CCameraCutController;
class CClothingSet;
class CCollectibleSet;
class CCombat;
class CCombatResources;
class CConsumableSet;
class CCursor;
class CDynamics;
class CFogOfWar;
class CItemSet;
class CNetwork;
class CPlayerAnimationLibrary;
class CPlayerControlMouse;
class CPlayerHighlighter;
class CPlayerResources;
class CSightCones;
class CTutorial;
class CWeaponSet;
class CWorldMarker;
struct SFeedbackDrawing;

// The player's control options, which the gameplay page writes and the
// presentation reads: bit 0 of the flags switches the kill camera.
struct SControlOptions {
    static constexpr uint8_t kKillCamera = 0x1;
    static constexpr int32_t kSwitchCount = 11;
    uint8_t flags = kKillCamera;
    std::array<uint8_t, kSwitchCount> switches{};
};

class CSystem : public Game::CSystem {
public:
    // The settings, in the order the client reads and writes them.
    enum ESetting : int32_t {
        SHADER_QUALITY = 0,
        TERRAIN_QUALITY,
        TEXTURE_QUALITY,
        REFLECTION_QUALITY,
        SOUND_VOLUME,
        MUSIC_VOLUME,
        SPEECH_VOLUME,
        INTERFACE_VOLUME,
        SETTING_COUNT
    };
    static const char* const kSettingNames[SETTING_COUNT];
    static const int32_t kSettingDefaults[SETTING_COUNT];
    // The range every value is kept in.
    static const int32_t kSettingMaximum[SETTING_COUNT];

    // One row of the shout table: an event a non-player character reported
    // and the shout it tries.
    struct SShoutRow {
        int32_t eventId;
        int32_t shoutKind;
        const char* shout;
    };
    static const SShoutRow kShoutTable[10];
    // Characters below this id never shout.
    static constexpr int32_t kFirstShoutingId = 200;
    // The camera-cut controller's answer for "no notable event".
    static constexpr int32_t kNoPlayerEvent = 22;
    // Queued sound events of a character this far or farther from the camera
    // target are dropped unheard.
    static constexpr float kSoundEventReach = 600.0f;
    static constexpr float kSunDistance = 500000.0f;
    static constexpr float kSunRange = 5000000.0f;
    static constexpr float kFogCircleMargin = 80.0f;

    // rootPath and userFolder end with their separator (or are empty). The
    // cursor and the network are the client's and may be null.
    CSystem(const std::string& rootPath, const std::string& userFolder, CCursor* cursor, CNetwork* network);
    // A system with no data folder, no cursor and no network.
    CSystem();
    ~CSystem() override;

    void CreateWorld(int32_t flag) override;
    Visual::CSystem* GetVisualSystem() const override;
    Logic::CSystem* GetLogicSystem() const override;
    void LoadConfigs(CBaseProgress& progress) override;
    void LoadResources(CBaseProgress& progress, const std::string& levelName) override;
    void EndLevel() override;
    void PreUpdate(float dt, int32_t frame) override;
    void LateUpdate(float gameDt, float dt, int32_t frame) override;
    void CollectWorldViewItems(const CDspViewCamera& camera, std::vector<CWorldViewItem*>& list) override;
    CCamera& GetCamera() override;

    // The visual system as the game's own (null before CreateWorld).
    Visual::Kv::CSystem* GetKvVisualSystem() const;
    // The logic system as the rules' own (null before CreateWorld).
    Logic::Kv::CSystem* GetKvLogicSystem() const;

    // Builds the logic level fresh or from the rest of a savegame, then the
    // presentation over it.
    void StartLevel(CBaseProgress& progress);
    void StartLevelFromSavegame(CBaseProgress& progress, CBaseStreamIn& stream);

    // The fog-of-war circles of the player's squads and the uncovered map
    // objects; called before Render on every rendered frame.
    void RenderFogOfWar();
    // After the frame's Tick in a level: every shown character's feedback
    // over it, with the world view's camera, the health bars always shown
    // in plan mode.
    void DrawOverlays(const SFeedbackDrawing& drawing);
    // Appends every pointer of the list to the frame items.
    void AddWorldViewItems(const std::vector<CWorldViewItem*>& items);
    // The strategic module's frame: the world, then the quests' events.
    void UpdateStrategic(float dt);

    void TogglePlanMode();
    // The desktop's four colours (0xAARRGGBB), one per cone slot; the second
    // also colours the mouse control's arrow.
    void SetSightConeColours(uint32_t colour0, uint32_t colour1, uint32_t colour2, uint32_t colour3);
    void StartNewGame(int32_t mode);
    // An overlay window over the tactical module opens (pauses) or closes
    // (back to the plan mode's pause).
    void OpenMenu();
    void CloseMenu();

    // Applies every changed setting, or all when forced, each first brought
    // into its range; the kept value is the one applied. All change flags
    // are clear afterwards.
    void ApplySettings(bool force);
    int32_t GetSetting(int32_t index) const { return settings[size_t(index)]; }
    // Stores the value and marks it changed when it differs.
    void SetSetting(int32_t index, int32_t value);
    bool IsSettingChanged(int32_t index) const { return settingChanged[size_t(index)] != 0; }

    // The sun of a light environment as the far point light the placed
    // objects cast their shadows from.
    static SDspLight MakeSunLight(const CMatVector3& sunDirection, const CMatColor& colour);

    // The shouting voice of a character id, or null.
    CAudioShouting* FindShoutingVoice(int32_t characterId) const;
    // A non-player character's reported events, tried against the shout
    // table in order; the first shout that plays ends it.
    void PlayNpcShout(int32_t characterId, const CMatVector3& position, const std::vector<int32_t>& events);

    CCursor* GetCursor() const { return cursor; }
    CNetwork* GetNetwork() const { return network; }
    const std::string& GetUserFolder() const { return userFolder; }
    CStrategyCamera& GetStrategyCamera() { return strategyCamera; }
    CCameraCutController* GetCameraCuts() const { return cameraCuts; }
    // The camera's target point as the frame's pre-update left it.
    const CMatVector3& GetCameraTargetPoint() const { return cameraTargetPoint; }
    CAudioManager* GetAudioManager() const { return audioManager; }
    CFogOfWar* GetFogOfWar() const { return fogOfWar; }
    CPlayerHighlighter* GetHighlighter() const { return highlighter; }
    CPlayerAnimationLibrary* GetAnimationLibrary() const { return animationLibrary; }
    CPlayerResources* GetPlayerResources() const { return playerResources; }
    CWeaponSet* GetWeaponSet() const { return weaponSet; }
    CClothingSet* GetClothingSet() const { return clothingSet; }
    CItemSet* GetItemSet() const { return itemSet; }
    CAmmunitionSet* GetAmmunitionSet() const { return ammunitionSet; }
    CConsumableSet* GetConsumableSet() const { return consumableSet; }
    CCollectibleSet* GetCollectibleSet() const { return collectibleSet; }
    CCombat* GetCombat() const { return combat; }
    CPlayerControlMouse* GetMouseControl() const { return mouseControl; }
    CDynamics* GetDynamics() const { return dynamics; }
    CSightCones* GetSightCones() const { return sightCones; }
    const std::vector<CWorldMarker*>& GetTutorialMarkers() const { return tutorialMarkers; }
    // Null unless the rules run the tutorial in a level.
    CTutorial* GetTutorial() const { return tutorial; }
    float GetRunningTime() const { return runningTime; }
    const std::vector<CWorldViewItem*>& GetFrameItems() const { return frameItems; }

    // Written by the client every frame.
    uint8_t pointerAllowed = 0;
    uint8_t keysAllowed = 0;
    // Set while an overlay window (a menu) is open over the tactical module.
    uint8_t menuOpen = 0;
    uint8_t planMode = 0;
    // Set while a level is loaded and its combat is not out of combat; the
    // interface plays its combat look while it is set.
    uint8_t hudEffect = 0;
    // When the tutorial's first step may begin (the running time, seconds).
    float tutorialStartTime = 0.0f;
    SControlOptions controlOptions;

protected:
    // Fills the logic level's lighting record from the visual level's
    // lights, the sun and the ambient light.
    void UpdateLightEnvironment(Logic::Kv::CLevelLighting& record);
    // The highlighting of the alive characters.
    void UpdateHighlights();
    // The sight cones are built only while the world is drawn.
    void OnWorldDrawBegin() override;
    void OnWorldDrawEnd() override;

private:
    // A level from a savegame keeps what the tutorial did to it before.
    void FinishLevelStart(CBaseProgress& progress, bool fromSavegame);
    // The tutorial's frame, then one marker at each place of its step.
    void UpdateTutorial(float gameDt, float dt);
    void ApplySightConeColours();
    // The mouse control's arrow and arc take the second desktop colour.
    void ApplyArrowColour();
    // A presentation for every character of the rules, in id order, with its
    // listener, animation, weapons, outfit and voice.
    void PresentCharacters(Logic::Kv::CCombat& rules);
    // Steps physics until no death ragdoll moves, at most the settle time.
    void SettleRagdolls();
    // The characters' reported events (shouts, the camera cuts' notable
    // events) and queued sound events near the camera target, then both
    // queues emptied.
    void DrainCharacterQueues(Logic::Kv::CSystem& rules);
    // The weapon set, then the five other description sets; a file that
    // cannot be opened takes the fatal path naming it (false, should it
    // return).
    bool LoadItemSets();
    // The six item sets, weapons first.
    void DeleteItemSets();
    // The sun as a far point light for the visual level.
    void PlaceSunLight();

    CCursor* cursor = nullptr;
    CNetwork* network = nullptr;
    int32_t logicStartValue = 1;
    std::string userFolder;
    CTutorial* tutorial = nullptr;
    std::array<int32_t, SETTING_COUNT> settings{};
    std::array<uint8_t, SETTING_COUNT> settingChanged{};
    CPlayerHighlighter* highlighter = nullptr;
    CFogOfWar* fogOfWar = nullptr;
    CPlayerAnimationLibrary* animationLibrary = nullptr;
    CPlayerResources* playerResources = nullptr;
    CWeaponSet* weaponSet = nullptr;
    CClothingSet* clothingSet = nullptr;
    CItemSet* itemSet = nullptr;
    CAmmunitionSet* ammunitionSet = nullptr;
    CConsumableSet* consumableSet = nullptr;
    CCollectibleSet* collectibleSet = nullptr;
    CStrategyCamera strategyCamera;
    CMatVector3 cameraTargetPoint;
    CCameraCutController* cameraCuts = nullptr;
    CAudioManager* audioManager = nullptr;
    CDynamics* dynamics = nullptr;
    CCombatResources* combatResources = nullptr;
    CCombat* combat = nullptr;
    CPlayerControlMouse* mouseControl = nullptr;
    float runningTime = 0.0f;
    CSightCones* sightCones = nullptr;
    std::optional<std::array<uint32_t, 4>> sightConeColours;
    std::vector<CWorldMarker*> tutorialMarkers;
    std::vector<CMatVector3> tutorialPoints;
    std::vector<CWorldViewItem*> frameItems;
};

}  // namespace Game::Kv
