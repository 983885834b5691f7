/*
 * Turns each frame's input into an orbit camera that eases toward its goals, then derives the
 * drawn camera by lifting that orbit over the terrain. Update moves the goals, focusPoint and
 * zoom, and turns the yaw directly; the logical camera closes on the goals a fraction at a time.
 * The rendered camera is copied afresh from the logical one before each lift, so lifts never add
 * up or feed back into the controls. The focus setters may be called between frames, and the next
 * Update applies the bounds and the easing.
 */
#include "game/StrategyCamera.h"

#include "game/Cursor.h"
#include "input/CntrlMain.h"
#include "math/MatScalar.h"
#include "visual/VisHeightfield.h"

#include <cmath>
#include <limits>

namespace Game::Kv {

namespace {

// The remainder keeps the sign of its input, so a negative one is moved up a turn: -0.1 becomes
// about 6.18.
float WrapAngle(float angle)
{
    float wrapped = std::fmod(angle, MatTwoPi);
    if (wrapped < 0.0f)
        wrapped += MatTwoPi;
    return wrapped;
}

}  // namespace

// The focus bounds start at the whole float range, so clamping to them changes nothing until they
// are narrowed.
CStrategyCamera::CStrategyCamera(CCursor* cursor)
    : cursor(cursor),
      fieldOfView(MatDegreesToRadians(kFieldOfViewDegrees)),
      focusPoint(0.0f, 25.0f, 0.0f),
      focusBounds{-std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                  std::numeric_limits<float>::max(), std::numeric_limits<float>::max()}
{
    logical.LookAt(focusPoint, CMatVector3(0.0f, kMaxZoom, -kMaxZoom));
    logical.fieldOfView = fieldOfView;
    ResetView();
    rendered.AssignParameters(logical);
    view.fieldOfView = logical.fieldOfView;
}

void CStrategyCamera::ResetView()
{
    // Goal and distance are set together, so a reset jumps instead of gliding; the pitch follows
    // in the next Update.
    zoom = maxZoom;
    logical.distance = MatMax(zoom, logical.minDistance);
    logical.yaw = WrapAngle(kStartYaw);
}

void CStrategyCamera::SetFocusPoint(const CMatVector3& point, bool glide)
{
    focusPoint = point;
    if (!glide)
        logical.target = point;
    followedName.clear();
}

void CStrategyCamera::FocusOnCharacter(const CMatVector3& point, const std::string& name)
{
    focusPoint = point;
    followedName = name;
}

CStrategyCamera::STerrainSamples CStrategyCamera::SampleTerrain(const Visual::CHeightfield* heightfield,
                                                                const CMatVector3& eye, const CMatVector3& target)
{
    auto heightAt = [heightfield](const CMatVector3& p) {
        return heightfield != nullptr ? heightfield->GetHeight(p.x, p.z) : 0.0f;
    };
    STerrainSamples samples;
    // The eye's own sample makes the count at least 1, which the mean in Update divides by.
    samples.highest = heightAt(eye);
    samples.sum = samples.highest;
    samples.count = 1;
    const CMatVector3 toTarget(target.x - eye.x, target.y - eye.y, target.z - eye.z);
    const float horizontal = std::sqrt(toTarget.x * toTarget.x + toTarget.z * toTarget.z);
    // Straight above the target there is nowhere to walk.
    if (!(horizontal > 0.0f))
        return samples;
    // Scaling by the horizontal length alone lets the height fall along the sight line: an eye 300
    // up and 300 away descends 5 a step, about 60 steps.
    const float scale = kLiftStep / horizontal;
    const CMatVector3 step(toTarget.x * scale, toTarget.y * scale, toTarget.z * scale);
    // A step that does not descend stops the walk at once; one that does
    // reaches the target's height, so the walk always ends.
    if (!(step.y < -0.01f))
        return samples;
    CMatVector3 point = eye;
    for (;;) {
        point.Set(point.x + step.x, point.y + step.y, point.z + step.z);
        if (point.y < target.y)
            break;
        const float height = heightAt(point);
        samples.highest = MatMax(samples.highest, height);
        samples.sum += height;
        ++samples.count;
    }
    return samples;
}

void CStrategyCamera::Update(const CCntrlMain& input, float dt, bool pointerAllowed, bool keysAllowed,
                             const Visual::CHeightfield* heightfield)
{
    auto held = [&input](int32_t key) { return input.GetKey(key) > 0; };

    if (keysAllowed && input.GetKey(kKeyX) == -1) {
        resetCount += 1.0f;
        ResetView();
    }

    // The pan goes along the screen's axes as they stand before this
    // frame's turn.
    const float panYaw = logical.yaw;
    const float speed = dt * kPanSpeed;
    CMatVector3 pan(0.0f, 0.0f, 0.0f);
    bool panned = false;
    bool turned = false;
    bool zoomed = false;

    // Last frame's manipulation keeps both keys and pointer live, so a drag survives passing over
    // the interface.
    if (manipulating != 0 || keysAllowed) {
        const struct {
            int32_t arrow, letter;
            float x, y;
        } panKeys[] = {{kKeyUp, kKeyW, 0.0f, speed},
                       {kKeyDown, kKeyS, 0.0f, -speed},
                       {kKeyRight, kKeyD, speed, 0.0f},
                       {kKeyLeft, kKeyA, -speed, 0.0f}};
        // An arrow and its letter held together count once; opposite keys cancel but still count
        // as panning.
        for (const auto& key : panKeys) {
            if (held(key.arrow) || held(key.letter)) {
                pan.x += key.x;
                pan.y += key.y;
                panned = true;
            }
        }
    }

    bool captured = false;
    auto showCursor = [this, &captured](int32_t kind) {
        captured = true;
        if (cursor != nullptr) {
            cursor->kind = kind;
            cursor->SetCursor(kind);
        }
    };
    if (manipulating != 0 || pointerAllowed) {
        const float dx = float(input.GetMotionX());
        const float dy = float(input.GetMotionY());
        if (input.GetButton(kMiddleButton) > 0) {
            pan.x += dx * kMousePan;
            pan.y -= dy * kMousePan;
            panned = true;
            showCursor(kCursorPan);
        } else if (held(kKeyAltLeft) || held(kKeyAltRight)) {
            turnTime += dt;
            logical.yaw = WrapAngle(logical.yaw + dx * kMouseTurn);
            turned = true;
            showCursor(kCursorTurn);
        } else if (held(kKeyControlLeft) || held(kKeyControlRight)) {
            zoomTime += dt;
            zoom += dy * kMouseZoom;
            zoomed = true;
            showCursor(kCursorZoom);
        }
    }

    if (panned) {
        panTime += dt;
        followedName.clear();
    }
    manipulating = (panned || turned || zoomed) ? 1 : 0;

    if (pan.x != 0.0f || pan.y != 0.0f) {
        // A copy carries the yaw from before the turn. Only x and z of the rotated pan are used,
        // so the focus keeps its height.
        CCamTarget screen(logical);
        screen.yaw = panYaw;
        CMatMatrix43 cameraMatrix;
        screen.GetCameraMatrix(cameraMatrix);
        const CMatVector3 worldPan = cameraMatrix.GetRotation().TransformVector(pan);
        focusPoint.x += worldPan.x;
        focusPoint.z += worldPan.z;
    }
    focusPoint.x = MatClamp(focusPoint.x, focusBounds[0], focusBounds[2]);
    focusPoint.z = MatClamp(focusPoint.z, focusBounds[1], focusBounds[3]);
    // The share is per frame, not per second: 100 units away, the target moves 15, then 12.75.
    MatVector3Lerp(logical.target, logical.target, focusPoint, kApproach);

    if (pointerAllowed && input.GetWheel() != 0) {
        zoomTime += dt * kWheelZoomTime;
        zoom -= float(input.GetWheel()) * kWheelZoom;
    }
    zoom = MatClamp(zoom, minZoom, maxZoom);
    logical.distance = MatMax(logical.distance + (zoom - logical.distance) * kApproach, logical.minDistance);
    // Taken from the eased distance, not the zoom goal, so the pitch glides too. With the
    // defaults, distance 390 gives t 1 and pitch 0.97, 165 gives 0 and 0.70.
    const float t = (logical.distance - minZoom) / (maxZoom - minZoom);
    logical.pitch = MatClamp(farPitch - (1.0f - t) * pitchRange, -logical.pitchLimit, logical.pitchLimit);

    // The terrain lift: over a hill between the eye and the focus both rise,
    // the target by less the more the hill stands out of the ground around.
    rendered.AssignParameters(logical);
    CMatVector3 eye;
    rendered.GetEyePosition(eye);
    const CMatVector3 target = rendered.target;
    const STerrainSamples samples = SampleTerrain(heightfield, eye, target);
    // The height tolerated before lifting grows with distance, from 3 to 103. A highest sample of
    // 150 lifts by 47 fully zoomed out; fully zoomed in, 147 is compressed to about 127.2.
    float lift = samples.highest - (t * 100.0f + 3.0f);
    if (!(lift > 0.0f))
        lift = 0.0f;
    if (lift > kLiftCap)
        lift = kLiftCap + float(std::pow(double(lift - kLiftCap), 0.6));
    // Runs last, so it holds even where no hill asked for a lift.
    if (lift + eye.y < kLowestEye)
        lift = kLowestEye - eye.y;
    const float mean = samples.sum / float(samples.count);
    float r = 1.0f;
    if (samples.highest - mean > 0.0001f) {
        // A highest sample of exactly 0 over lower ground gives the clamp's 0.
        r = samples.highest != 0.0f ? MatClamp(mean / samples.highest, 0.0f, 1.0f) : 0.0f;
    }
    // With highest 150 and mean 37.5, r is 0.25 and k 0.125: a lift of 47 raises the target by
    // 5.875, before the clearance both get.
    const float k = r * std::sqrt(r);
    rendered.LookAt(CMatVector3(target.x, target.y + k * lift + kLiftClearance, target.z),
                    CMatVector3(eye.x, eye.y + lift + kLiftClearance, eye.z));
    RefreshView();

    // While the pointer is not allowed, the capture state stays as it was.
    if (pointerAllowed && cursor != nullptr && captured != cursor->IsCaptured())
        cursor->SetCaptured(captured);
}

void CStrategyCamera::CView::WriteView(CMatMatrix43& out) const
{
    // The view refers to the rendered camera, so its position needs no copying; only the field of
    // view does.
    camera.GetCameraMatrix(out);
}

}  // namespace Game::Kv
