// The world view: draws a tactical level. It owns the display view of the
// scene, the main and the water reflection's scene lists, the rendering
// context with the level's lights, the render environment with its numbered
// textures, the stencil shades' volume renderer and the sky, and keeps the
// game and real clocks the scene reads. Each frame it asks the world-view
// items to fill the lists and, between the render passes, to draw what they
// draw themselves.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "display/DspContext.h"
#include "math/MatMatrix.h"
#include "scene/ScnShadowVolumeRenderer.h"

class CBaseProgress;
class CDspPostRender;
class CDspView;
class CScnList;
class CScnRenderEnvironment;
class CScnResource;

namespace Visual {
class CLevel;
class CSystem;
}  // namespace Visual

namespace Game {

class CWorldViewItem;

class CWorldView {
public:
    // Numbers of the render environment's slots this view fills.
    enum TextureSlot : uint32_t {
        kBlackSlot = 0,
        kGreySlot = 1,
        kReflectionSlot = 3,
        kEnvironmentCubeSlot = 4,
        kWaterSlot = 5,
        kLightTextureSlot2 = 10,
        kLightTextureSlot3 = 11,
    };
    static constexpr float kNear = 7.0f;
    static constexpr float kFar = 1500.0f;
    static constexpr float kReflectionFar = 1000.0f;
    static constexpr uint32_t kListCapacity = 10000;
    // Where nothing set the water values yet.
    static constexpr float kNoWater = -3.4028235e38f;
    // The mode passes after the first main pass, in order.
    static constexpr uint32_t kFirstModePass = 2;
    static constexpr uint32_t kLastModePass = 7;
    // The pass that draws through the water plane.
    static constexpr uint32_t kClippedModePass = 4;
    static constexpr uint32_t kReflectionSecondMode = 7;
    static constexpr uint32_t kPlanMode = 8;
    // Colour write masks: red, green, blue and alpha; without alpha.
    static constexpr uint32_t kAllChannels = 15;
    static constexpr uint32_t kColourChannels = 14;
    // The main list option that keeps point lights from the stencil workers.
    static constexpr uint32_t kMainListOption = 2;
    static constexpr uint32_t kReducedShaderBit = 0x1;
    static constexpr const char* kSkyFile = "environment\\environment_sky_01.crf";
    static constexpr const char* kDefaultCube = "environment_cube_01";

    explicit CWorldView(Visual::CSystem& visualSystem);
    virtual ~CWorldView();
    CWorldView(const CWorldView&) = delete;
    CWorldView& operator=(const CWorldView&) = delete;

    // Stencil workers of the main list for a machine with that many
    // processors.
    static uint32_t StencilWorkerCount(int32_t processors);

    // The camera's 4 x 3 transform and field of view, every frame; the water
    // in view decides the reflection.
    void SetCamera(const CMatMatrix43& viewRecord, float fieldOfView);
    void AdvanceClocks(float gameDt, float dt);
    void SetPlanMode(bool on) { planMode = on ? 1 : 0; }
    // Reflection level 2 draws the reflection at the view's size, 1 at half
    // of it, 0 leaves the target as it is.
    void SetQuality(bool shadersOn, int32_t reflection);
    void EnableMainListOption();
    // Lights, textures, sky and fog of a level that was just read.
    void LoadLevelVisuals(const std::string& rootPath, Visual::CLevel* level, CBaseProgress& progress);
    // Makes the device create a render target and a view on it once, before
    // the first frame needs them.
    void DoFirstWork();
    // One frame: the reflection pass when water is in view, the main pass,
    // the mode passes and, in plan mode, the plan pass. A post-render object
    // may be null.
    void Render(CDspPostRender* postRender, const std::vector<CWorldViewItem*>& items, uint32_t passId);

    Visual::CSystem& GetVisualSystem() const { return visualSystem; }
    float GetGameClock() const { return gameClock; }
    float GetRealClock() const { return realClock; }
    float GetLastRealStep() const { return lastRealStep; }
    CDspView* GetView() const { return view; }
    CScnList& GetMainList() const { return *mainList; }
    CScnList& GetReflectionList() const { return *reflectionList; }
    CDspContext& GetContext() const { return *context; }
    CScnRenderEnvironment& GetRenderEnvironment() const { return *renderEnvironment; }
    CScnShadowVolumeRenderer& GetVolumeRenderer() { return volumeRenderer; }
    const CMatMatrix43& GetViewRecord() const { return viewRecord; }
    uint32_t GetClearColor() const { return clearColor; }
    bool IsReflectionVisible() const { return reflectionVisible != 0; }
    bool IsPlanMode() const { return planMode != 0; }
    float GetWaterLowValue() const { return waterLowValue; }
    float GetWaterSurfaceHeight() const { return waterSurfaceHeight; }
    int32_t GetReflectionLevel() const { return reflectionLevel; }
    CScnResource* GetSky() const { return sky.get(); }

private:
    // The reflection view: slot 3's, null until a target exists.
    CDspView* ReflectionView() const;
    void RenderReflection(const std::vector<CWorldViewItem*>& items, uint32_t passId);
    void RenderItems(const std::vector<CWorldViewItem*>& items);

    Visual::CSystem& visualSystem;
    float gameClock = 0.0f;
    float realClock = 0.0f;
    float lastRealStep = 0.0f;
    CDspView* view = nullptr;
    std::unique_ptr<CScnList> mainList;
    std::unique_ptr<CScnList> reflectionList;
    std::unique_ptr<CDspContext> context;
    std::unique_ptr<CScnRenderEnvironment> renderEnvironment;
    CScnShadowVolumeRenderer volumeRenderer;
    CMatMatrix43 viewRecord;
    uint32_t clearColor = 0;
    uint8_t reflectionVisible = 0;
    uint8_t planMode = 0;
    float waterLowValue = kNoWater;
    float waterSurfaceHeight = kNoWater;
    int32_t reflectionLevel = 0;
    std::unique_ptr<CScnResource> sky;
};

}  // namespace Game
