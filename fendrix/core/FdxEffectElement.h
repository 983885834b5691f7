// The element of one effect, the base of every kind: its transform, bounds,
// sort value and active flag, the time window it runs in every frame, and
// its block of the effect's saved state.
#pragma once

#include "fendrix/core/FdxEffectElementTemplate.h"
#include "fendrix/include/FdxEffectElement.h"

#include <cstdint>

class CBaseStreamIn;
class CBaseStreamOut;

class CFdxEffectElement : public virtual FdxEffectElement {
public:
    // Identity transform, boxes (-1, -1, -1)..(1, 1, 1), sort value 0,
    // inactive; the duration is the template's, 1e-4 where that is 0.
    CFdxEffectElement(CFdxEffect* effect, CFdxEffectElementTemplate* elementTemplate);
    ~CFdxEffectElement() override;
    CFdxEffectElement(const CFdxEffectElement&) = delete;
    CFdxEffectElement& operator=(const CFdxEffectElement&) = delete;

    // FdxEffectElement
    bool IsActive() const override { return state.active; }
    const CMatVector3& GetPosition() const override { return state.transform.row3; }
    const CMatBox& GetBoundingBox() const override { return state.worldBox; }
    float GetSortValue() const override { return state.sortValue; }
    const SFdxElementState& GetState() const override { return state; }

    // The kind writes its local box.
    virtual void UpdateLocalBounds() = 0;
    // Called by the effect every frame while it plays: total time since the
    // effect's start, time within its loop, fade-out factor. Works out the
    // element's window and phase, refreshes the sort value and stores the
    // result of UpdateElement as the active flag.
    virtual void Update(float totalTime, float loopTime, float fade);
    virtual void Start() {}
    virtual void Stop() {}
    virtual void SetParameters(const CMatVector4& a, const CMatVector4& b);
    // phase in [0, 1] within the element's duration; the answer is the
    // active flag.
    virtual bool UpdateElement(float totalTime, float phase, float fade);
    // The kind's payload of the saved state; LoadState reads from a stream
    // that holds exactly the payload SaveState wrote.
    virtual void SaveState(CBaseStreamOut& stream);
    virtual void LoadState(CBaseStreamIn& stream);
    virtual void OnTransformChanged() {}

    // Transform = template local transform, then effectTransform; the world
    // box follows (carried through the transform with LocalSpace, else the
    // local box itself); then OnTransformChanged.
    void SetEffectTransform(const CMatMatrix43& effectTransform);

    // The element's block of the effect's saved state: u16 1, u32 kind tag,
    // u32 payload length, payload.
    void WriteState(CBaseStreamOut& stream);
    // Reads one block; a block of another kind is skipped by its length.
    // False when the block is cut short (nothing of it is then loaded) or
    // its payload is not read whole by the kind.
    bool ReadState(CBaseStreamIn& stream);

    CFdxEffect* GetEffect() const { return effect; }
    CFdxEffectElementTemplate* GetElementTemplate() const { return elementTemplate; }
    // The manager, through the template; null without one.
    CFdxManager* GetManager() const;
    const CMatMatrix43& GetTransform() const { return state.transform; }
    const CMatBox& GetLocalBox() const { return localBox; }
    const CMatBox& GetWorldBox() const { return state.worldBox; }
    float GetDuration() const { return duration; }
    void SetDuration(float seconds) { duration = seconds; }
    // The effect overrides the sort values of its sorted group, and clears
    // the active flags while it does not play.
    void SetSortValue(float value) { state.sortValue = value; }
    void SetActive(bool on) { state.active = on; }

protected:
    CMatBox& LocalBox() { return localBox; }
    // For kinds whose local box is already in world space.
    CMatBox& WorldBox() { return state.worldBox; }

private:
    CFdxEffect* effect;
    CFdxEffectElementTemplate* elementTemplate;
    // Transform, world box, sort value and active flag, which the host
    // reads in place.
    SFdxElementState state;
    CMatBox localBox;
    float duration;
};
