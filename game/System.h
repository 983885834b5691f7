// The game system: the object through which the client drives a tactical
// level. The engine side owns the visual and logic systems, the definition
// sets every level shares, the current level and the world view, loads
// levels in weighted stages and runs the frame in its fixed order; the game
// fills the presentation's four slots (pre-update, late update, the world
// view items, the camera).
#pragma once

#include "math/MatMatrix.h"
#include "math/MatVector.h"

#include <cstdint>
#include <string>
#include <vector>

class CBaseProgress;
class CBaseTimerClock;
class CDspPostRender;
class CDspViewCamera;

namespace Logic {
class CSystem;
}

namespace Visual {
class CSystem;
}

namespace Game {

class CEntityDescriptionSet;
class CLevel;
class CMoveEffectDefinitions;
class CWaterEffectDefinitions;
class CWorldView;
class CWorldViewItem;

namespace Ground::DynamicDecal {
class CDefinitions;
}

// What the frame asks of the presentation's camera: its view as a 4 x 3
// matrix and its vertical field of view.
class CCamera {
public:
    virtual void WriteView(CMatMatrix43& view) const = 0;
    virtual ~CCamera() = default;

    float fieldOfView = 1.0f;
};

class CSystem {
public:
    // Seconds without a finished light map after which a level load gives up.
    static constexpr double kLightMapPatience = 60.0;
    static constexpr uint32_t kLightMapPollMilliseconds = 10;
    // The frame number the rules, the visual system and the presentation see
    // is the client's counter plus this.
    static constexpr int32_t kFrameOffset = 100;
    static constexpr uint32_t kPassOffset = 100;
    // The top stages of a level start, the load's here and the game's start
    // after it, in their proportions: "Level" 0.2, "Assets" 0.7 and seven
    // short ones of 0.05 each, scaled so that together they fill the loading
    // screen's bar once.
    static constexpr float kLevelStartScale = 1.0f / (0.2f + 0.7f + 7.0f * 0.05f);
    static constexpr float kLevelStageWeight = 0.2f * kLevelStartScale;
    static constexpr float kAssetsStageWeight = 0.7f * kLevelStartScale;
    static constexpr float kShortStageWeight = 0.05f * kLevelStartScale;

    // rootPath ends with its separator (or is empty).
    explicit CSystem(const std::string& rootPath);
    virtual ~CSystem();
    CSystem(const CSystem&) = delete;
    CSystem& operator=(const CSystem&) = delete;

    // The engine's own systems; the game makes its typed ones instead.
    virtual void CreateWorld(int32_t flag);
    virtual Visual::CSystem* GetVisualSystem() const { return visualSystem; }
    virtual Logic::CSystem* GetLogicSystem() const { return logicSystem; }
    virtual void LoadConfigs(CBaseProgress& progress);
    virtual void LoadResources(CBaseProgress& progress, const std::string& levelName);
    virtual void EndLevel();
    virtual void PreUpdate(float dt, int32_t frame) = 0;
    virtual void LateUpdate(float gameDt, float dt, int32_t frame) = 0;
    virtual void CollectWorldViewItems(const CDspViewCamera& camera, std::vector<CWorldViewItem*>& list) = 0;
    virtual CCamera& GetCamera() = 0;
    virtual int32_t OnPausedChanged(bool paused);

    // Takes both (a previous, different one is deleted), then makes the
    // entity descriptions, water effects, dynamic decals, move effects and
    // the world view anew, in that order.
    void SetSystems(Visual::CSystem* visual, Logic::CSystem* logic);

    // The definitions of a name, read once at start-up: the visual ones, then
    // "<name>.dsc", the water effects, the dynamic decals and the move
    // effects, then the configurations when asked. A missing file takes the
    // file system's fatal path naming it; should that return, nothing after
    // it is read, and the answer is false.
    bool LoadDefinitions(const std::string& name, CBaseProgress& progress, bool withConfigs);
    // Loads "levels\" + levelName under the root in weighted stages, each
    // ended where its work ends; the game's start follows. A name
    // that is absolute or climbs out with ".." is refused as a file that
    // cannot be opened. The light-map wait gives up through the fatal path,
    // naming the level file, when no light map has finished for
    // kLightMapPatience seconds.
    void LoadLevel(const std::string& levelName, const CMatVector3& origin, float lightMapRadius, bool night,
                   CBaseProgress& progress);
    // Stage "Assets": the visual system's pending template and asset loads.
    void UpdateAssets(CBaseProgress& progress, float weight);
    void UnloadLevel();

    void Tick(float dt, float lightMapRadius, int32_t frame, int32_t afterLoad);
    void Update(float dt, float lightMapRadius, int32_t frame, int32_t afterLoad);
    // Only while a level is loaded.
    void Render(CDspPostRender* postRender, uint32_t passId);

    // OnPausedChanged hears of every change, and only of changes.
    void SetPaused(bool value);
    bool IsPaused() const { return paused != 0; }

    // Where the light-map wait reads the time; null restores the
    // performance counter. The clock must outlive its use.
    static void SetWaitClock(const CBaseTimerClock* clock);

    const std::string& GetRootPath() const { return rootPath; }
    CEntityDescriptionSet* GetEntityDescriptions() const { return entityDescriptions; }
    CWaterEffectDefinitions* GetWaterEffectDefinitions() const { return waterEffects; }
    CMoveEffectDefinitions* GetMoveEffectDefinitions() const { return moveEffects; }
    Ground::DynamicDecal::CDefinitions* GetDynamicDecalDefinitions() const { return dynamicDecals; }
    CLevel* GetLevel() const { return level; }
    CWorldView* GetWorldView() const { return worldView; }
    const std::vector<CWorldViewItem*>& GetRenderList() const { return renderList; }

    uint8_t paused = 0;
    // The game step of a frame is the real step times this.
    float timeScale = 1.0f;

protected:
    // Around the world view's draw, in which nothing changes the physics scene.
    virtual void OnWorldDrawBegin() {}
    virtual void OnWorldDrawEnd() {}
    // The stencil-shadow threads build from the casters' meshes after the
    // frame has ended: waited for, and their records dropped, before any
    // caster's resources go.
    void DrainShadows();

    // Whether the loading level's current light-map set has every light map
    // it asked for; true without a light scene.
    virtual bool LightMapsDecoded() const;
    // Light maps of the current set that have finished (made or failed).
    virtual uint32_t FinishedLightMaps() const;

private:
    // The camera's view to the world view; the view record is kept.
    void TakeCamera();
    // Waits for the light maps; false when it gave up.
    bool WaitForLightMaps(const std::string& levelPath, float lightMapRadius, CBaseProgress& progress);

    Visual::CSystem* visualSystem = nullptr;
    Logic::CSystem* logicSystem = nullptr;
    std::string rootPath;
    CEntityDescriptionSet* entityDescriptions = nullptr;
    CWaterEffectDefinitions* waterEffects = nullptr;
    CMoveEffectDefinitions* moveEffects = nullptr;
    Ground::DynamicDecal::CDefinitions* dynamicDecals = nullptr;
    CLevel* level = nullptr;
    CWorldView* worldView = nullptr;
    std::vector<CWorldViewItem*> renderList;
    CMatMatrix43 cameraView;
};

}  // namespace Game
