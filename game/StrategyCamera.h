// The player's view of a tactical level: a target camera orbiting a focus
// point on the ground. This holds the camera's record, its start view and
// the focus moves; the controls' per-frame update comes with the camera's
// own work.
#pragma once

#include "animation/CamTarget.h"
#include "game/System.h"
#include "math/MatVector.h"

#include <string>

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

    // The cursor is the client's and may be null.
    explicit CStrategyCamera(CCursor* cursor);
    CStrategyCamera(const CStrategyCamera&) = delete;
    CStrategyCamera& operator=(const CStrategyCamera&) = delete;

    // Fully zoomed out, at the start yaw.
    void ResetView();
    // The focus moves to the point; without glide the camera's target jumps
    // there as well. The followed name is cleared.
    void SetFocusPoint(const CMatVector3& point, bool glide);

    // The camera the game draws with (the logical one until the terrain lift
    // comes with the controls).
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
    CView view{logical};
};

}  // namespace Game::Kv
