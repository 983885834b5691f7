// The strategy camera: the player's view of a tactical level, a target
// camera orbiting a focus point on the ground. The logical camera is the one
// the controls move; the rendered camera is what the frame draws from. The
// camera does not move by itself yet: the frame draws from the logical
// camera.
#pragma once

#include "animation/CamTarget.h"
#include "game/System.h"
#include "math/MatVector.h"

#include <cstdint>
#include <string>

namespace Game::Kv {

class CCursor;

class CStrategyCamera {
public:
    static constexpr float kMinZoom = 165.0f;
    static constexpr float kMaxZoom = 390.0f;
    // Pitch at full zoom-out and how far it drops toward full zoom-in.
    static constexpr float kFullOutPitch = 0.97f;
    static constexpr float kPitchRange = 0.27f;
    static constexpr float kFieldOfViewDegrees = 54.0f;
    static constexpr float kStartYaw = 0.05f;
    static constexpr float kStartFocusHeight = 25.0f;

    // The cursor is the client's; it outlives the camera.
    explicit CStrategyCamera(CCursor* cursor);
    CStrategyCamera(const CStrategyCamera&) = delete;
    CStrategyCamera& operator=(const CStrategyCamera&) = delete;

    // Full zoom-out at the start heading; the target stays where it is.
    void ResetView();
    // Draws the camera to the point; without glide the target jumps there.
    // The camera no longer follows a character.
    void SetFocusPoint(const CMatVector3& point, bool glide);
    // The rectangle the focus point is kept in (x and z).
    void SetFocusBounds(float minX, float minZ, float maxX, float maxZ);

    // The camera the frame draws from, as the frame takes it.
    Game::CCamera& GetCamera();

    CCursor* cursor;
    CCamTarget logical;
    CCamTarget rendered;
    float minZoom = kMinZoom;
    float maxZoom = kMaxZoom;
    float fullOutPitch = kFullOutPitch;
    float pitchRange = kPitchRange;
    float zoom = kMaxZoom;  // the distance the logical camera is drawn to
    float fieldOfView;
    CMatVector3 focusPoint;
    uint8_t manipulating = 0;
    // For the tutorial: seconds spent panning, turning and zooming, and how
    // often the view was reset.
    float panTime = 0.0f;
    float turnTime = 0.0f;
    float zoomTime = 0.0f;
    float resetCount = 0.0f;
    // No limit until a level sets them.
    float focusMinX;
    float focusMinZ;
    float focusMaxX;
    float focusMaxZ;
    std::string followedName;

private:
    // The frame's view of a target camera: its camera-to-world matrix and
    // its field of view.
    class CView : public Game::CCamera {
    public:
        explicit CView(const CCamTarget& source) : source(source) {}
        void WriteView(CMatMatrix43& view) const override;

    private:
        const CCamTarget& source;
    };
    CView view{logical};
};

}  // namespace Game::Kv
