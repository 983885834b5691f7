// The player's view of a tactical level: a target camera orbiting a focus
// point on the ground, panned with the keys or the middle button, turned
// with Alt, zoomed with Ctrl or the wheel, its pitch following the zoom. The
// camera the frame draws with is that one lifted over the terrain between
// the eye and the focus.
#pragma once

#include "animation/CamTarget.h"
#include "game/System.h"
#include "math/MatVector.h"

#include <cstdint>
#include <string>

class CCntrlMain;

namespace Visual {
class CHeightfield;
}

namespace Game::Kv {

class CCursor;

class CStrategyCamera {
public:
    static constexpr float kMinZoom = 165.0f;
    static constexpr float kMaxZoom = 390.0f;
    static constexpr float kFarPitch = 0.97f;
    static constexpr float kPitchRange = 0.27f;
    static constexpr float kStartYaw = 0.05f;
    static constexpr float kFieldOfViewDegrees = 54.0f;

    // The input service's logical keys and buttons the controls read.
    static constexpr int32_t kKeyA = 10;
    static constexpr int32_t kKeyD = 13;
    static constexpr int32_t kKeyS = 28;
    static constexpr int32_t kKeyW = 32;
    static constexpr int32_t kKeyX = 33;
    static constexpr int32_t kKeyControlRight = 72;
    static constexpr int32_t kKeyControlLeft = 73;
    static constexpr int32_t kKeyAltRight = 74;
    static constexpr int32_t kKeyAltLeft = 75;
    static constexpr int32_t kKeyUp = 78;
    static constexpr int32_t kKeyDown = 79;
    static constexpr int32_t kKeyLeft = 80;
    static constexpr int32_t kKeyRight = 81;
    static constexpr int32_t kMiddleButton = 2;

    // Cursor kinds shown while dragging.
    static constexpr int32_t kCursorPan = 30;
    static constexpr int32_t kCursorTurn = 29;
    static constexpr int32_t kCursorZoom = 28;

    static constexpr float kPanSpeed = 350.0f;       // units a second by the keys
    static constexpr float kMousePan = 0.75f;        // units a mouse unit
    static constexpr float kMouseTurn = 0.002f;      // radians a mouse unit
    static constexpr float kMouseZoom = 2.0f;        // units a mouse unit
    static constexpr float kWheelZoom = 50.0f;       // units a notch
    static constexpr float kWheelZoomTime = 10.0f;   // tutorial seconds a second of wheel
    static constexpr float kApproach = 0.15f;        // of the rest, each frame
    static constexpr float kLiftStep = 5.0f;         // horizontal length of a terrain sample step
    static constexpr float kLiftClearance = 20.0f;
    static constexpr float kLiftCap = 120.0f;
    static constexpr float kLowestEye = 5.0f;

    // The cursor is the client's and may be null.
    explicit CStrategyCamera(CCursor* cursor);
    CStrategyCamera(const CStrategyCamera&) = delete;
    CStrategyCamera& operator=(const CStrategyCamera&) = delete;

    // Fully zoomed out, at the start yaw.
    void ResetView();
    // The focus moves to the point; without glide the camera's target jumps
    // there as well. The followed name is cleared.
    void SetFocusPoint(const CMatVector3& point, bool glide);

    // The focus glides to the character's point, whose name the camera now
    // follows (until the player pans).
    void FocusOnCharacter(const CMatVector3& point, const std::string& name);

    // One tactical frame of the controls and the terrain lift. The pointer
    // and the keys are not allowed while the interface or a menu has them;
    // without a heightfield the ground is flat at 0.
    void Update(const CCntrlMain& input, float dt, bool pointerAllowed, bool keysAllowed,
                const Visual::CHeightfield* heightfield);

    // The terrain under a walk from the eye toward the target in steps of
    // kLiftStep horizontally: on while the step descends and the sample is
    // not below the target. The eye is always sampled.
    struct STerrainSamples {
        float highest = 0.0f;
        float sum = 0.0f;
        int32_t count = 0;
    };
    static STerrainSamples SampleTerrain(const Visual::CHeightfield* heightfield, const CMatVector3& eye,
                                         const CMatVector3& target);

    // The frame's camera takes the rendered camera's field of view after
    // something else moved it.
    void RefreshView() { view.fieldOfView = rendered.fieldOfView; }

    // The camera the game draws with: the rendered one.
    CCamera& GetCamera() { return view; }
    const CCamTarget& GetLogicalCamera() const { return logical; }
    const CCamTarget& GetRenderedCamera() const { return rendered; }

    CCursor* cursor;
    CCamTarget logical;
    CCamTarget rendered;
    float minZoom = kMinZoom;
    float maxZoom = kMaxZoom;
    float farPitch = kFarPitch;
    float pitchRange = kPitchRange;
    float zoom = kMaxZoom;
    float fieldOfView;
    CMatVector3 focusPoint;
    uint8_t manipulating = 0;
    float panTime = 0.0f;
    float turnTime = 0.0f;
    float zoomTime = 0.0f;
    float resetCount = 0.0f;
    // Minimum x, minimum z, maximum x, maximum z.
    float focusBounds[4];
    std::string followedName;

private:
    class CView : public CCamera {
    public:
        explicit CView(const CCamTarget& camera) : camera(camera) {}
        void WriteView(CMatMatrix43& out) const override;
        const CCamTarget& camera;
    };
    CView view{rendered};
};

}  // namespace Game::Kv
