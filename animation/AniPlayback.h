// Plays one clip at a time on a pose and cross-fades from the previous clip
// when asked: a three-node blend tree (current clip, previous clip, blend)
// whose root a pose evaluates, advanced from wall-clock time. The changed
// flag tells the owner to hand the root to the pose again.
#pragma once

#include "animation/AniAnimation.h"
#include "animation/AniPose.h"

class CAniPlayback {
public:
    CAniPlayback();
    virtual ~CAniPlayback() = default;
    CAniPlayback(const CAniPlayback&) = delete;
    CAniPlayback& operator=(const CAniPlayback&) = delete;

    void SetLooping(bool loop) { looping = loop; }
    // Starts a clip (never null), cross-fading from the current one over
    // fadeTime seconds when asked.
    void Play(const CAniAnimation* clip, bool crossFade, float fadeTime);
    // Stopped with no clip: the three nodes empty, the first the root, no
    // cross-fade; the tree counts as changed.
    void Stop();
    // Advances by dt seconds times the speed.
    void Update(float dt);

    const SAniBlendNode* GetRoot() const { return root; }
    const SAniBlendNode& GetNode(int i) const { return nodes[i]; }
    bool IsChanged() const { return changed; }
    void ClearChanged() { changed = false; }
    bool IsPlaying() const { return playing; }
    bool IsLooping() const { return looping; }
    bool IsCrossFading() const { return crossFading; }
    float GetPhase() const { return phase; }
    float GetPreviousPhase() const { return previousPhase; }
    float GetDuration() const { return duration; }
    const CAniAnimation* GetClip() const { return currentClip; }
    const CAniAnimation* GetPreviousClip() const { return previousClip; }
    float GetFadeRemaining() const { return fadeRemaining; }

    // Multiplies every time step; 1 at construction.
    float speed = 1.0f;

private:
    float phase = 0.0f;  // 0 <= phase < 1
    float previousPhase = 0.0f;
    float duration = 0.0f;
    float previousDuration = 0.0f;
    bool playing = false;
    bool looping = false;
    SAniBlendNode nodes[3];  // current clip, previous clip, blend
    SAniBlendNode* root;
    const CAniAnimation* currentClip = nullptr;
    const CAniAnimation* previousClip = nullptr;
    float fadeTime = 0.0f;
    float fadeRemaining = 0.0f;
    bool crossFading = false;
    bool changed = true;
};
