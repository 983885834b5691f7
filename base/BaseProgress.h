// Loading progress over nested, weighted stages, summed into one total from
// 0 to 1 that the loading screens show. A stage opened with weight w inside
// stages of weights w1 .. wn covers w1 × .. × wn × w of the total.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SBaseProgressStage {
    float done = 0.0f;
    // The weight of the enclosing stage, restored when this one ends.
    float savedWeight = 1.0f;
    // The share of the enclosing stage that this one covers.
    float stageWeight = 1.0f;
    // The total at which this stage is full: the total at its begin plus
    // its share, and no further than where the enclosing stage is full.
    float end = 1.0f;
    std::string name;
};

// The open stages, innermost on top. Starts with room for 10 and doubles.
class CBaseProgressStageStack {
public:
    static constexpr uint32_t kInitialCapacity = 10;

    CBaseProgressStageStack() { stages.reserve(kInitialCapacity); }

    void Push(const SBaseProgressStage& stage);
    void Pop() { stages.pop_back(); }
    void Clear() { stages.clear(); }
    bool IsEmpty() const { return stages.empty(); }
    uint32_t GetCount() const { return uint32_t(stages.size()); }
    uint32_t GetCapacity() const { return uint32_t(stages.capacity()); }
    SBaseProgressStage& Top() { return stages.back(); }

private:
    std::vector<SBaseProgressStage> stages;
};

class CBaseProgress {
public:
    CBaseProgress() = default;
    virtual ~CBaseProgress() = default;

    // A loading screen redraws itself here.
    virtual void OnProgress() {}

    void BeginStage(float stageWeight, const std::string& name);
    // Adds a fraction of the innermost stage; nothing when no stage is open.
    // The stage's own fraction may go beyond 1, but the total stops where
    // the stage (or an enclosing one) is full: sub-stages whose weights sum
    // beyond their stage never fill the bar before its end.
    void Advance(float amount, bool report);
    // Counts what the innermost stage has not advanced yet and closes it;
    // nothing when no stage is open. The total then stands at the stage's
    // end. The closed stage counts as advanced in the enclosing stage by its
    // weight, so the enclosing stage's own end adds only what its
    // sub-stages and advances left over.
    void EndStage();
    void Reset();

    float GetProgress() const { return progress; }
    float GetStageProgress() const { return stageProgress; }
    float GetWeight() const { return weight; }
    const std::string& GetStageName() const { return stageName; }
    uint32_t GetStageCount() const { return stages.GetCount(); }

private:
    float progress = 0.0f;
    // The done fraction of the innermost stage, for display.
    float stageProgress = 0.0f;
    // The share of the total that the innermost stage covers.
    float weight = 1.0f;
    std::string stageName = "Total";
    CBaseProgressStageStack stages;
};
