/*
 * Solves ballistic arcs for a fixed launch angle. The speed that makes the parabola pass through
 * the target gives a launch velocity, which is sampled into points, and those points are
 * ray-tested segment by segment. FindThrowAngle runs this chain for a list of angles, while
 * ClampThrowTarget uses only the velocity step to fit a throw to a speed limit. Nothing is kept
 * between calls, and y is the upward axis throughout.
 */
#include "logic/tactical/ThrowGeometry.h"

#include "logic/tactical/PlayerState.h"
#include "logic/tactical/Raycast.h"

#include <cmath>

namespace Logic::Kv {
namespace {

constexpr float kTiny = 1.1920929e-7f;  // 2^-23
constexpr float kLargest = 3.4028235e38f;
constexpr float kQuarterTurn = 0.7853982f;
constexpr float kStep = 0.1f;
constexpr int kMaxSteps = 1000;

float HorizontalLength(const CMatVector3& v)
{
    return std::sqrt(v.x * v.x + v.z * v.z);
}

// The launch speed for the offset, false when no speed at the angle
// reaches it.
bool ComputeThrowSpeed(const CMatVector3& delta, float angle, float& speed)
{
    // From y = d tan(a) - g d^2 / (2 v^2 cos^2(a)), solved for v. A level throw over 92 units at
    // 45 degrees gives a denominator of 92 and a speed of 92.
    const float d = HorizontalLength(delta);
    const float cosine = std::cos(angle);
    const float denominator = (std::tan(angle) * d - delta.y) * 2.0f * cosine * cosine;
    // Zero or less means the target lies on or above the straight launch line, which gravity keeps
    // any arc below. The negated comparison also rejects NaN.
    if (!(denominator > 0.0f) || !std::isfinite(denominator))
        return false;
    speed = d * std::sqrt(kThrowGravity / denominator);
    return std::isfinite(speed);
}

}  // namespace

bool IsThrowReachable(const CMatVector3& start, const CMatVector3& target, float angle)
{
    CMatVector3 delta;
    target.Subtract(start, delta);
    float speed = 0.0f;
    return ComputeThrowSpeed(delta, angle, speed);
}

CMatVector3 ComputeThrowVelocity(const CMatVector3& start, const CMatVector3& target, float angle)
{
    CMatVector3 delta;
    target.Subtract(start, delta);
    const float d = HorizontalLength(delta);
    const float cosine = std::cos(angle);
    float speed = 0.0f;
    if (!ComputeThrowSpeed(delta, angle, speed))
        speed = kLargest;
    CMatVector3 horizontal(delta.x, 0.0f, delta.z);
    // Straight above or below, d is 0 and the division is skipped. The direction and velocity are
    // then zero whatever the speed.
    if (d >= kTiny)
        horizontal = CMatVector3(delta.x / d, 0.0f, delta.z / d);
    // Turned upward about the horizontal axis perpendicular to it.
    const float lift = HorizontalLength(horizontal) * std::sin(angle);
    const CMatVector3 direction(horizontal.x * cosine, lift, horizontal.z * cosine);
    return CMatVector3(direction.x * speed, direction.y * speed, direction.z * speed);
}

void BuildThrowTrajectory(std::vector<CMatVector3>& points, const CMatVector3& start, const CMatVector3& target,
                          float angle)
{
    points.clear();
    const CMatVector3 velocity = ComputeThrowVelocity(start, target, angle);
    const float horizontalSpeed = HorizontalLength(velocity);
    // An unreachable target overflows the horizontal speed to infinity, so the flight becomes 0
    // and only the target is stored. IsThrowTrajectoryClear refuses such a list.
    const float flight = horizontalSpeed > 0.0f ? start.Distance(target) / horizontalSpeed : kLargest;
    if (std::isfinite(flight) && flight <= kStep * float(kMaxSteps)) {
        // The level 92 unit throw at 45 degrees flies about 1.41 s: 15 points from t = 0 to 1.4,
        // then the exact target.
        for (int i = 0; float(i) * kStep < flight; ++i) {
            const float t = float(i) * kStep;
            points.emplace_back(start.x + velocity.x * t, start.y + velocity.y * t - 0.5f * kThrowGravity * t * t,
                                start.z + velocity.z * t);
        }
    } else {
        points.push_back(start);
    }
    points.push_back(target);
}

bool ClampThrowTarget(CMatVector3& target, float maxSpeed, const CMatVector3& start, float& angle)
{
    if (ComputeThrowVelocity(start, target, angle).Length() <= maxSpeed)
        return true;
    // From here the result is false even if the new angle suffices, so callers must read back both
    // angle and target.
    angle = kQuarterTurn;
    const CMatVector3 velocity = ComputeThrowVelocity(start, target, angle);
    if (velocity.Length() <= maxSpeed)
        return false;
    const float horizontalSpeed = HorizontalLength(velocity);
    if (!(horizontalSpeed > 0.0f) || !std::isfinite(horizontalSpeed))
        return false;
    // The time comes from the throw that was too fast; the new target is where the same direction
    // at maxSpeed has got to after that time.
    const float flight = start.Distance(target) / horizontalSpeed;
    const CMatVector3 unit = velocity.GetNormalized();
    target = CMatVector3(start.x + unit.x * maxSpeed * flight,
                         start.y + unit.y * maxSpeed * flight - 0.5f * kThrowGravity * flight * flight,
                         start.z + unit.z * maxSpeed * flight);
    return false;
}

bool IsThrowTrajectoryClear(const std::vector<CMatVector3>& points)
{
    // Fewer than three points also covers a flight of 0.1 s or less, which has just its start and
    // target.
    if (points.size() < 3)
        return false;
    const CMatVector3& end = points.back();
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        CMatVector3 hit;
        // A hit within 1.0 of the end is accepted because the arc is meant to finish at the
        // target, often right on a surface.
        if (CRaycast::RaycastPoint(points[i], points[i + 1], CRaycast::TYPE_MUZZLE, -1, CRaycast::SENDER_NONE, hit) &&
            hit.Distance(end) > 1.0f)
            return false;
    }
    return true;
}

float GetFloorHeight(const CMatVector3& point)
{
    CMatVector3 hit;
    // Starting 5 above finds a surface slightly higher than the point: with the point at 10 and a
    // floor at 12, the result is 12.
    const CMatVector3 from(point.x, point.y + 5.0f, point.z);
    const CMatVector3 to(point.x, point.y - 20.0f, point.z);
    return CRaycast::RaycastPoint(from, to, CRaycast::TYPE_MUZZLE, -1, CRaycast::SENDER_NONE, hit) ? hit.y : point.y;
}

float FindThrowAngle(const SPlayerState& thrower, const CMatVector3& target)
{
    const CMatVector3 release = thrower.GetBodyPoint(SPlayerState::POINT_THROW_RELEASE, true);
    static constexpr float kOffsets[3] = {0.0f, 1.25f, -1.25f};
    std::vector<int> degrees;
    for (int a = 45; a >= 1; a -= 4)
        degrees.push_back(a);
    for (int a = 49; a <= 77; a += 4)
        degrees.push_back(a);
    std::vector<CMatVector3> points;
    for (const int degree : degrees) {
        const float angle = float(degree) * 0.017453292f;
        bool clear = true;
        for (const float offset : kOffsets) {
            // Both ends shift by the same offset, so the three arcs are parallel copies with one
            // velocity, giving the flight some clearance above and below.
            BuildThrowTrajectory(points, CMatVector3(release.x, release.y + offset, release.z),
                                 CMatVector3(target.x, target.y + offset, target.z), angle);
            if (!IsThrowTrajectoryClear(points)) {
                clear = false;
                break;
            }
        }
        if (clear)
            return angle;
    }
    // This is the same angle as the first candidate, so the result alone does not tell whether a
    // clear arc was found.
    return kQuarterTurn;
}

}  // namespace Logic::Kv
