#include "base/BaseProgress.h"

#include <algorithm>

void CBaseProgressStageStack::Push(const SBaseProgressStage& stage)
{
    if (stages.size() == stages.capacity())
        stages.reserve(stages.capacity() == 0 ? 1 : stages.capacity() * 2);
    stages.push_back(stage);
}

void CBaseProgress::BeginStage(float stageWeight, const std::string& name)
{
    SBaseProgressStage stage;
    stage.done = 0.0f;
    stage.savedWeight = weight;
    stage.stageWeight = stageWeight;
    stage.name = name;
    weight *= stageWeight;
    stage.end = progress + weight;
    if (!stages.IsEmpty())
        stage.end = std::min(stage.end, stages.Top().end);
    stages.Push(stage);
    stageName = name;
    OnProgress();
}

void CBaseProgress::Advance(float amount, bool report)
{
    if (stages.IsEmpty())
        return;
    SBaseProgressStage& stage = stages.Top();
    stage.done += amount;
    const float next = progress + weight * amount;
    progress = next > stage.end ? std::max(progress, stage.end) : next;
    stageProgress = stage.done;
    if (report)
        OnProgress();
}

void CBaseProgress::EndStage()
{
    if (stages.IsEmpty())
        return;
    SBaseProgressStage& stage = stages.Top();
    if (stage.done < 1.0f) {
        stage.done = 1.0f;
        stageProgress = stage.done;
    }
    progress = std::max(progress, stage.end);
    weight = stage.savedWeight;
    const float share = stage.stageWeight * stage.done;
    stages.Pop();
    // With no stage left the ended stage's name stays on show.
    if (!stages.IsEmpty()) {
        stages.Top().done += share;
        stageName = stages.Top().name;
    }
    OnProgress();
}

void CBaseProgress::Reset()
{
    stageName.clear();
    progress = 0.0f;
    stageProgress = 0.0f;
    weight = 1.0f;
    stages.Clear();
}
