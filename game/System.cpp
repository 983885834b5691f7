/*
 * Builds the visual and logic systems with the definition sets and world view that rest on them,
 * loads a level onto them in stages, and runs and draws the frames. SetSystems comes first, then
 * LoadDefinitions, then LoadLevel, since each works on what the one before has made or filled. In
 * a frame, TakeCamera stores one view, which the sound listener and the visual world then share.
 * The level borrows from both systems and from the definition sets, so it is deleted before them.
 * Light maps finish while the load waits, so LoadLevel polls for them and can give up.
 */
#include "game/System.h"

#include "base/BaseFormat.h"
#include "base/BaseProgress.h"
#include "base/BaseTimer.h"
#include "display/DspView.h"
#include "effects/EftManager.h"
#include "filesystem/FsFileInput.h"
#include "filesystem/FsFileSystem.h"
#include "game/EntityDescriptions.h"
#include "game/GroundDecalDefinitions.h"
#include "game/Level.h"
#include "game/MoveEffects.h"
#include "game/PlayerBodyFile.h"
#include "game/WaterEffects.h"
#include "game/WorldView.h"
#include "logic/level/LogicLevel.h"
#include "logic/level/LogicSystem.h"
#include "physics/PskMain.h"
#include "platform/win32/Win32Time.h"
#include "scene/ScnList.h"
#include "scene/ScnRenderEnvironment.h"
#include "sound/SndMain.h"
#include "terrain/TerrainMain.h"
#include "visual/LightMaps.h"
#include "visual/LightScene.h"
#include "visual/VisAssetCache.h"
#include "visual/VisStaticEntityScene.h"
#include "visual/VisTemplates.h"
#include "visual/world/VisLevel.h"
#include "visual/world/VisSystem.h"

#include <cstdio>

namespace Game {

namespace {

constexpr const char* kLevelFolder = "levels\\";

const CBaseTimerClock defaultClock;
// One pointer for the whole process, not one per system. It is borrowed and never null, so
// WaitSeconds uses it without a test.
const CBaseTimerClock* waitClock = &defaultClock;

// Only the difference of two readings means anything. 30,000,000 counts at a frequency of
// 10,000,000 read as 3.0; a frequency of 0 gives 0.0 instead of a division by zero.
double WaitSeconds()
{
    const uint64_t frequency = waitClock->ReadFrequency();
    return frequency == 0 ? 0.0 : double(waitClock->ReadCounter()) / double(frequency);
}

// The light-map set the visual level draws with now, or null.
Visual::CLightMaps* CurrentLightMaps(const Visual::CSystem* visual)
{
    // Any link of the chain may be missing, and null is an ordinary answer: LightMapsDecoded then
    // says true and FinishedLightMaps 0, so such a level does not wait.
    Visual::CLevel* level = visual != nullptr ? visual->GetLevel() : nullptr;
    Visual::CLightScene* scene = level != nullptr ? level->GetLightScene() : nullptr;
    if (scene == nullptr)
        return nullptr;
    const int32_t set = level->GetVariant();
    // The set index must lie in 0 to kSets - 1. The sign is tested before the cast, which would
    // turn -1 into 4294967295.
    if (set < 0 || uint32_t(set) >= Visual::CLightScene::kSets)
        return nullptr;
    return &scene->LightMaps(uint32_t(set));
}

// The frustums the visual world updates against: the main view's, then the
// water reflection's while it is drawn.
std::vector<const CMatFrustum*> UpdateFrustums(const CWorldView& view)
{
    // The pointers lead into the world view, so the list is good only for the call it is made for.
    std::vector<const CMatFrustum*> frustums;
    if (view.GetView() != nullptr)
        frustums.push_back(&view.GetView()->frustum);
    if (view.IsReflectionVisible())
        frustums.push_back(&view.GetReflectionList().Frustum());
    return frustums;
}

}  // namespace

CSystem::CSystem(const std::string& rootPath) : rootPath(rootPath) {}

// Users go before what they use: the world view and the level, then the sets, then the two systems
// all of these were built on.
CSystem::~CSystem()
{
    delete worldView;
    worldView = nullptr;
    delete level;
    level = nullptr;
    delete entityDescriptions;
    entityDescriptions = nullptr;
    // The move effects look decals up in the decal definitions.
    delete moveEffects;
    moveEffects = nullptr;
    delete dynamicDecals;
    dynamicDecals = nullptr;
    delete waterEffects;
    waterEffects = nullptr;
    delete logicSystem;
    logicSystem = nullptr;
    delete visualSystem;
    visualSystem = nullptr;
}

// SetSystems takes ownership of both. A derived game that makes its own systems has to hand them
// over the same way, as the members are private.
void CSystem::CreateWorld(int32_t flag)
{
    auto* visual = new Visual::CSystem(rootPath, flag != 0);
    auto* logic = new Logic::CSystem(rootPath);
    SetSystems(visual, logic);
}

// Empty hooks for a derived game. LoadDefinitions calls LoadConfigs last, LoadLevel calls
// LoadResources once the light maps are done, and UnloadLevel calls EndLevel while the level still
// exists.
void CSystem::LoadConfigs(CBaseProgress& /*progress*/) {}

void CSystem::LoadResources(CBaseProgress& /*progress*/, const std::string& /*levelName*/) {}

void CSystem::EndLevel() {}

void CSystem::DrainShadows()
{
    if (worldView != nullptr)
        worldView->GetMainList().DrainShadows();
}

int32_t CSystem::OnPausedChanged(bool /*paused*/)
{
    return 0;
}

void CSystem::SetSystems(Visual::CSystem* visual, Logic::CSystem* logic)
{
    // Everything made on the systems goes before they may: a level holds
    // the sets and both systems' levels, the world view and the sets the
    // visual system's templates. The move effects look decals up in the
    // decal definitions.
    DrainShadows();
    delete level;
    level = nullptr;
    delete worldView;
    worldView = nullptr;
    delete moveEffects;
    moveEffects = nullptr;
    delete entityDescriptions;
    entityDescriptions = nullptr;
    delete waterEffects;
    waterEffects = nullptr;
    delete dynamicDecals;
    dynamicDecals = nullptr;
    // Passing the system already held keeps it and only rebuilds what stands on it; deleting it
    // here would leave the new pointer dangling.
    if (visual != visualSystem)
        delete visualSystem;
    visualSystem = visual;
    if (logic != logicSystem)
        delete logicSystem;
    logicSystem = logic;

    // Without a visual system there is no world view, and without its template manager no entity
    // descriptions. The other three sets are made all the same, on null templates.
    const Visual::CTemplateManager* templates = visual != nullptr ? visual->GetTemplateManager() : nullptr;
    const PatchGround::CDynamicDecalTemplates* decalTemplates =
        visual != nullptr && visual->GetTerrain() != nullptr ? visual->GetTerrain()->GetDynamicDecalTemplates()
                                                             : nullptr;

    entityDescriptions = templates != nullptr ? new CEntityDescriptionSet(*templates) : nullptr;
    waterEffects = new CWaterEffectDefinitions(templates);
    dynamicDecals = new Ground::DynamicDecal::CDefinitions(decalTemplates);
    // Takes the pointer to the decal definitions, so they have to be made before this line.
    moveEffects = new CMoveEffectDefinitions(templates, dynamicDecals);
    worldView = visual != nullptr ? new CWorldView(*visual) : nullptr;
}

bool CSystem::LoadDefinitions(const std::string& name, CBaseProgress& progress, bool withConfigs)
{
    // entityDescriptions is null until SetSystems has been given a visual system with a template
    // manager.
    if (entityDescriptions == nullptr || waterEffects == nullptr || dynamicDecals == nullptr || moveEffects == nullptr)
        return false;
    if (visualSystem != nullptr)
        visualSystem->LoadLevelFiles(name, progress);
    {
        // Each stream has its own block and is gone before the next file is opened. Sets read
        // before a failure keep what they have read.
        CFsFileInput stream(BaseFormat("%s%s.dsc", rootPath, name), false);
        if (!stream.IsOpen())
            return false;
        entityDescriptions->Read(stream);
    }
    {
        CFsFileInput stream(BaseFormat("%sconfigs\\water\\%s_effects.txt", rootPath, name), false);
        if (!stream.IsOpen())
            return false;
        waterEffects->Read(stream, stream.GetSize());
    }
    {
        CFsFileInput stream(BaseFormat("%sconfigs\\%s_dynamicdecals.txt", rootPath, name), false);
        if (!stream.IsOpen())
            return false;
        dynamicDecals->Read(stream, stream.GetSize());
    }
    {
        CFsFileInput stream(BaseFormat("%sconfigs\\%s_moveeffects.txt", rootPath, name), false);
        if (!stream.IsOpen())
            return false;
        moveEffects->Read(stream, stream.GetSize());
    }
    if (withConfigs)
        LoadConfigs(progress);
    return true;
}

// Templates ask first, then the assets load what was asked for. The stage is begun and ended even
// without a visual system, so the two calls stay paired.
void CSystem::UpdateAssets(CBaseProgress& progress, float weight)
{
    progress.BeginStage(weight, "Assets");
    if (visualSystem != nullptr) {
        Visual::CTemplateManager* templates = visualSystem->GetTemplateManager();
        Visual::CAssetManager* assets = visualSystem->GetAssetManager();
        templates->UpdateRequests(*assets);
        assets->LoadRequested(progress);
        // Templates that finished loading may ask for more.
        templates->UpdateRequests(*assets);
    }
    progress.EndStage();
}

// The view is kept in cameraView because the listener and the visual update read it from there; it
// is out of date as soon as the presentation moves its camera.
void CSystem::TakeCamera()
{
    const CCamera& camera = GetCamera();
    camera.WriteView(cameraView);
    if (worldView != nullptr)
        worldView->SetCamera(cameraView, camera.fieldOfView);
}

// Returns nothing, so GetLevel is the only trace of a failure: it is null when a system was
// missing or the file did not open. A level read only in part, or one whose light maps gave up, is
// still there.
void CSystem::LoadLevel(const std::string& levelName, const CMatVector3& origin, float lightMapRadius, bool night,
                        CBaseProgress& progress)
{
    // The old level goes first, because it refers to the visual and logic levels that are made
    // anew below.
    delete level;
    level = nullptr;
    if (visualSystem == nullptr || logicSystem == nullptr || worldView == nullptr)
        return;
    if (CPskMain* physics = CPskMain::GetInstance())
        physics->ResetScene();
    // What the new levels flush of the last one is not part of this load's
    // stages.
    CBaseProgress unseen;
    Visual::CLevel* visualLevel = visualSystem->CreateLevel(unseen);
    logicSystem->LoadLevel(unseen);
    Logic::CLevel* logicLevel = logicSystem->GetLevel();
    worldView->GetRenderEnvironment().ClearTextures();

    const std::string path = rootPath + kLevelFolder + levelName;
    // A level name is a name under the level folder: nothing absolute,
    // nothing that climbs out of it.
    if (!Kv::IsSafeResourceName(levelName)) {
        if (CFsFileSystem* files = CFsFileSystem::GetInstance())
            files->ReportError(CFsFileSystem::kErrorOpen, false, path);
        return;
    }
    CFsFileInput stream(path, false);
    if (!stream.IsOpen())
        return;

    // The weights add up as 0.2 + 0.7 + 7 x 0.05 = 1.25, which gives a scale of 0.8: this stage is
    // 0.16, the assets 0.56 and a short one 0.04. With its five short stages the load comes to
    // 0.92, leaving 0.08 for two more after it.
    progress.BeginStage(kLevelStageWeight, "Level");
    level = new CLevel(*entityDescriptions, *moveEffects, *waterEffects, dynamicDecals, *visualLevel, *logicLevel,
                       stream, origin, lightMapRadius, night, progress);
    // A refused section has been reported through the fatal path; should
    // that return, the level stays as far as it was read and goes with the
    // next load or unload.
    if (!level->IsComplete()) {
        progress.EndStage();
        return;
    }
    level->Update(0.0f);
    progress.EndStage();

    UpdateAssets(progress, kAssetsStageWeight);

    std::vector<uint32_t> driven;
    // The static entities the logic level is linked to are activated before the scene's first
    // update.
    logicLevel->CollectLinkedIds(driven);
    visualLevel->GetStaticEntityScene().ActivateByIds(driven);

    // While the level loads nothing is seen: no frustums.
    const std::vector<const CMatFrustum*> noFrustums;
    progress.BeginStage(kShortStageWeight, "Frustums");
    // uint32_t(-2) is 4294967294, a number apart from the passes 0 to 3 used later in the load.
    visualLevel->GetStaticEntityScene().Update(0.0f, uint32_t(-2), noFrustums, false);
    progress.EndStage();

    progress.BeginStage(kShortStageWeight, "Environment");
    worldView->LoadLevelVisuals(rootPath, visualLevel, progress);
    progress.EndStage();

    TakeCamera();
    CScnRenderEnvironment& environment = worldView->GetRenderEnvironment();
    // Three passes in which no time goes by. Only the last sets the flag that Update fills from
    // afterLoad; WaitForLightMaps goes on with number 3.
    for (uint32_t pass = 0; pass < 3; ++pass)
        visualSystem->Update(0.0f, 0.0f, noFrustums, pass, cameraView.row3, lightMapRadius, environment, pass == 2);

    progress.BeginStage(kShortStageWeight, "Decoding Lightmaps");
    const bool decoded = WaitForLightMaps(path, lightMapRadius, progress);
    // Ended before the result is tested, so the stages stay paired when the wait gives up and the
    // rest of the load is skipped.
    progress.EndStage();
    if (!decoded)
        return;

    level->RestoreLogicLevel();

    progress.BeginStage(kShortStageWeight, "Init Level");
    LoadResources(progress, levelName);
    progress.EndStage();

    progress.BeginStage(kShortStageWeight, "First Work");
    // LoadResources belongs to the game and may have moved the camera, so the view is taken again.
    TakeCamera();
    std::vector<CWorldViewItem*> items;
    if (worldView->GetView() != nullptr)
        CollectWorldViewItems(worldView->GetView()->camera, items);
    worldView->DoFirstWork();
    progress.EndStage();
}

// Polls every 10 ms and keeps the visual system updated meanwhile. The patience runs from the last
// change in the count, not from the start: with maps finishing at 50 s and 100 s, it gives up at
// 160 s.
bool CSystem::WaitForLightMaps(const std::string& levelPath, float lightMapRadius, CBaseProgress& progress)
{
    const std::vector<const CMatFrustum*> noFrustums;
    CScnRenderEnvironment& environment = worldView->GetRenderEnvironment();
    uint32_t finished = FinishedLightMaps();
    double since = WaitSeconds();
    while (!LightMapsDecoded()) {
        progress.Advance(0.0f, true);
        Sleep(kLightMapPollMilliseconds);
        visualSystem->Update(0.0f, 0.0f, noFrustums, 3, cameraView.row3, lightMapRadius, environment, false);
        const uint32_t now = FinishedLightMaps();
        if (now != finished) {
            finished = now;
            since = WaitSeconds();
        } else if (WaitSeconds() - since >= kLightMapPatience) {
            // A worker that never answers would hold the load for ever.
            if (CFsFileSystem* files = CFsFileSystem::GetInstance())
                files->ReportError(CFsFileSystem::kErrorRead, false, levelPath);
            return false;
        }
    }
    return true;
}

bool CSystem::LightMapsDecoded() const
{
    const Visual::CLightMaps* maps = CurrentLightMaps(visualSystem);
    return maps == nullptr || maps->AreRequestedLoaded();
}

uint32_t CSystem::FinishedLightMaps() const
{
    const Visual::CLightMaps* maps = CurrentLightMaps(visualSystem);
    if (maps == nullptr)
        return 0;
    uint32_t count = 0;
    for (const auto& [id, entry] : maps->Entries()) {
        // A failed map counts as finished too, so it restarts the patience just as a made one
        // does.
        if (entry.texture != nullptr || entry.failed)
            ++count;
    }
    return count;
}

// The order matters: shadows are waited for while their casters exist, EndLevel still finds the
// level, and the level goes before the logic and visual levels it was built on.
void CSystem::UnloadLevel()
{
    DrainShadows();
    EndLevel();
    delete level;
    level = nullptr;
    if (logicSystem != nullptr)
        logicSystem->UnloadLevel();
    if (visualSystem != nullptr)
        visualSystem->UnloadLevel();
}

void CSystem::Tick(float dt, float lightMapRadius, int32_t frame, int32_t afterLoad)
{
    Update(dt, lightMapRadius, frame, afterLoad);
}

// PreUpdate, the logic and the physics come before the camera is taken, and what depends on the
// view comes after. Under pause the same steps run with a game step of 0, and the real dt goes
// along where a call takes both.
void CSystem::Update(float dt, float lightMapRadius, int32_t frame, int32_t afterLoad)
{
    // The client's counter 0 becomes 100, clear of the numbers 0 to 3 used by the load.
    const int32_t step = frame + kFrameOffset;
    PreUpdate(dt, step);
    // With dt 0.02 and timeScale 0.5 the game step is 0.01; while paused it is 0.
    const float gameDt = paused != 0 ? 0.0f : dt * timeScale;
    if (logicSystem != nullptr)
        logicSystem->Update(gameDt, paused != 0, step);
    if (CPskMain* physics = CPskMain::GetInstance())
        physics->Update(gameDt);
    TakeCamera();
    if (CSndMain* sound = CSndMain::GetInstance())
        sound->SetListener(cameraView, dt);
    if (CEftManager* effects = CEftManager::GetInstance()) {
        if (worldView != nullptr && worldView->GetView() != nullptr)
            effects->SetCamera(worldView->GetView()->camera);
    }
    if (level != nullptr)
        level->Update(gameDt);
    LateUpdate(gameDt, dt, step);
    if (visualSystem != nullptr && worldView != nullptr) {
        // The frustums are gathered only now, after TakeCamera has given the world view this
        // frame's camera, and they last until the call returns.
        visualSystem->Update(gameDt, dt, UpdateFrustums(*worldView), uint32_t(step), cameraView.row3, lightMapRadius,
                             worldView->GetRenderEnvironment(), afterLoad != 0);
    }
    if (worldView != nullptr)
        worldView->AdvanceClocks(gameDt, dt);
}

// The list is emptied first, so GetRenderList shows nothing when there is no view. It borrows its
// items, the game's own first and then the level's water and move effects. The two draw hooks are
// called as a pair or not at all.
void CSystem::Render(CDspPostRender* postRender, uint32_t passId)
{
    renderList.clear();
    if (worldView == nullptr || worldView->GetView() == nullptr)
        return;
    CollectWorldViewItems(worldView->GetView()->camera, renderList);
    if (level != nullptr) {
        renderList.push_back(&level->GetWaterManager());
        renderList.push_back(&level->GetMoveEffectManager());
    }
    OnWorldDrawBegin();
    worldView->Render(postRender, renderList, passId + kPassOffset);
    OnWorldDrawEnd();
}

// The new state is stored before the hook runs, so IsPaused already agrees with the value passed.
// The hook's return value is not used.
void CSystem::SetPaused(bool value)
{
    const uint8_t stored = value ? 1 : 0;
    if (stored == paused)
        return;
    paused = stored;
    OnPausedChanged(value);
}

void CSystem::SetWaitClock(const CBaseTimerClock* clock)
{
    waitClock = clock != nullptr ? clock : &defaultClock;
}

}  // namespace Game
