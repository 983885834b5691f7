// The emitter's element: each frame it works out how many particles are
// drawn, moves them (world-space mode, through its pool) or only the time
// (local-space mode, where the vertex shader computes them), and fills its
// block of per-element vertex constants.
#pragma once

#include "fendrix/core/FdxEmitterAtoms.h"
#include "fendrix/core/FdxRenderElement.h"
#include "fendrix/include/FdxRenderElement.h"

#include <cstdint>
#include <memory>

class CFdxPtlEmitterTemplate;

class CFdxPtlEmitterElement : public CFdxAcceleratedElement, public FdxEffectEmitterElement {
public:
    // Entries of the constant block.
    enum EBlockEntry : uint32_t {
        kEntryAcceleration = 0,
        kEntryAlpha = 1,
        kEntryCameraFade = 2,
        kEntryTime = 3,
        kEntryFogColor = 4,
        kEntryViewRows = 5,  // 5..7
        kEntryProjection = 8,  // 8..11
        kEntryOrientation = 12,  // 12..16
        kEntryLight = 17,  // 17..19
        kEntryLightPoints = 20,  // 20..25
        kBlockSize = 26,
    };
    // Saved-state flag: a pool block follows.
    static constexpr uint8_t kStateHasPool = 0x1;

    CFdxPtlEmitterElement(CFdxEffect* effect, CFdxPtlEmitterTemplate* emitter);
    ~CFdxPtlEmitterElement() override;

    // The acceleration of the particles; with the motion flag
    // WorldAcceleration it is given in world axes and carried into the
    // element's.
    void SetDirection(const CMatVector3& direction) override;

    void UpdateLocalBounds() override;
    // World-space mode: every particle placed at its spawn phase.
    void Start() override;
    bool UpdateElement(float totalTime, float phase, float fade) override;
    void SaveState(CBaseStreamOut& stream) override;
    void LoadState(CBaseStreamIn& stream) override;

    // Spawn of count particles with the element transform and acceleration;
    // the box becomes the local box.
    void SpawnParticles(uint32_t count);
    // The world-space frame step at total time t for the first count
    // particles; while fade > 0 no particle is born again.
    void Simulate(float totalTime, uint32_t count, float fade);

    // The particles drawn this frame: the maximum count x the distance
    // fade, never more than the pool or the maximum count hold.
    uint32_t ActiveCount() const;

    const CMatVector4* GetBlock() const { return block; }
    float GetLastSimulationTime() const { return lastSimulationTime; }
    CFdxEmitterAtoms* GetPool() const { return pool.get(); }
    CFdxPtlEmitterTemplate* GetEmitterTemplate() const { return emitter; }

private:
    // World-space mode needs the template in that mode and a pool.
    bool SimulatesInWorld() const;

    CFdxPtlEmitterTemplate* emitter;
    CMatVector4 block[kBlockSize];
    std::unique_ptr<CFdxEmitterAtoms> pool;
    float lastSimulationTime = 0.0f;
};
