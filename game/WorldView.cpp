#include "game/WorldView.h"

#include "base/BaseProfiler.h"
#include "base/BaseThread.h"
#include "display/DspEngine.h"
#include "display/DspLight.h"
#include "display/DspMain.h"
#include "display/DspTexture.h"
#include "display/DspView.h"
#include "display/dx9/DspStateCacheDX9.h"
#include "effects/EftManager.h"
#include "fendrix/include/FdxManager.h"
#include "game/WorldViewItem.h"
#include "math/MatColor.h"
#include "scene/ScnList.h"
#include "scene/ScnRenderEnvironment.h"
#include "scene/ScnResource.h"
#include "terrain/TerrainMain.h"
#include "visual/LightScene.h"
#include "visual/VisViewContext.h"
#include "visual/WaterScene.h"
#include "visual/world/VisLevel.h"
#include "visual/world/VisSystem.h"

namespace Game {

namespace {

constexpr uint32_t kViewFlags = CDspView::WorldView;
constexpr uint32_t kViewLayers = 1;
constexpr uint32_t kClearAll = 3;
constexpr uint32_t kFirstWorkSize = 64;
constexpr uint32_t kFirstWorkFormat = 0;
constexpr float kFogFarScale = 1.05f;
constexpr float kEffectFarScale = 1.1f;
constexpr float kEffectDistanceScale = 1.0f;
constexpr float kNoFogStart = 10000.0f;
constexpr float kNoFogEnd = 11000.0f;
constexpr float kPlanBlend = 0.5f;
constexpr uint32_t kPlanCull = 2;
constexpr uint32_t kPlanDepth = 2;

const int32_t kMainWorkerProcessors[CScnList::kMaxWorkers] = {-1, 0, 0, 0};
const int32_t kReflectionWorkerProcessors[CScnList::kMaxWorkers] = {-1, -1, 0, 0};

uint8_t ColourByte(float value)
{
    if (!(value > 0.0f))
        return 0;
    if (value >= 1.0f)
        return 255;
    return uint8_t(value * 255.0f + 0.5f);
}

// 0xAARRGGBB with alpha 0.
uint32_t PackColour(const CMatColor& colour)
{
    return (uint32_t(ColourByte(colour.r)) << 16) | (uint32_t(ColourByte(colour.g)) << 8) |
           uint32_t(ColourByte(colour.b));
}

FdxManager* EffectLibrary()
{
    CEftManager* effects = CEftManager::GetInstance();
    return effects ? effects->GetFdxManager() : nullptr;
}

// The six mode passes' profiler sections, modes 2 to 7.
const std::string& ModePassName(uint32_t mode)
{
    static const std::string kNames[CWorldView::kLastModePass - CWorldView::kFirstModePass + 1] = {
        "CScnList::RenderPAss Second",
        "CScnList::RenderPass TranslucentStencil",
        "CScnList::RenderPass BlendedBehindTranslucent",
        "CScnList::RenderPass TranslucentMask",
        "CScnList::RenderPass TranslucentRender",
        "CScnList::RenderPass Blended",
    };
    return kNames[mode - CWorldView::kFirstModePass];
}

}  // namespace

uint32_t CWorldView::StencilWorkerCount(int32_t processors)
{
    if (processors >= 6)
        return 4;
    if (processors >= 3)
        return 2;
    return 1;
}

CWorldView::CWorldView(Visual::CSystem& visualSystem) : visualSystem(visualSystem)
{
    if (CDspMain* display = DspEngine().display)
        view = display->CreateView(kViewFlags, kViewLayers);
    if (view)
        view->SetNearFar(kNear, kFar);

    const uint32_t workers = StencilWorkerCount(BaseGetProcessorCount());
    volumeRenderer.SetShadowColor(0.0f, 0.0f, 0.0f, 0.3f);
    mainList = std::make_unique<CScnList>(kListCapacity, &volumeRenderer, kMainWorkerProcessors, workers);
    reflectionList = std::make_unique<CScnList>(kListCapacity, nullptr, kReflectionWorkerProcessors, 1);

    context = std::make_unique<CDspContext>();
    renderEnvironment = std::make_unique<CScnRenderEnvironment>();
    context->environment = renderEnvironment.get();

    renderEnvironment->SetSlotTexture(kBlackSlot, "black_c.dds", CMatMatrix44::Identity);
    renderEnvironment->SetSlotTexture(kGreySlot, "grey_c.dds", CMatMatrix44::Identity);

    SDspDirectionalLight sun;
    sun.SetDirectionColor(CMatVector3(1.0f, 0.0f, 0.0f), CMatColor(0.8f, 0.72f, 0.6f));
    context->SetDirectionalLight(sun);
    context->SetAmbientColor(CMatColor(0.4296875f, 0.4453125f, 0.59765625f), 0);
    context->SetAmbientColor(CMatColor(0.2734375f, 0.2734375f, 0.25390625f), 1);
    context->qualityFlags &= uint8_t(~kReducedShaderBit);
}

CWorldView::~CWorldView()
{
    sky.reset();
    context.reset();
    renderEnvironment.reset();
    mainList.reset();
    reflectionList.reset();
    if (view) {
        view->Release();
        view = nullptr;
    }
}

CDspView* CWorldView::ReflectionView() const
{
    return renderEnvironment->Slot(kReflectionSlot).view;
}

void CWorldView::SetCamera(const CMatMatrix43& record, float fieldOfView)
{
    viewRecord = record;
    if (view)
        view->SetPerspective(viewRecord, fieldOfView);
    waterLowValue = kNoWater;
    waterSurfaceHeight = kNoWater;

    Visual::CLevel* level = visualSystem.GetLevel();
    Visual::CWaterScene* water = level ? level->GetWaterScene() : nullptr;
    float a = 0.0f;
    float b = 0.0f;
    float c = 0.0f;
    if (water && view && water->GetAverageHeights(a, b, c) != 0) {
        renderEnvironment->SetReflection(kReflectionSlot, viewRecord, view->projection, a, (a + b) * 0.5f);
        waterSurfaceHeight = c;
        reflectionVisible = 1;
        waterLowValue = a;
        return;
    }
    reflectionVisible = 0;
    CDspView* reflection = ReflectionView();
    if (reflection && view)
        reflection->SetProjection(view->camera.camera, view->projection);
}

void CWorldView::AdvanceClocks(float gameDt, float dt)
{
    gameClock += gameDt;
    realClock += dt;
    lastRealStep = dt;
}

void CWorldView::SetQuality(bool shadersOn, int32_t reflection)
{
    if (shadersOn)
        context->qualityFlags &= uint8_t(~kReducedShaderBit);
    else
        context->qualityFlags |= uint8_t(kReducedShaderBit);

    if (reflection == reflectionLevel)
        return;
    reflectionLevel = reflection;
    if (!view)
        return;
    if (reflection == 2) {
        renderEnvironment->CreateRenderTarget(kReflectionSlot, view->width, view->height, nullptr,
                                              CMatMatrix44::Identity);
    } else if (reflection == 1) {
        renderEnvironment->CreateRenderTarget(kReflectionSlot, view->width / 2, view->height / 2, nullptr,
                                              CMatMatrix44::Identity);
    }
}

void CWorldView::EnableMainListOption()
{
    mainList->SetFlags(kMainListOption, true);
}

void CWorldView::LoadLevelVisuals(const std::string& rootPath, Visual::CLevel* level, CBaseProgress&)
{
    context->ClearLights();
    context->sunCount = 0;
    context->volumeFogCount = 0;
    context->environment = renderEnvironment.get();

    renderEnvironment->SetSlotTexture(kEnvironmentCubeSlot, kDefaultCube, CMatMatrix44::Identity);

    sky.reset();
    sky = std::make_unique<CScnResource>(rootPath + kSkyFile, 0);

    if (!level)
        return;
    if (Visual::CWaterScene* water = level->GetWaterScene())
        renderEnvironment->SetExternalTexture(kWaterSlot, water->SceneTexture(), CMatMatrix44::Identity);

    const Visual::CLightScene* lights = level->GetLightScene();
    if (!lights)
        return;
    const int32_t set = lights->CurrentSet();
    if (set < 0 || uint32_t(set) >= Visual::CLightScene::kSets)
        return;
    using Environment = Visual::SLightEnvironment;
    const Environment& environment = lights->Environment(uint32_t(set));
    if (environment.flags & Environment::kSunLight) {
        SDspDirectionalLight sun;
        sun.SetDirectionColor(environment.vectors[Environment::SunDirection], environment.colours[Environment::Sun]);
        context->SetDirectionalLight(sun);
    }
    context->SetAmbientColor(environment.colours[Environment::Ambient0], 0);
    context->SetAmbientColor(environment.colours[Environment::Ambient1], 1);
    renderEnvironment->SetSlotTexture(kEnvironmentCubeSlot, environment.textureNames[0], CMatMatrix44::Identity);
    renderEnvironment->SetSlotTexture(kLightTextureSlot2, environment.textureNames[2], CMatMatrix44::Identity);
    renderEnvironment->SetSlotTexture(kLightTextureSlot3, environment.textureNames[3], CMatMatrix44::Identity);

    FdxManager* library = EffectLibrary();
    if (environment.flags & Environment::kFogOn) {
        const float start = environment.vectors[Environment::FogRange].x;
        const float end = environment.vectors[Environment::FogRange].y;
        const CMatVector3& limits = environment.vectors[Environment::FogLimits];
        const CMatColor& colour = environment.colours[Environment::Fog];
        if (view) {
            view->SetNearFar(kNear, end * kFogFarScale);
            view->SetFog(start, end, limits.x, limits.y, colour.r, colour.g, colour.b);
        }
        clearColor = PackColour(colour);
        if (library) {
            library->SetDistanceRange(end, end * kEffectFarScale, kEffectDistanceScale);
            library->SetFog(start, end, colour);
        }
    } else {
        clearColor = 0;
        if (view)
            view->DisableFog();
        if (library)
            library->SetFog(kNoFogStart, kNoFogEnd, CMatColor(1.0f, 1.0f, 1.0f));
    }
}

void CWorldView::DoFirstWork()
{
    auto* target = new CDspRendertargetTexture(kFirstWorkSize, kFirstWorkSize, kFirstWorkFormat, false, false);
    if (CDspMain* display = DspEngine().display) {
        if (CDspView* made = display->CreateTextureViewWithDepth(target, 0, nullptr, kViewLayers))
            made->Release();
    }
    delete target;
}

void CWorldView::RenderItems(const std::vector<CWorldViewItem*>& items)
{
    for (CWorldViewItem* item : items)
        item->Render(*view, *context);
}

void CWorldView::RenderReflection(const std::vector<CWorldViewItem*>& items, uint32_t passId)
{
    CDspView* reflection = ReflectionView();
    if (!reflection)
        return;
    Visual::CLevel* level = visualSystem.GetLevel();
    CScnList& list = *reflectionList;
    list.maximumViewDistance = kReflectionFar;
    list.Begin(*reflection, gameClock, realClock);
    list.SetEnvironment(*context);
    Visual::SViewContext reflectionContext(*context, true);
    level->CollectRenderItems(list, reflectionContext);
    for (CWorldViewItem* item : items)
        item->AddToScene(reflection->camera, list, passId, reflectionContext);
    list.Prepare();

    if (!reflection->Begin(1, true, true))
        return;
    CDspRenderStateCacheDX9* cache = DspEngine().renderStateCache;
    reflection->Clear(kClearAll, 0);
    if (cache)
        cache->SetColorWriteMask(kAllChannels);
    list.RenderPass(*reflection);
    reflection->SetRenderMode(kReflectionSecondMode, true);
    list.RenderPass(*reflection);
    if (cache)
        cache->SetColorWriteMask(kColourChannels);
    reflection->End(nullptr, true);
}

void CWorldView::Render(CDspPostRender* postRender, const std::vector<CWorldViewItem*>& items, uint32_t passId)
{
    if (!view)
        return;
    context->gameTime = gameClock;
    context->realTime = realClock;
    Visual::CLevel* level = visualSystem.GetLevel();
    if (level)
        level->UpdateTerrain(view->frustum);

    Visual::SViewContext mainContext(*context, false);

    if (level && level->GetWaterScene() && reflectionVisible)
        RenderReflection(items, passId);

    CScnList& list = *mainList;
    list.maximumViewDistance = kFar;
    list.Begin(*view, gameClock, realClock);
    list.SetEnvironment(*context);
    if (level)
        level->CollectRenderItems(list, mainContext);
    for (CWorldViewItem* item : items)
        item->AddToScene(view->camera, list, passId, mainContext);
    list.Prepare();
    if (CEftManager* effects = CEftManager::GetInstance())
        effects->EndFrame();

    if (!view->Begin(1, true, true))
        return;
    view->Clear(kClearAll, clearColor);
    view->SetWireframe(false);
    if (level)
        level->GetTerrain().Render(*view, *context, list);
    list.RenderPass(*view);
    RenderItems(items);

    CBaseProfiler* profiler = CBaseProfiler::GetInstance();
    for (uint32_t mode = kFirstModePass; mode <= kLastModePass; ++mode) {
        const std::string& name = ModePassName(mode);
        profiler->Begin(name);
        if (mode == kClippedModePass)
            view->SetClipPlane(CMatVector3(0.0f, waterSurfaceHeight, 0.0f), CMatVector3(0.0f, -1.0f, 0.0f));
        view->SetRenderMode(mode, true);
        list.RenderPass(*view);
        RenderItems(items);
        if (mode == kClippedModePass) {
            view->flags &= ~uint32_t(CDspView::ClipPlane);
            if (view->active)
                view->UpdateShaderConstants();
        }
        profiler->End(name);
    }

    if (postRender)
        view->RenderSnapshotItems(postRender);

    if (planMode) {
        view->SetRenderMode(kPlanMode, true);
        CDspRenderStateCacheDX9* cache = DspEngine().renderStateCache;
        if (cache) {
            cache->SetBlendMode(0, 0, kPlanBlend);
            cache->SetColorWriteMask(kColourChannels);
            cache->SetCullMode(kPlanCull);
            cache->SetDepthMode(kPlanDepth);
        }
        list.RenderPass(*view);
        RenderItems(items);
        if (cache)
            cache->SetColorWriteMask(kAllChannels);
    }

    if (postRender)
        view->RenderOverlay(postRender);
    view->End(nullptr, true);
}

}  // namespace Game
