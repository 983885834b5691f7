// The terrain's final draw: every instance the frame's update found visible,
// one indexed draw a patch from the shared grid and the instance's heights,
// textured with its baked texels and lit by the lights that reach it and,
// in a light-mapped level, by its two light maps.
#pragma once

#include "display/DspLight.h"

#include <cstdint>
#include <memory>
#include <vector>

class CDspContext;
class CDspView;
class CScnList;
class CShdPS_PGRFinal;
class CShdVS_PGRFinal;
struct SDspSpotLight;

namespace PatchGround {

class CBakeAtlas;
class CBuffer;
class CLightMapManager;
class CPatch;
class CPatchInstance;

class CRender {
public:
    static constexpr uint32_t kNearestLights = 16;
    static constexpr float kSpecular = 0.15f;
    // Slopes up to this count as flat.
    static constexpr float kFlatSlope = 0.01f;

    CRender(CBuffer* buffer, CBakeAtlas* atlas, float cellSize, float heightScale);
    virtual ~CRender();
    CRender(const CRender&) = delete;
    CRender& operator=(const CRender&) = delete;

    // Appends to the draw list.
    void SetVisible(const std::vector<CPatchInstance*>& instances);
    // Forgets the draw list: its instances are about to go.
    void ClearVisible() { drawList.clear(); }
    // Takes one instance that is about to go off the draw list.
    void Forget(const CPatchInstance* instance) { std::erase(drawList, instance); }
    // Draws the list, then empties it.
    void Render(CDspView& view, const CDspContext& context, const CLightMapManager* lightMaps, CScnList& sceneList);
    // The patch's lights into the context: of the 16 nearest, those above
    // the patch and, under a sloped patch, those its slopes face.
    void ChooseLights(CDspContext& context, const CPatch& patch, CScnList& sceneList);
    // Whether a light at the position can light the patch.
    static bool Reaches(const CPatch& patch, const CMatVector3& position);

    const std::vector<CPatchInstance*>& GetDrawList() const { return drawList; }
    CShdVS_PGRFinal& GetVertexShader() const { return *vs; }
    CShdPS_PGRFinal& GetPixelShader() const { return *ps; }

private:
    // The lights ChooseLights adds for the patch, appended to the list.
    void CollectLights(std::vector<SDspSpotLight>& out, const CPatch& patch, CScnList& sceneList);
    // The context holds the previous draw's lights; lightsHeld when they are
    // these.
    void DrawInstance(CDspView& view, CDspContext& context, const CPatchInstance& instance,
                      const CLightMapManager* lightMaps, bool lightMapped, const SDspSpotLight* lights,
                      const SDspSpotLight* lightsEnd, bool lightsHeld, CScnList& sceneList);

    CBakeAtlas* atlas;
    CBuffer* buffer;
    float cellSize;
    float heightScale;
    std::unique_ptr<CShdPS_PGRFinal> ps;
    std::unique_ptr<CShdVS_PGRFinal> vs;
    std::vector<CPatchInstance*> drawList;
    // The frame's chosen lights, instance after instance, and where each
    // instance's begin.
    std::vector<SDspSpotLight> chosenLights;
    std::vector<uint32_t> chosenStart;
};

}  // namespace PatchGround
