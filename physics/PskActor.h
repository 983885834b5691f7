// Actors: rigid bodies in the scene. An actor keeps a copy of its world
// transform that the game reads directly (refreshed after every step for
// moving actors) and forwards everything else to its engine body.
#pragma once

#include "math/MatMatrix.h"
#include "math/MatVector.h"

#include <cstdint>

// Base of the objects the physics main object hands out as ray-cast entities.
class CPskEntity {
public:
    virtual void Release() = 0;
    virtual ~CPskEntity() = default;
};

// Bits of CPskActor::flags, as at creation.
constexpr uint32_t PSK_ACTOR_STATIC = 0x1;
constexpr uint32_t PSK_ACTOR_KINEMATIC = 0x2;
constexpr uint32_t PSK_ACTOR_OWNER_KIND_MASK = 0xFF00;

class CPskActor : public CPskEntity {
public:
    // Releases the body and clears the actor's table entries; the physics
    // main object's counts stay.
    void Release() override = 0;

    // Stores the position in the cache and places the body there.
    virtual void SetPosition(const CMatVector3& position) = 0;
    // Kinematic move reaching the position during the next step; the cache
    // follows at the refresh after it.
    virtual void MovePosition(const CMatVector3& position) = 0;
    // Row-vector rotation, as the cache holds it.
    virtual void SetOrientation(const CMatMatrix33& rotation) = 0;
    virtual void MoveOrientation(const CMatMatrix33& rotation) = 0;
    virtual void SetLinearVelocity(const CMatVector3& velocity) = 0;
    // Acts over the next step: the velocity changes by force / mass / 60.
    virtual void AddForce(const CMatVector3& force) = 0;
    virtual CMatVector3 GetLinearVelocity() const = 0;
    virtual void SetMaxAngularVelocity(float value) = 0;
    virtual void SetLinearDamping(float value) = 0;
    virtual CMatVector3 GetLinearMomentum() const = 0;
    virtual void SetAngularVelocity(const CMatVector3& velocity) = 0;
    virtual void AddTorque(const CMatVector3& torque) = 0;
    virtual CMatVector3 GetAngularVelocity() const = 0;
    virtual void SetAngularMomentum(const CMatVector3& momentum) = 0;
    virtual void SetAngularDamping(float value) = 0;
    // False wakes the body for at least 0.4 s.
    virtual void SetSleeping(bool sleeping) = 0;
    virtual void SetSleepEnergyThreshold(float value) = 0;
    // 0 for a static actor or one cut from its body.
    virtual float GetSleepEnergyThreshold() const = 0;
    virtual bool IsSleeping() const = 0;
    virtual void SetGravity(bool enabled) = 0;
    virtual void SetMass(float mass) = 0;
    virtual float GetMass() const = 0;
    // Non-static actors only; PSK_ACTOR_KINEMATIC in flags stays as made.
    virtual void SetKinematic(bool kinematic) = 0;
    virtual void SetCollision(bool enabled) = 0;
    virtual void SetRaycastable(bool raycastable) = 0;
    // The actor and every one of its shapes.
    virtual void SetGroup(uint16_t group) = 0;
    virtual uint16_t GetGroup() const = 0;

    bool IsStatic() const { return (flags & PSK_ACTOR_STATIC) != 0; }
    // What kind of object owns the actor, kept in bits 8 to 15 of the flags
    // so that it travels with them.
    uint8_t GetOwnerKind() const { return uint8_t((flags & PSK_ACTOR_OWNER_KIND_MASK) >> 8); }
    void SetOwnerKind(uint8_t kind) { flags = (flags & ~PSK_ACTOR_OWNER_KIND_MASK) | (uint32_t(kind) << 8); }

    // Read and written by the game directly.
    CMatMatrix33 rotation;  // world orientation, row-vector convention
    CMatVector3 position;   // world position
    uint32_t index = 0;     // entry in the physics main object's actor table
    uint32_t flags = 0;
    // Written by the actor's owner and handed to ray filters: for characters
    // and vehicles the logic id, a character's hit zone in the high byte.
    uint32_t ownerId = 0;
};
