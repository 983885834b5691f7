/*
 * Drives a small blend tree from elapsed time. Play fills the nodes and chooses the root, and
 * Update then writes clip phases and the fade weight into those nodes in place, so a pose holding
 * the root sees them without being given the tree again. The changed flag is raised when the tree
 * or its root is replaced.
 */
#include "animation/AniPlayback.h"

#include "math/MatScalar.h"

#include <cmath>

namespace {

// Just under 1, because a clip whose own mode is loop would wrap a phase of 1 back to its first
// frame.
constexpr float kEndPhase = 0.999999f;
constexpr float kPreviousEndPhase = 0.99999f;

SAniBlendNode ClipNode(const CAniAnimation* clip)
{
    SAniBlendNode node;
    node.kind = ANI_NODE_CLIP;
    node.clip = clip;
    return node;
}

}  // namespace

CAniPlayback::CAniPlayback() : root(&nodes[0]) {}

void CAniPlayback::Play(const CAniAnimation* clip, bool crossFade, float newFadeTime)
{
    changed = true;
    crossFading = crossFade;
    if (crossFade) {
        // The old phase and clip are saved before they are overwritten. A fade begun during
        // another drops the older clip and fades from the current one.
        previousPhase = phase;
        previousClip = currentClip;
        currentClip = clip;
        phase = 0.0f;
        nodes[0] = ClipNode(clip);
        nodes[1] = previousClip ? ClipNode(previousClip) : SAniBlendNode();
        nodes[2] = SAniBlendNode();
        nodes[2].kind = ANI_NODE_BLEND;
        nodes[2].left = &nodes[0];
        nodes[2].right = &nodes[1];
        root = &nodes[2];
    } else {
        phase = 0.0f;
        previousPhase = 0.0f;
        currentClip = clip;
        previousClip = nullptr;
        nodes[0] = ClipNode(clip);
        root = &nodes[0];
        newFadeTime = 0.0f;
    }
    // Must come before duration takes the new clip's length.
    previousDuration = duration;
    fadeTime = newFadeTime;
    fadeRemaining = newFadeTime;
    playing = true;
    duration = clip ? clip->GetDuration() : 0.0f;
}

void CAniPlayback::Stop()
{
    playing = false;
    for (SAniBlendNode& node : nodes)
        node = SAniBlendNode();
    root = &nodes[0];
    currentClip = nullptr;
    previousClip = nullptr;
    crossFading = false;
    fadeTime = 0.0f;
    fadeRemaining = 0.0f;
    changed = true;
}

void CAniPlayback::Update(float dt)
{
    if (!playing)
        return;
    const float step = speed * dt;
    if (crossFading) {
        // The step includes speed, so the fade scales with playback. With fadeTime 0.5 and a first
        // step of 0.1, 0.4 remains and the previous clip's weight is 0.8.
        fadeRemaining -= step;
        if (fadeRemaining < 0.0f) {
            fadeRemaining = 0.0f;
            crossFading = false;
            changed = true;
            root = &nodes[0];
        } else {
            // A fade of no length hands over at once.
            nodes[2].key = fadeTime > 0.0f ? fadeRemaining / fadeTime : 0.0f;
            // A previous clip of no length stays at its end.
            const float advanced = previousDuration > 0.0f ? previousPhase + step / previousDuration : kPreviousEndPhase;
            previousPhase = MatClamp(advanced, 0.0f, kPreviousEndPhase);
        }
    }
    // A clip of no length is at its end at once.
    if (duration > 0.0f)
        phase += step / duration;
    else
        phase = looping ? 0.0f : 1.0f;
    if (looping) {
        phase = std::fmod(phase, 1.0f);
        if (phase < 0.0f)
            phase += 1.0f;
        // Adding 1 to a tiny negative phase can round to 1.
        if (phase >= 1.0f)
            phase = 0.0f;
    } else if (phase >= 1.0f) {
        phase = kEndPhase;
        playing = false;
    }
    nodes[0].key = phase;
    if (crossFading)
        nodes[1].key = previousPhase;
}
