// The camera cuts on game events: the shot camera, a four-second cut that
// blends the rendered camera from behind a shooter to a view along the line
// of fire while the game runs in slow motion, and the automatic pause, which
// enters plan mode when a mercenary reports an event the player asked to be
// paused for and glides the camera to it.
#pragma once

#include "animation/CamTarget.h"
#include "math/MatScalar.h"
#include "math/MatVector.h"

#include <cstdint>
#include <deque>
#include <span>
#include <vector>

namespace Logic::Kv {
class CPlayerEvent;
}

namespace Game::Kv {

class CStrategyCamera;

class CCameraCutController {
public:
    static constexpr int32_t kFlagShotCamera = 0x1;
    static constexpr int32_t kPauseIndexCount = 16;
    // The pause indices the options window switches.
    static constexpr int32_t kOptionPauseIndices = 11;
    static constexpr int32_t kNoEvent = 22;
    static constexpr int32_t kEventEnemyHeard = 9;
    static constexpr float kShotDuration = 4.0f;
    static constexpr float kShotCooldown = 6.0f;
    // No automatic pause this early in a level, and none sooner than this
    // after the last.
    static constexpr float kQuietStart = 12.0f;
    static constexpr float kPauseCooldown = 2.0f;

    struct SPauseRequest {
        int32_t index;
        CMatVector3 position;
    };

    struct SShot {
        uint8_t active = 0;
        float timeScale = 1.0f;
        float elapsed = 0.0f;
        float duration = 0.0f;
        float progress = 0.0f;
        SMatEaseCurve curve{0, 1.0f};
        CCamTarget start;
        CCamTarget end;
    };

    // An event the automatic pause knows and its pause index.
    struct SEventPause {
        int32_t eventId;
        int32_t pauseIndex;
    };
    static const SEventPause kEventPauses[8];

    CCameraCutController() = default;
    CCameraCutController(const CCameraCutController&) = delete;
    CCameraCutController& operator=(const CCameraCutController&) = delete;

    // The cut from behind the shooter to the line of fire begins.
    void StartShot(const CMatVector3& shooter, const CMatVector3& target);
    // One mercenary's new events: the pauses they ask for are queued and the
    // pause index of the last known event is returned (kNoEvent when none).
    int32_t CollectPlayerEvents(std::span<const Logic::Kv::CPlayerEvent> events);
    // One frame of real time; true when the game must enter plan mode now.
    // Called only outside plan mode.
    bool Update(CStrategyCamera& camera, float dt);
    // A level starts: its clock from 0, both cooldowns run out, nothing heard.
    void PrepareForLevel();

    bool IsShotActive() const { return shot.active != 0; }
    // The game's time scale this frame.
    float GetTimeScale() const { return shot.active != 0 ? shot.timeScale : 1.0f; }
    void EndShot() { shot.active = 0; }

    int32_t flags = kFlagShotCamera;
    SShot shot;
    float shotCooldown = -1.0f;
    float levelTime = 0.0f;
    uint8_t pauseFlags[kPauseIndexCount] = {};
    float pauseCooldown = -1.0f;
    std::deque<SPauseRequest> pauseQueue;
    std::vector<SPauseRequest> batch;
    std::vector<CMatVector3> heardPositions;

private:
    void UpdateShot(CStrategyCamera& camera, float dt);
};

}  // namespace Game::Kv
