#include "logic/ai/CommandPlanning.h"

#include <cmath>

namespace Logic::Kv {

void CMotionHistory::AddSample(const CMatVector3& position, float dt, float speed)
{
    samples.push_back(SSample{position, dt, dt * speed});
    totalTime += dt;
    totalDistance += dt * speed;
    if (totalTime - samples.front().time > kWindow) {
        totalTime -= samples.front().time;
        totalDistance -= samples.front().distance;
        samples.pop_front();
    }
}

bool CMotionHistory::IsStuck() const
{
    if (!(totalTime > kWindow) || samples.empty())
        return false;
    const CMatVector3& oldest = samples.front().position;
    const CMatVector3& newest = samples.back().position;
    const float dx = newest.x - oldest.x;
    const float dz = newest.z - oldest.z;
    // No expected distance (a walker that may not move) is never stuck.
    if (!(totalDistance > 0.0f))
        return false;
    return std::sqrt(dx * dx + dz * dz) / totalDistance < kStuckShare;
}

void CMotionHistory::Clear()
{
    samples.clear();
    totalTime = 0.0f;
    totalDistance = 0.0f;
}

}  // namespace Logic::Kv
