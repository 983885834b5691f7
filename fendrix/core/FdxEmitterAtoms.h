// The particles of a world-space emitter: each one's world position and
// phase (handed to the host unchanged as per-instance vertex data), its
// velocity and the displacement its acceleration has added so far. Slot i
// always takes its birth values from spawn record i of the template.
#pragma once

#include "fendrix/include/FdxMath.h"
#include "math/MatVolume.h"

#include <cstdint>
#include <memory>

class CBaseStreamIn;
class CBaseStreamOut;
class CFdxPtlEmitterTemplate;
struct SFdxSpawnRecord;

// 16 bytes, as the host reads them: world position, then the normalised
// age (0 marks a dead particle while the effect fades out).
struct alignas(16) SFdxAtomPosition {
    float x;
    float y;
    float z;
    float phase;
};
static_assert(sizeof(SFdxAtomPosition) == 16);

struct SFdxAtomMotion {
    CMatVector3 velocity;
    // age^2 x A so far.
    CMatVector3 accelerationOffset;
};
static_assert(sizeof(SFdxAtomMotion) == 24);

class CFdxEmitterAtoms {
public:
    static constexpr uint8_t kStateVersion = 2;
    // Bytes of one particle in the saved state: position, phase, velocity,
    // acceleration offset.
    static constexpr uint32_t kParticleStateSize = 40;

    // extent pads every box the pool returns (half a particle).
    CFdxEmitterAtoms(uint32_t capacity, const CMatVector3& extent);
    virtual ~CFdxEmitterAtoms();
    CFdxEmitterAtoms(const CFdxEmitterAtoms&) = delete;
    CFdxEmitterAtoms& operator=(const CFdxEmitterAtoms&) = delete;

    // Places the first count particles at their spawn phases along their
    // paths from transform, with acceleration A; the box around them.
    // Count is limited to the capacity and to the template's spawn table.
    CMatBox Spawn(uint32_t count, const CMatMatrix43& transform, const CFdxPtlEmitterTemplate& emitter,
                  const CMatVector3& acceleration);
    // Particle i born again at phase from the spawn record under transform.
    void Place(uint32_t i, float phase, const SFdxSpawnRecord& spawn, const CMatMatrix43& transform,
               float lifetime, const CMatVector3& acceleration);
    // Moves the first count particles by one step of phaseStep (phases
    // already advanced); the box is that of the positions before the step.
    CMatBox Integrate(const CMatVector3& acceleration, uint32_t count, float lifetime, float phaseStep);

    // u8 version, u32 capacity, then every particle.
    void WriteState(CBaseStreamOut& stream) const;
    // Reads up to the capacity and skips the rest; slots past a shorter
    // block keep their state. False, with nothing changed, when the block
    // is cut short.
    bool ReadState(CBaseStreamIn& stream);
    // Passes over one block; false when it is cut short.
    static bool SkipState(CBaseStreamIn& stream);

    uint32_t GetCapacity() const { return capacity; }
    const CMatVector3& GetExtent() const { return extent; }
    SFdxAtomPosition* GetPositions() { return positions.get(); }
    const SFdxAtomPosition* GetPositions() const { return positions.get(); }
    SFdxAtomMotion* GetMotions() { return motions.get(); }
    const SFdxAtomMotion* GetMotions() const { return motions.get(); }

private:
    CMatBox Padded(const CMatVector3& minimum, const CMatVector3& maximum) const;

    std::unique_ptr<SFdxAtomPosition[]> positions;
    std::unique_ptr<SFdxAtomMotion[]> motions;
    uint32_t capacity;
    CMatVector3 extent;
};
