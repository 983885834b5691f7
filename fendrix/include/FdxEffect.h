// Effect templates and effects as the host sees them. A template is the
// read form of one effect file; an effect is one playing instance of it,
// placed, started, stopped and updated by the host every frame.
#pragma once

#include "fendrix/include/FdxMath.h"
#include "fendrix/include/FdxResponders.h"
#include "math/MatVolume.h"

#include <cstdint>

class FdxEffect;

// Bit of SFdxEffectState::flags: set while IsPlaying(true).
constexpr uint32_t FdxEffectPlaying = 0x4;

// The effect's place and play state in one record the effect keeps for its
// whole life and rewrites in place: a host may keep a reference and read it
// every frame rather than ask for the values one call at a time.
struct SFdxEffectState {
    // GetRotation.
    CMatMatrix33 rotation;
    // GetPosition.
    CMatVector3 position;
    // FdxEffectPlaying; the other bits are the library's own.
    uint32_t flags = 0;
};

class FdxEffectTemplate {
public:
    // Deletes the template; every effect made from it must be released first.
    virtual void Release() = 0;
    // Element templates made from the file's recognised entries.
    virtual uint32_t GetElementCount() const = 0;
    // A new effect, announcing each element to the responder (which may be
    // null); the caller releases it.
    virtual FdxEffect* CreateEffect(FdxEffectResponder* responder) = 0;

protected:
    virtual ~FdxEffectTemplate() = default;
};

class FdxEffect {
public:
    virtual void Release() = 0;
    virtual void Start(bool loop) = 0;
    // A fade time of 0 or below stops at once; a positive one fades out.
    virtual void Stop(float fadeTime) = 0;
    // False while stopped; while fading out, true only with includeFadeOut.
    virtual bool IsPlaying(bool includeFadeOut) const = 0;
    virtual void Update(float dt) = 0;
    // The smallest element sort value of the last update that played.
    virtual float GetSortValue() const = 0;
    virtual uint32_t GetElementCount() const = 0;
    virtual void SetTransform(const CMatVector3& position, const CMatMatrix33& rotation) = 0;
    virtual void SetPosition(const CMatVector3& position) = 0;
    virtual const CMatVector3& GetPosition() const = 0;
    virtual void SetRotation(const CMatMatrix33& rotation) = 0;
    virtual const CMatMatrix33& GetRotation() const = 0;
    // World box around every element.
    virtual const CMatBox& GetBoundingBox() const = 0;
    virtual bool HasExternalParameters() const = 0;
    virtual void SetExternalVector(const CMatVector3& v) = 0;
    virtual void SetExternalPair(const CMatVector3& first, const CMatVector3& second) = 0;
    // Always 3.
    virtual uint32_t GetExternalPointCount() const = 0;
    // An index of GetExternalPointCount or more is ignored.
    virtual void SetExternalPoint(uint32_t index, const CMatVector3& first, const CMatVector3& second,
                                  float radius) = 0;
    // Handed to every element.
    virtual void SetElementParameter(const CMatVector4& a, const CMatVector4& b) = 0;
    // *size is the state's byte count in every case; false, with the buffer
    // untouched, when capacity is smaller.
    virtual bool SaveState(void* buffer, uint32_t capacity, uint32_t* size) = 0;
    virtual void LoadState(const void* data, uint32_t size) = 0;
    // Position, rotation and play state as the effect keeps them.
    virtual const SFdxEffectState& GetState() const = 0;

protected:
    virtual ~FdxEffect() = default;
};
