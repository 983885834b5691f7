/*
 * Moves world-space particles along closed-form paths: birth point + age x velocity + age^2 x A,
 * with A not halved. Spawn and Place set a particle from its spawn record and remember its
 * velocity and the part of its displacement due to acceleration; Integrate needs only these and
 * the phase for each further step. The caller advances the phases before Integrate, which does not
 * change them. The state functions save and restore the same two arrays.
 */
#include "fendrix/core/FdxEmitterAtoms.h"

#include "base/BaseStream.h"
#include "fendrix/core/FdxEmitterTemplate.h"

#include <algorithm>
#include <cfloat>

CFdxEmitterAtoms::CFdxEmitterAtoms(uint32_t capacity, const CMatVector3& extent)
    // Cleared all the same, so that a state saved before the first spawn
    // holds no stray bytes.
    : positions(new SFdxAtomPosition[capacity]()),
      motions(new SFdxAtomMotion[capacity]),
      capacity(capacity),
      extent(extent)
{
}

CFdxEmitterAtoms::~CFdxEmitterAtoms() = default;

// With no particles the callers pass FLT_MAX as minimum and -FLT_MAX as maximum, so the corners
// stay inverted instead of giving a box at the origin. Whoever merges the result must allow for
// that.
CMatBox CFdxEmitterAtoms::Padded(const CMatVector3& minimum, const CMatVector3& maximum) const
{
    return CMatBox(CMatVector3(minimum.x - extent.x, minimum.y - extent.y, minimum.z - extent.z),
                   CMatVector3(maximum.x + extent.x, maximum.y + extent.y, maximum.z + extent.z));
}

// The slot is not tested: i must be below the capacity. With lifetime 2, phase 0.25, velocity 4
// and acceleration 1 along x, the age is 0.5 and the particle lies 0.5 x 4 + 0.25 x 1 = 2.25 from
// its birth point.
void CFdxEmitterAtoms::Place(uint32_t i, float phase, const SFdxSpawnRecord& spawn, const CMatMatrix43& transform,
                             float lifetime, const CMatVector3& a)
{
    const float s = phase * lifetime;
    const CMatVector3 direction = transform.GetRotation().TransformVector(spawn.direction);
    const CMatVector3 v(direction.x * spawn.speed, direction.y * spawn.speed, direction.z * spawn.speed);
    const CMatVector3 p = transform.TransformPoint(spawn.position);
    const float s2 = s * s;
    const CMatVector3 g(a.x * s2, a.y * s2, a.z * s2);
    SFdxAtomPosition& position = positions[i];
    position.x = p.x + s * v.x + g.x;
    position.y = p.y + s * v.y + g.y;
    position.z = p.z + s * v.z + g.z;
    position.phase = phase;
    motions[i].velocity = v;
    // Integrate subtracts this offset before adding the new one; a stale value would make the
    // particle jump on its next step.
    motions[i].accelerationOffset = g;
}

CMatBox CFdxEmitterAtoms::Spawn(uint32_t count, const CMatMatrix43& transform, const CFdxPtlEmitterTemplate& emitter,
                                const CMatVector3& acceleration)
{
    const SFdxSpawnRecord* table = emitter.GetSpawnTable();
    // Without a spawn table nothing is placed. The spawn count also keeps table[i] inside the
    // records.
    const uint32_t n = table ? std::min({count, capacity, emitter.GetSpawnCount()}) : 0;
    const float lifetime = emitter.GetCount().lifetime;
    CMatVector3 minimum(FLT_MAX, FLT_MAX, FLT_MAX);
    CMatVector3 maximum(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (uint32_t i = 0; i < n; ++i) {
        Place(i, table[i].phase, table[i], transform, lifetime, acceleration);
        const SFdxAtomPosition& p = positions[i];
        minimum.Set(std::min(minimum.x, p.x), std::min(minimum.y, p.y), std::min(minimum.z, p.z));
        maximum.Set(std::max(maximum.x, p.x), std::max(maximum.y, p.y), std::max(maximum.z, p.z));
    }
    return Padded(minimum, maximum);
}

CMatBox CFdxEmitterAtoms::Integrate(const CMatVector3& a, uint32_t count, float lifetime, float phaseStep)
{
    const uint32_t n = std::min(count, capacity);
    const float dt = phaseStep * lifetime;
    float minX = FLT_MAX, minY = FLT_MAX, minZ = FLT_MAX;
    float maxX = -FLT_MAX, maxY = -FLT_MAX, maxZ = -FLT_MAX;
    SFdxAtomPosition* position = positions.get();
    SFdxAtomMotion* motion = motions.get();
    for (uint32_t i = 0; i < n; ++i) {
        SFdxAtomPosition& p = position[i];
        SFdxAtomMotion& m = motion[i];
        // The phase already holds the new age, while accelerationOffset still belongs to the old
        // one. With lifetime 2, a step of 0.1 to phase 0.5 and acceleration 1, the offset goes
        // from 0.64 to 1, so the particle gains 0.36 on top of 0.2 x velocity.
        const float s = p.phase * lifetime;
        const float s2 = s * s;
        const float gx = a.x * s2, gy = a.y * s2, gz = a.z * s2;
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        minZ = std::min(minZ, p.z);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
        maxZ = std::max(maxZ, p.z);
        p.x += dt * m.velocity.x + (gx - m.accelerationOffset.x);
        p.y += dt * m.velocity.y + (gy - m.accelerationOffset.y);
        p.z += dt * m.velocity.z + (gz - m.accelerationOffset.z);
        m.accelerationOffset.Set(gx, gy, gz);
    }
    return Padded(CMatVector3(minX, minY, minZ), CMatVector3(maxX, maxY, maxZ));
}

void CFdxEmitterAtoms::WriteState(CBaseStreamOut& stream) const
{
    // The count written is the capacity, not the number of live particles, so a pool of 10 gives 5
    // + 10 x 40 = 405 bytes.
    stream.WriteUInt8(kStateVersion);
    stream.WriteUInt32(capacity);
    for (uint32_t i = 0; i < capacity; ++i) {
        const SFdxAtomPosition& p = positions[i];
        const SFdxAtomMotion& m = motions[i];
        stream.WriteFloat(p.x).WriteFloat(p.y).WriteFloat(p.z).WriteFloat(p.phase);
        stream.WriteFloat(m.velocity.x).WriteFloat(m.velocity.y).WriteFloat(m.velocity.z);
        stream.WriteFloat(m.accelerationOffset.x).WriteFloat(m.accelerationOffset.y).WriteFloat(m.accelerationOffset.z);
    }
}

namespace {

// The space is checked once, before the loop starts reading. 600 bytes go as 256, 256 and 88.
bool SkipBytes(CBaseStreamIn& stream, uint64_t bytes)
{
    if (!BaseReadCheckedSpace(stream, bytes))
        return false;
    uint8_t scratch[256];
    while (bytes > 0) {
        const uint32_t chunk = uint32_t(std::min<uint64_t>(bytes, sizeof scratch));
        stream.Read(scratch, chunk);
        bytes -= chunk;
    }
    return true;
}

}  // namespace

bool CFdxEmitterAtoms::ReadState(CBaseStreamIn& stream)
{
    uint8_t version = 0;
    uint32_t count = 0;
    // The version is not tested; the whole block must be there before any
    // particle changes.
    if (!BaseReadChecked(stream, version) || !BaseReadChecked(stream, count) ||
        !BaseReadCheckedSpace(stream, uint64_t(count) * kParticleStateSize))
        return false;
    // A block of 100 particles read into a pool of 60 fills 60 slots and passes over 40 x 40 =
    // 1600 bytes, which leaves the stream just after the block.
    const uint32_t n = std::min(count, capacity);
    for (uint32_t i = 0; i < n; ++i) {
        SFdxAtomPosition& p = positions[i];
        SFdxAtomMotion& m = motions[i];
        BaseReadChecked(stream, p.x);
        BaseReadChecked(stream, p.y);
        BaseReadChecked(stream, p.z);
        BaseReadChecked(stream, p.phase);
        BaseReadChecked(stream, m.velocity.x);
        BaseReadChecked(stream, m.velocity.y);
        BaseReadChecked(stream, m.velocity.z);
        BaseReadChecked(stream, m.accelerationOffset.x);
        BaseReadChecked(stream, m.accelerationOffset.y);
        BaseReadChecked(stream, m.accelerationOffset.z);
    }
    return SkipBytes(stream, uint64_t(count - n) * kParticleStateSize);
}

bool CFdxEmitterAtoms::SkipState(CBaseStreamIn& stream)
{
    uint8_t version = 0;
    uint32_t count = 0;
    if (!BaseReadChecked(stream, version) || !BaseReadChecked(stream, count))
        return false;
    // The product is taken in 64 bits, as a count from the stream could overflow 32.
    return SkipBytes(stream, uint64_t(count) * kParticleStateSize);
}
