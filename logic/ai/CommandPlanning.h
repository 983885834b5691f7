// Small records of the AI's command planning: a place with its value, the
// motion history that tells a walker that makes no headway, and the stance
// and walk pair appended before a climb.
#pragma once

#include "logic/tactical/Place.h"
#include "logic/tactical/PlayerCommand.h"
#include "math/MatVector.h"

#include <deque>

namespace Logic::Kv {

// About one second of positions with their time steps and the distance the
// walker should have covered in each.
class CMotionHistory {
public:
    static constexpr float kWindow = 1.0f;
    // Below this share of the expected distance a walker is stuck.
    static constexpr float kStuckShare = 0.2f;

    // Drops at most the oldest sample per call once the rest still spans
    // more than the window.
    void AddSample(const CMatVector3& position, float dt, float speed);
    // Never during the first second of samples.
    bool IsStuck() const;
    void Clear();

    float GetTotalTime() const { return totalTime; }
    float GetTotalDistance() const { return totalDistance; }
    size_t GetSampleCount() const { return samples.size(); }

private:
    struct SSample {
        CMatVector3 position;
        float time;
        float distance;
    };

    float totalTime = 0.0f;
    float totalDistance = 0.0f;
    std::deque<SSample> samples;
};

// Stand up, then walk to the point in movement mode 2.
template <class Queue>
void AppendStandAndGo(Queue& queue, const CMatVector3& point)
{
    queue.push_back(CPlayerCommand::ConstructTakeStance(2));
    queue.push_back(CPlayerCommand::ConstructGoto(point, 2));
}

}  // namespace Logic::Kv
