// Character controllers: an upright capsule that slides along walls and
// climbs steps instead of being simulated. The game sets its velocity every
// tick; the physics main object moves it once per update, before the
// simulation, and copies the engine's filtered position back after it.
#pragma once

#include "math/MatVector.h"

#include <cstdint>

class CPskCharacterController;

// Bits of CPskCharacterController::contactFlags, written by every move.
constexpr uint32_t PSK_CONTACT_ABOVE = 0x1;
constexpr uint32_t PSK_CONTACT_BELOW = 0x2;  // standing on something
constexpr uint32_t PSK_CONTACT_SIDES = 0x4;

// The capsule parameter block, copied at creation.
struct SPskCapsuleParameters {
    float heights[3] = {0.0f, 0.0f, 0.0f};
    float slopeLimit = 0.707f;  // cosine of the steepest walkable slope
    float skinWidth = 0.1f;
    int32_t upAxis = 1;  // 0 x, 1 y, 2 z
    float radius = 0.0f; // also the step offset
};

struct SPskControllerShapeHit {
    CPskCharacterController* controller = nullptr;
    CMatVector3 position;   // world contact point
    CMatVector3 normal;     // world normal
    CMatVector3 direction;  // of the motion
    float length = 0.0f;    // of the motion
};

// Implemented by the controller's owner; its answers decide whether the
// controller pushes what it touches.
class CPskControllerHitListener {
public:
    virtual ~CPskControllerHitListener() = default;
    virtual bool OnShapeHit(const SPskControllerShapeHit& hit) = 0;
    virtual bool OnControllerHit() = 0;
};

class CPskCharacterController {
public:
    CPskCharacterController(const CPskCharacterController&) = delete;
    CPskCharacterController& operator=(const CPskCharacterController&) = delete;

    virtual void Release() = 0;
    virtual void SetPosition(const CMatVector3& value) = 0;
    virtual void SetCollision(bool enabled) = 0;
    virtual void SetStepOffset(float offset) = 0;
    virtual void SetRadius(float radius) = 0;
    virtual void SetHitListener(CPskControllerHitListener* listener) = 0;
    virtual float GetHeight() const = 0;
    virtual ~CPskCharacterController() = default;
    // Keeps the bottom of the capsule in place. Growing fails, changing
    // nothing, when the taller capsule would overlap anything.
    virtual bool SetHeight(float height) = 0;

    // Read and written by the game directly.
    CMatVector3 position;  // capsule centre
    CMatVector3 velocity;  // units per second
    int32_t heightIndex = 0;
    SPskCapsuleParameters parameters;
    uint32_t contactFlags = 0;
    bool collisionEnabled = true;
    uint32_t activeGroups = 0xFFFFFFFF;

protected:
    CPskCharacterController() = default;
};
