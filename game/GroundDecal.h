// One mark the ground manager has laid on the terrain: it draws its
// lifetime, picks the first item of its template that suits the ground, runs
// one of the item's animations as terrain dynamic-decal instances with
// cross-fades between frames, fades in and out and finally takes its
// instances off the terrain.
#pragma once

#include "base/BaseReferenceable.h"

#include <cstdint>
#include <utility>

namespace PatchGround {
class CWorld;
}

namespace Game::Ground::DynamicDecal {

class CItem;
class CTemplate;
struct SAnimation;

// A cosine curve from p at x = 0 to q at x = 1.
float Ease(float p, float q, float x);

struct SDecalRequest {
    float x = 0.0f;
    float z = 0.0f;
    float angle = 0.0f;  // radians
    float minimumY = 0.0f;
    float maximumY = 0.0f;
    float opacityScale = 1.0f;
    float startDelay = 0.0f;  // seconds of waiting before the fade-in
    int32_t sortKey = 0;
    bool skipFadeIn = false;
    float startTime = 0.0f;  // seconds of the animation already passed
};

class CDecal : public CBaseOrphanable<CBaseInstanceLevelLockable> {
public:
    enum EState : uint32_t { Waiting = 0, FadingIn = 1, NormalLife = 2, FadingOut = 3, Dead = 4 };

    // The lifetime and the animation are drawn from BaseRand. Without a
    // template, an item or an item that suits the ground the decal is dead
    // at once and lays nothing.
    CDecal(const CTemplate* decalTemplate, PatchGround::CWorld* world, const SDecalRequest& request,
           uint32_t sequence);
    // Takes the instances off the terrain unless the decal is dead.
    ~CDecal() override;

    void OnOrphaned() override {}

    // False once the decal is dead (after this update or before it).
    bool Update(float dt, bool overLimit);

    EState GetState() const { return state; }
    const CTemplate* GetTemplate() const { return decalTemplate; }
    uint32_t GetItemIndex() const { return itemIndex; }
    uint32_t GetAnimationIndex() const { return animationIndex; }
    uint32_t GetFrameIndex() const { return frameIndex; }
    float GetOpacity() const { return opacity; }
    float GetStateTime() const { return stateTime; }
    float GetFrameTime() const { return frameTime; }
    float GetLifetime() const { return lifetime; }
    float GetFadeInDuration() const { return fadeInDuration; }
    uint32_t GetSequence() const { return sequence; }
    // 0 before an instance exists, -1 once the fade-out removed it.
    int32_t GetCurrentInstance() const { return currentInstance; }
    int32_t GetNextInstance() const { return nextInstance; }

private:
    const CItem& Item() const;
    const SAnimation& Animation() const;
    int32_t AddInstance(uint32_t frame) const;
    void RemoveInstance(int32_t id) const;
    void SetInstanceOpacity(int32_t id, float value) const;
    void RemoveInstances();

    const CTemplate* decalTemplate;
    PatchGround::CWorld* world;
    EState state;
    uint32_t itemIndex = 0;
    uint32_t animationIndex = 0;
    uint32_t frameIndex = 0;
    float opacityScale;
    float opacity = 0.0f;
    float stateTime = 0.0f;
    float frameTime = 0.0f;
    float lifetime = 0.0f;
    float fadeInDuration = 0.0f;
    float angle;
    int32_t sortKey;
    uint32_t sequence;
    float startDelay;
    float x;
    float z;
    float minimumY;
    float maximumY;
    int32_t currentInstance = 0;
    int32_t nextInstance = 0;
};

// A plain reference to a decal: it keeps the object, not its place in the
// manager.
class CDecalRef {
public:
    CDecalRef() = default;
    explicit CDecalRef(CDecal* decal) : decal(decal)
    {
        if (decal != nullptr)
            decal->AddReference();
    }
    CDecalRef(const CDecalRef& other) : CDecalRef(other.decal) {}
    CDecalRef(CDecalRef&& other) noexcept : decal(other.decal) { other.decal = nullptr; }
    CDecalRef& operator=(CDecalRef other) noexcept
    {
        std::swap(decal, other.decal);
        return *this;
    }
    ~CDecalRef() { Reset(); }

    void Reset()
    {
        if (decal != nullptr)
            decal->ReleaseReference();
        decal = nullptr;
    }
    CDecal* Get() const { return decal; }
    CDecal* operator->() const { return decal; }
    explicit operator bool() const { return decal != nullptr; }

private:
    CDecal* decal = nullptr;
};

}  // namespace Game::Ground::DynamicDecal
