// One playing instance of an effect template: one element per element
// template, the effect's transform, play state and timing, the external
// parameters the host sets, and its saved state as a byte block.
#pragma once

#include "fendrix/include/FdxEffect.h"

#include <cstdint>
#include <memory>
#include <vector>

class CFdxEffectElement;
class CFdxEffectTemplate;

class CFdxEffect : public FdxEffect {
public:
    // Flag bits of the effect, as its saved state holds them.
    static constexpr uint32_t kFlagExternalParameters = 0x1;
    static constexpr uint32_t kFlagLoop = 0x2;
    static constexpr uint32_t kFlagPlaying = FdxEffectPlaying;
    static constexpr uint32_t kExternalPointCount = 3;
    static constexpr uint16_t kStateVersion = 1;

    // Creates one element per template, announcing each to the responder
    // (which may be null); stopped, at the origin, unrotated.
    CFdxEffect(CFdxEffectTemplate* effectTemplate, FdxEffectResponder* responder);
    CFdxEffect(const CFdxEffect&) = delete;
    CFdxEffect& operator=(const CFdxEffect&) = delete;

    // FdxEffect
    void Release() override;
    void Start(bool loop) override;
    void Stop(float fadeTime) override;
    bool IsPlaying(bool includeFadeOut) const override;
    void Update(float dt) override;
    float GetSortValue() const override { return sortValue; }
    uint32_t GetElementCount() const override;
    void SetTransform(const CMatVector3& newPosition, const CMatMatrix33& newRotation) override;
    void SetPosition(const CMatVector3& newPosition) override;
    const CMatVector3& GetPosition() const override { return state.position; }
    void SetRotation(const CMatMatrix33& newRotation) override;
    const CMatMatrix33& GetRotation() const override { return state.rotation; }
    const CMatBox& GetBoundingBox() const override { return boundingBox; }
    bool HasExternalParameters() const override { return (state.flags & kFlagExternalParameters) != 0; }
    void SetExternalVector(const CMatVector3& v) override;
    void SetExternalPair(const CMatVector3& first, const CMatVector3& second) override;
    uint32_t GetExternalPointCount() const override { return kExternalPointCount; }
    void SetExternalPoint(uint32_t index, const CMatVector3& first, const CMatVector3& second,
                          float radius) override;
    void SetElementParameter(const CMatVector4& a, const CMatVector4& b) override;
    bool SaveState(void* buffer, uint32_t capacity, uint32_t* size) override;
    void LoadState(const void* data, uint32_t size) override;
    const SFdxEffectState& GetState() const override { return state; }

    // For the render elements' vertex constants: (external vector, 0),
    // (pair first x 2, 0), (pair second turned into camera space, 0).
    void FillExternalParameterConstants(CMatVector4 out[3]) const;
    // Per point: (second placed in camera space, inverse squared radius),
    // (first x 2, 1).
    void FillExternalPointConstants(CMatVector4 out[6]) const;

    CFdxEffectTemplate* GetTemplate() const { return effectTemplate; }
    FdxEffectResponder* GetResponder() const { return responder; }
    const std::vector<std::unique_ptr<CFdxEffectElement>>& GetElements() const { return elements; }
    CMatMatrix43 GetTransform() const { return CMatMatrix43(state.rotation, state.position); }
    float GetDuration() const { return duration; }
    // Time within the current pass, and time since Start.
    float GetTime() const { return time; }
    float GetTotalTime() const { return totalTime; }
    uint32_t GetFlags() const { return state.flags; }

protected:
    ~CFdxEffect() override;

private:
    struct SExternalPoint {
        CMatVector3 second;
        CMatVector3 firstTwice;
    };

    // Hands every element the effect transform and gathers their boxes.
    void UpdateTransforms();
    void StopElements();

    CFdxEffectTemplate* effectTemplate;
    // Rotation, position and flags, which the host reads in place.
    SFdxEffectState state;
    CMatBox boundingBox;
    std::vector<std::unique_ptr<CFdxEffectElement>> elements;
    float duration;
    float time = 0.0f;
    float totalTime = 0.0f;
    float sortValue = 0.0f;
    float fadeRemaining = 0.0f;
    float fadeTime = 0.0f;
    CMatVector3 externalVector;
    CMatVector3 pairFirstTwice;
    CMatVector3 pairSecond;
    SExternalPoint points[kExternalPointCount];
    float inverseSquaredRadii[kExternalPointCount] = {1.0f, 1.0f, 1.0f};
    FdxEffectResponder* responder;
};
