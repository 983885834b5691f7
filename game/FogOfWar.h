// The strategic map's fog of war: a 1024 x 1024 texture whose alpha holds
// the fog (1 is full fog). Every Render lets the fog grow back a little
// everywhere and clears it around the given circles (squads and the map
// objects that reveal their surroundings).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class CDspRendertargetTexture;
class CDspScreenQuad;
class CDspStdTexture;
class CDspView;
class CShdPS_Blended;
class CShdPS_FogOfWar;
class CShdVS_FogOfWar;

namespace Game::Kv {

// A revealed circle in map units: the map runs from 0 to 2880 in x and y.
struct SFogCircle {
    float x = 0.0f;
    float y = 0.0f;
    float radius = 0.0f;
};

class CFogOfWar {
public:
    static constexpr int32_t kSize = 1024;
    // Fog regained by every texel per call.
    static constexpr float kRegrowth = 0.016666668f;
    // The circle shader's alpha factor; a texel under a circle of texture
    // alpha a loses (kClearing x a) squared.
    static constexpr float kClearing = 0.25f;

    CFogOfWar();
    ~CFogOfWar();
    CFogOfWar(const CFogOfWar&) = delete;
    CFogOfWar& operator=(const CFogOfWar&) = delete;

    void Render(const std::vector<SFogCircle>& circles);

    // The fog texture; the strategic map's display reads it.
    CDspRendertargetTexture* GetTexture() const { return fogTexture_.get(); }
    CDspView* GetView() const { return view_; }
    const CDspStdTexture* GetCircleTexture() const { return circleTexture_.get(); }
    bool IsClearPending() const { return clearPending_; }

private:
    int32_t width_ = kSize;
    int32_t height_ = kSize;
    bool clearPending_ = true;
    std::unique_ptr<CDspStdTexture> circleTexture_;
    std::unique_ptr<CDspScreenQuad> screenQuad_;
    std::unique_ptr<CDspRendertargetTexture> fogTexture_;
    CDspView* view_ = nullptr;  // released, not deleted
    std::unique_ptr<CShdVS_FogOfWar> vertexShader_;
    std::unique_ptr<CShdPS_FogOfWar> fogPixelShader_;
    std::unique_ptr<CShdPS_Blended> blendedPixelShader_;
};

}  // namespace Game::Kv
