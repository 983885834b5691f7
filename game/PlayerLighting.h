// The lighting a character is drawn with: the scene's lights near it, each
// (and the sun) weighted by how much of the character it reaches as the
// rules' lighting rays find, faded in and out smoothly, and two fill
// lights placed relative to the camera so that a character never stands
// in flat darkness.
#pragma once

#include <cstdint>
#include <vector>

#include "display/DspContext.h"
#include "math/MatMatrix.h"
#include "math/MatVolume.h"

class CScnList;

namespace Game::Kv {

class CPlayerLightContext : public CDspContext {
public:
    struct SLightEntry {
        bool seen = false;
        int32_t id = 0;
        float weight = 0.0f;
        float target = 0.0f;
    };

    // Rays are cast on one update in this many, spread by character id.
    static constexpr uint32_t kEvaluationPeriod = 13;
    static constexpr uint32_t kNearestLights = 16;
    // Share of the gap to the target closed on every update.
    static constexpr float kApproach = 0.15f;
    static constexpr float kSunScale = 1.8f;
    static constexpr float kSunDistance = 10000.0f;
    static constexpr float kOffWeight = 0.01f;

    CPlayerLightContext() = default;

    // The bone positions are in the character's own space; the transform
    // places them and the local bounds in the world.
    void Update(const std::vector<CMatVector3>& bonePositions, CScnList& list, const CMatMatrix43& transform,
                const CMatBox& localBounds, int32_t characterId);
    // 1 less 1/n for each of the n bone points whose ray to the target is
    // blocked by anything but the character's own bodies; 1 without points.
    float VisibilityFraction(const CMatVector3& target, int32_t characterId) const;

    bool IsForced() const { return forced_; }
    uint32_t GetUpdateCount() const { return updateCount_; }
    const std::vector<SLightEntry>& GetLightEntries() const { return entries_; }
    const std::vector<CMatVector3>& GetWorldBonePoints() const { return bonePoints_; }
    float GetSunTarget() const { return sunTarget_; }
    float GetSunWeight() const { return sunWeight_; }

private:
    void AddFillLights(const CMatVector3& position, const CMatVector3& eye);

    bool forced_ = true;
    uint32_t updateCount_ = 0;
    std::vector<SLightEntry> entries_;
    std::vector<CMatVector3> bonePoints_;
    float sunTarget_ = 0.0f;
    float sunWeight_ = 0.0f;
    // The nearest lights of this update; kept to spare the allocation.
    std::vector<SDspSpotLight> nearest_;
};

}  // namespace Game::Kv
