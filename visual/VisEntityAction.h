// Entity actions (a pose moved by a fixed rotation and translation over a
// time, angles kept within one turn) and the stepwise approach of an angle.
#pragma once

#include "base/BaseSmallObject.h"
#include "math/MatVector.h"

#include <cstdint>

namespace Visual {

// A pose or a pose delta: rotation angles (radians), translation and a
// further scalar that actions carry along.
struct SEntityPose {
    CMatVector3 rotation;
    CMatVector3 translation;
    float scalar = 0.0f;
};

// a (+) d: each angle wrapped into [0, 2 pi), the rest added.
SEntityPose EntityPoseCombine(const SEntityPose& a, const SEntityPose& d);
// (a + d) wrapped into [0, 2 pi).
float EntityAngleAdd(float a, float d);

class CEntityAction {
public:
    virtual ~CEntityAction() = default;
    // True while running; false when finished.
    virtual bool Update(float dt, SEntityPose& pose) = 0;
};

class CEntityActionRotMove : public CEntityAction, public CBaseSmallValueObject<> {
public:
    using CBaseSmallValueObject<>::operator new;
    using CBaseSmallValueObject<>::operator delete;

    // A duration that is not positive gives a zero rate: the first update
    // finishes the action.
    CEntityActionRotMove(const SEntityPose& delta, float duration);

    // The target is fixed at the first update from the pose then given;
    // when finished the pose is exactly the target.
    bool Update(float dt, SEntityPose& pose) override;

    float GetDuration() const { return duration; }
    float GetElapsed() const { return elapsed; }
    const SEntityPose& GetDelta() const { return delta; }
    const SEntityPose& GetRate() const { return rate; }
    const SEntityPose& GetTarget() const { return target; }
    bool IsStarted() const { return started; }

private:
    float duration;
    float elapsed = 0.0f;
    SEntityPose delta;
    SEntityPose rate;
    SEntityPose target;
    bool started = false;
};

// Whether a delta with its duration moves nothing: every value within the
// float epsilon of 0, the translation by its length.
bool IsZeroDelta(const SEntityPose& delta, float duration);

// Turns a current angle toward a target angle by steps.
struct SAngleApproach {
    void Set(float angle)
    {
        current = angle;
        target = angle;
    }
    // 1 when already there (nothing moves); else the side of the target the
    // angle is on after the step (0 below, 1 above, 2 on it), snapped to the
    // target when the step passed it.
    int32_t Step(float amount);

    float current = 0.0f;
    float target = 0.0f;
};

}  // namespace Visual
