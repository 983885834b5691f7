/*
 * Drives the rendered camera through a timed shot cut and turns player events into automatic
 * pauses. StartShot fixes both ends of the camera path, and Update then moves along it frame by
 * frame until the duration has passed. CollectPlayerEvents fills pauseQueue, which Update empties
 * in one go when no shot runs and the quiet start and cooldown are over. Elapsed times and
 * cooldowns advance only through Update.
 */
#include "game/CameraCuts.h"

#include "game/StrategyCamera.h"
#include "logic/tactical/PlayerEvent.h"

#include <cmath>

namespace Game::Kv {

const CCameraCutController::SEventPause CCameraCutController::kEventPauses[8] = {
    {13, 0}, {8, 1}, {16, 3}, {17, 3}, {1, 6}, {4, 7}, {6, 8}, {21, 10},
};

namespace {

constexpr float kNearZero = 1.1920929e-7f;
constexpr float kBehind = 40.0f;
constexpr float kAbove = 50.0f;
constexpr float kLookHeight = 26.5f;
constexpr float kStartFieldOfView = 60.0f;
constexpr float kEndFieldOfView = 70.0f;
constexpr float kEndPitch = 0.3f * MatHalfPi;
constexpr float kEndDistance = 80.0f;
// The path blend begins after this part of the shot and is whole after
// kPathEnd; the view blends in and out over the first and last tenth.
constexpr float kPathStart = 0.05f;
constexpr float kPathEnd = 0.7f;
// One over the length of the path phase, 1 / (0.7 - 0.05), so the phase maps to 0 to 1.
constexpr float kPathScale = 1.5384616f;
constexpr float kViewEdge = 0.1f;

}  // namespace

void CCameraCutController::StartShot(const CMatVector3& shooter, const CMatVector3& target)
{
    shot.active = 1;
    shot.timeScale = 1.0f;
    shot.elapsed = 0.0f;
    shot.progress = 0.0f;
    shot.duration = kShotDuration;

    CMatVector3 d(target.x - shooter.x, 0.0f, target.z - shooter.z);
    const float length = std::sqrt(d.x * d.x + d.z * d.z);
    if (length > kNearZero)
        d.Set(d.x / length, 0.0f, d.z / length);
    // Without a horizontal distance d stays near zero, which puts the start view almost straight
    // above the shooter. With the target along +x, d is (40, 0, 0): the camera starts 40 behind
    // and 50 up, looking at a point 20 ahead.
    d.Set(d.x * kBehind, 0.0f, d.z * kBehind);

    shot.start.LookAt(CMatVector3(shooter.x + d.x * 0.5f, shooter.y + kLookHeight, shooter.z + d.z * 0.5f),
                      CMatVector3(shooter.x - d.x, shooter.y + kAbove, shooter.z - d.z));
    shot.start.fieldOfView = MatDegreesToRadians(kStartFieldOfView);

    shot.end.LookAt(target, shooter);
    shot.end.fieldOfView = MatDegreesToRadians(kEndFieldOfView);
    shot.end.pitch = MatClamp(kEndPitch, -shot.end.pitchLimit, shot.end.pitchLimit);
    shot.end.distance = MatMax(kEndDistance, shot.end.minDistance);
}

int32_t CCameraCutController::CollectPlayerEvents(std::span<const Logic::Kv::CPlayerEvent> events)
{
    int32_t result = kNoEvent;
    for (const Logic::Kv::CPlayerEvent& event : events) {
        if (event.id == kEventEnemyHeard)
            heardPositions.push_back(event.position);
        for (const SEventPause& row : kEventPauses) {
            if (row.eventId != event.id)
                continue;
            // The last matching event wins and is reported even when its pause flag is off; the
            // flag decides only whether a pause is queued.
            if (row.pauseIndex < kOptionPauseIndices)
                result = row.pauseIndex;
            if (pauseFlags[row.pauseIndex] != 0)
                pauseQueue.push_back(SPauseRequest{row.pauseIndex, event.position});
            break;
        }
    }
    return result;
}

void CCameraCutController::UpdateShot(CStrategyCamera& camera, float dt)
{
    shot.elapsed += dt;
    if (shot.elapsed > shot.duration) {
        shot.active = 0;
        return;
    }
    const float t = shot.elapsed / shot.duration;
    shot.progress = t;

    // Nearly still at the start, normal speed at the end.
    shot.curve = SMatEaseCurve{4, 4.0f};
    shot.timeScale = MatEvaluateEaseCurve(shot.curve, t);

    float path = 0.0f;
    if (t > kPathEnd) {
        path = 1.0f;
    } else if (t > kPathStart) {
        shot.curve = SMatEaseCurve{3, 1.0f};
        // At t = 0.375 the curve input is (0.375 - 0.05) * 1.5384616 = 0.5, half of the path
        // phase.
        path = MatEvaluateEaseCurve(shot.curve, (t - kPathStart) * kPathScale);
    }
    CCamTarget along(shot.start);
    along.Interpolate(shot.end, path);

    float view = 1.0f;
    shot.curve = SMatEaseCurve{2, 3.0f};
    // The weight rises from the player's own view to the shot and falls back at the end: t = 0.05
    // and t = 0.95 both feed 0.5 to the curve.
    if (t < kViewEdge)
        view = MatEvaluateEaseCurve(shot.curve, t * 10.0f);
    else if (t > 1.0f - kViewEdge)
        view = MatEvaluateEaseCurve(shot.curve, (1.0f - t) * 10.0f);
    camera.rendered.Interpolate(along, view);
    camera.RefreshView();
}

bool CCameraCutController::Update(CStrategyCamera& camera, float dt)
{
    levelTime += dt;
    bool pause = false;
    if (shot.active != 0) {
        UpdateShot(camera, dt);
    } else if (levelTime > kQuietStart && !pauseQueue.empty() && pauseCooldown < 0.0f) {
        // Everything queued is released at once; the camera glides to the
        // oldest.
        batch.assign(pauseQueue.begin(), pauseQueue.end());
        pauseQueue.clear();
        camera.SetFocusPoint(batch.front().position, true);
        pauseCooldown = kPauseCooldown;
        pause = true;
    }
    // The shot cooldown stands still during a cut, so its six seconds count from the end of the
    // shot.
    if (shot.active == 0)
        shotCooldown -= dt;
    pauseCooldown -= dt;
    return pause;
}

void CCameraCutController::PrepareForLevel()
{
    levelTime = 0.0f;
    // Both cooldowns count as over only below zero, so -1 makes them ready at once.
    shotCooldown = -1.0f;
    pauseCooldown = -1.0f;
    heardPositions.clear();
}

}  // namespace Game::Kv
