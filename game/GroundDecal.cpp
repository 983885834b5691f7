/*
 * Takes one decal from waiting through fade-in, life and fade-out to dead, while showing its
 * animation with one terrain instance, or two during a cross-fade. The constructor makes the
 * random choices and lays the first instance; after that Update does all the work, working out the
 * state's factor first, then the frame change, then the instance opacities. Dead is final: it
 * means that no instance is left to remove, and that the item and animation may never have been
 * chosen. Instance ids above 0 are live; 0 and -1 stand for none, and the helpers ignore them.
 */
#include "game/GroundDecal.h"

#include "base/BaseRandom.h"
#include "game/GroundDecalDefinitions.h"
#include "terrain/TerrainDynamicDecal.h"
#include "terrain/TerrainWorld.h"

#include <algorithm>
#include <cmath>

namespace Game::Ground::DynamicDecal {

namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kNoExpiry = 3.4028235e38f;

// How far a fade of the given length has come, t seconds after its start,
// in [0, 1]. A fade of no length is complete at its start.
float FadeFraction(float t, float length)
{
    // Negated so that a NaN length also lands here instead of in the division.
    if (!(length > 0.0f))
        return t >= 0.0f ? 1.0f : 0.0f;
    return std::clamp(t / length, 0.0f, 1.0f);
}

}  // namespace

// The sine runs from -1 to 1 as x goes from 0 to 1, giving a weight that starts and ends gently:
// 0.15 at x = 0.25, 0.5 at 0.5. Beyond that range the curve swings back, so x has to be limited by
// the caller.
float Ease(float p, float q, float x)
{
    return p + (0.5f + 0.5f * std::sin(kPi * x - kPi / 2.0f)) * (q - p);
}

CDecal::CDecal(const CTemplate* decalTemplate, PatchGround::CWorld* world, const SDecalRequest& request,
               uint32_t sequence)
    : decalTemplate(decalTemplate),
      world(world),
      state(request.startDelay > 0.0f ? Waiting : FadingIn),
      opacityScale(request.opacityScale),
      angle(request.angle),
      sortKey(request.sortKey),
      sequence(sequence),
      startDelay(request.startDelay),
      x(request.x),
      z(request.z),
      minimumY(request.minimumY),
      maximumY(request.maximumY)
{
    // Item() and Animation() index without checks, so each failed choice in this constructor must
    // set Dead and return before they are used.
    if (decalTemplate == nullptr || decalTemplate->items.empty()) {
        state = Dead;
        return;
    }
    // In double: bounds far apart (file data) would overflow the float
    // difference and give an endless or NaN lifetime.
    const double r = double(BaseRand());
    const double minimum = decalTemplate->lifetimeMinimum;
    // Both bounds can be drawn: with 10 and 20, a draw of 0 gives 10 and 32767 gives 20.
    lifetime = float(minimum + (r / 32767.0) * (double(decalTemplate->lifetimeMaximum) - minimum));
    // A negative maximum means no expiry. Update tests the maximum as well, so such a decal fades
    // out only when over the limit.
    if (decalTemplate->lifetimeMaximum < 0.0f)
        lifetime = kNoExpiry;

    const std::vector<CItem*>& items = decalTemplate->items;
    size_t chosen = items.size();
    // The first item that fits wins, so the template's order is its order of preference.
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i] != nullptr && items[i]->Fits(world, x, z, minimumY, maximumY)) {
            chosen = i;
            break;
        }
    }
    if (chosen == items.size()) {
        state = Dead;
        return;
    }
    itemIndex = uint32_t(chosen);
    const CItem& item = Item();
    // Scales a 15-bit draw to an index below the count: with 3 animations, 16384 gives 49152 >> 15
    // = 1 and 32767 gives 98301 >> 15 = 2. The 64-bit product cannot overflow.
    animationIndex = uint32_t((uint64_t(item.animations.size()) * uint64_t(BaseRand())) >> 15);
    const SAnimation& animation = Animation();
    if (animation.frames.empty()) {
        state = Dead;
        return;
    }
    fadeInDuration = request.skipFadeIn ? 0.0f : item.fadeInDuration;

    // The walk over the frames the start time has passed. A looping
    // animation whose round takes no time (frames of 0 or less) would never
    // use it up: the walk stops when a round did not shorten it.
    float remaining = request.startTime;
    const size_t frameCount = animation.frames.size();
    // With frames adding up to 2 s, a start time of 5001 s is cut to 1 + 2 = 3 s.
    if (animation.looping) {
        float round = 0.0f;
        for (const SAnimation::SFrame& frame : animation.frames)
            round += frame.duration;
        // Many rounds: only the last one or two need walking.
        if (round > 0.0f && remaining / round > 1024.0f)
            remaining = std::fmod(remaining, round) + round;
    }
    float roundStart = remaining;
    for (size_t steps = 1;; ++steps) {
        // A frame is passed only if its duration is less than the time left. Three frames of 1 s
        // and a start time of 2.5 s leave 1.5, then 0.5, and stop at the third. A frame that is
        // its own successor ends the walk too.
        const uint32_t next = animation.NextFrame(frameIndex);
        const float duration = animation.frames[frameIndex].duration;
        if (next == frameIndex || !(duration < remaining))
            break;
        remaining -= duration;
        frameIndex = next;
        if (steps % frameCount == 0) {
            if (!(remaining < roundStart))
                break;
            roundStart = remaining;
        }
    }
    // Laid even while the decal waits: opacity is still 0, so it stays invisible until Update
    // raises it.
    currentInstance = AddInstance(frameIndex);
}

CDecal::~CDecal()
{
    // A dead decal either never laid an instance or had them removed by Update.
    if (state != Dead)
        RemoveInstances();
}

const CItem& CDecal::Item() const
{
    return *decalTemplate->items[itemIndex];
}

const SAnimation& CDecal::Animation() const
{
    return Item().animations[animationIndex];
}

int32_t CDecal::AddInstance(uint32_t frame) const
{
    PatchGround::CDynamicDecalList* list = world != nullptr ? world->GetDynamicDecals() : nullptr;
    const PatchGround::SDynamicDecalTemplate* decal = Animation().frames[frame].decal;
    // 0 tells the callers that nothing was laid, be it for want of a world, a decal list or a
    // decal in this frame.
    if (list == nullptr || decal == nullptr)
        return 0;
    const CItem& item = Item();
    PatchGround::SDynamicDecalPlacement placement;
    placement.x = x;
    placement.z = z;
    placement.angle = angle;
    placement.scaleX = item.scaleX;
    placement.scaleZ = item.scaleZ;
    placement.bottomY = minimumY;
    placement.topY = maximumY;
    // The whole decal's opacity, without the cross-fade share; Update sets the right value later
    // in the same call.
    placement.opacity = opacity;
    // Wraps like the 32-bit sum it is; the base comes from the file.
    placement.drawOrder = uint32_t(sortKey) + uint32_t(decalTemplate->sortKeyBase);
    placement.secondKey = sequence;
    placement.rampCentre = 0.0f;
    placement.rampWidth = item.progressFadeLength;
    placement.creationFlag = decalTemplate->persistent;
    return int32_t(list->Add(decal->index, placement));
}

void CDecal::RemoveInstance(int32_t id) const
{
    PatchGround::CDynamicDecalList* list = world != nullptr ? world->GetDynamicDecals() : nullptr;
    if (list != nullptr && id > 0)
        list->Remove(uint32_t(id));
}

void CDecal::SetInstanceOpacity(int32_t id, float value) const
{
    PatchGround::CDynamicDecalList* list = world != nullptr ? world->GetDynamicDecals() : nullptr;
    if (list != nullptr && id > 0)
        list->SetOpacity(uint32_t(id), value);
}

// The ids are left as they are, so whoever calls this must reset them or be done with the decal.
void CDecal::RemoveInstances()
{
    RemoveInstance(currentInstance);
    if (nextInstance != 0)
        RemoveInstance(nextInstance);
}

bool CDecal::Update(float dt, bool overLimit)
{
    if (state == Dead)
        return false;
    const CItem& item = Item();
    float factor = 1.0f;
    switch (state) {
    // Returning early keeps frameTime still, so the animation does not run during the wait. When
    // the delay ends, this same update goes on with factor 0 and starts counting the fade-in.
    case Waiting:
        startDelay -= dt;
        factor = 0.0f;
        if (!(startDelay <= 0.0f))
            return true;
        stateTime = 0.0f;
        state = FadingIn;
        break;
    case FadingIn:
        // A fade-in of no length is complete at once.
        factor = FadeFraction(stateTime, fadeInDuration);
        if (fadeInDuration <= stateTime) {
            state = NormalLife;
            stateTime = 0.0f;
        }
        break;
    case NormalLife:
        // Two ways to start fading: the drawn lifetime is over, or there are too many decals and
        // this one has had its minimum time. Either way it fades rather than vanishes, and this
        // update still shows it in full.
        if ((stateTime > lifetime && decalTemplate->lifetimeMaximum >= 0.0f) ||
            (overLimit && stateTime > decalTemplate->lifetimeMinimum)) {
            state = FadingOut;
            stateTime = 0.0f;
        }
        break;
    case FadingOut:
        factor = 1.0f - FadeFraction(stateTime, item.fadeOutDuration);
        if (item.fadeOutDuration <= stateTime) {
            // The ids are reset along with the state, so nothing can remove these instances a
            // second time.
            RemoveInstances();
            currentInstance = -1;
            nextInstance = 0;
            stateTime = 0.0f;
            state = Dead;
            return false;
        }
        break;
    case Dead:
        return false;
    }

    opacity = opacityScale * factor * item.opacity;
    // Advanced only after the factor was computed, so the first update of a fade-in shows nothing.
    stateTime += dt;
    frameTime += dt;
    float current = opacity;
    float next = opacity;

    const SAnimation& animation = Animation();
    // A frame that is its own successor is held, with no cross-fade.
    const uint32_t n = animation.NextFrame(frameIndex);
    if (n != frameIndex) {
        const float d = animation.frames[frameIndex].duration;
        const float fin = animation.fadeInNext;
        const float fout = animation.fadeOutCurrent;
        // The longer blend sets the start, and both end with the frame. With d = 1, fin = 0.3 and
        // fout = 0.2 the next frame comes in from 0.7 and the current one goes from 0.8; at 0.9
        // they stand at 0.75 and 0.5 of the opacity.
        const float crossStart = d - std::max(fin, fout);
        if (frameTime >= crossStart) {
            // Laid once per cross-fade. A frame without a decal yields 0 and is simply asked again
            // on the next update.
            if (nextInstance == 0)
                nextInstance = AddInstance(n);
            // The curve runs over its own interval only; outside it the
            // frame stays at full or at nothing.
            current = opacity * std::clamp(Ease(1.0f, 0.0f, FadeFraction(frameTime - (d - fout), fout)), 0.0f, 1.0f);
            next = opacity * std::clamp(Ease(0.0f, 1.0f, FadeFraction(frameTime - crossStart, fin)), 0.0f, 1.0f);
        }
        if (frameTime >= d) {
            // Negative blend times put the cross start past the frame's end.
            if (nextInstance == 0)
                nextInstance = AddInstance(n);
            // The old instance goes only once its successor is laid. The successor becomes current
            // at full opacity, and at most one frame is passed per update.
            RemoveInstance(currentInstance);
            current = opacity;
            currentInstance = nextInstance;
            nextInstance = 0;
            frameTime = 0.0f;
            frameIndex = n;
        }
    }
    // Set on each update, since the state's fade changes the opacity even when no frame changes.
    SetInstanceOpacity(currentInstance, current);
    if (nextInstance != 0)
        SetInstanceOpacity(nextInstance, next);
    return true;
}

}  // namespace Game::Ground::DynamicDecal
