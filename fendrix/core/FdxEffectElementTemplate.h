// The read-only description of one element of an effect file, shared by
// every effect made from the effect template: name, timing, placement, flags
// and kind tag. Each kind derives from it, reads its own record (with the
// common part through ReadBase) and makes the kind's elements.
#pragma once

#include "fendrix/include/FdxMath.h"
#include "fendrix/include/FdxResponders.h"

#include <cstdint>
#include <string>

class CBaseStreamIn;
class CFdxEffect;
class CFdxEffectElement;
class CFdxEffectTemplate;
class CFdxManager;

// Kind tags: the element types of the effect file and the guards of the
// saved-state blocks.
constexpr uint32_t FdxKindEmitter = 0x7074656D;
constexpr uint32_t FdxKindEmitterCluster = 0x70746563;
constexpr uint32_t FdxKindOrbiter = 0x6F726274;
constexpr uint32_t FdxKindTrail = 0x7472616C;
constexpr uint32_t FdxKindLightning = 0x6C68676E;
constexpr uint32_t FdxKindSound = 0x73646678;
constexpr uint32_t FdxKindPointLight = 0x6C677074;

// Flag bits of an element template. Bits above 0x10 mean nothing and stay
// as read.
constexpr uint32_t FdxElementRepeat = 0x1;              // runs for the effect's whole life
constexpr uint32_t FdxElementExternalParameters = 0x2;  // uses the effect's external vector and pair
constexpr uint32_t FdxElementExternalPoints = 0x4;      // with 0x2: also the external points
constexpr uint32_t FdxElementSorted = 0x8;              // in the group the effect may re-sort
constexpr uint32_t FdxElementLocalSpace = 0x10;         // world box = local box through the transform
constexpr uint32_t FdxElementDefaultFlags = FdxElementRepeat | FdxElementLocalSpace;

// Three floats, each checked: the vectors of effect files and saved states.
// False when the stream cannot deliver one; those read stay.
bool FdxReadVector(CBaseStreamIn& stream, CMatVector3& v);

class CFdxEffectElementTemplate {
public:
    // Fields at their defaults: duration and start time 0, flags 0x11,
    // no rotation, no offset, identity local transform, cookie 0.
    CFdxEffectElementTemplate(uint32_t kindTag, CFdxEffectTemplate* owner, const std::string& name);
    // Copies duration, start time, name, flags, placement and local
    // transform for another owner; the cookie starts at 0.
    CFdxEffectElementTemplate(uint32_t kindTag, const CFdxEffectElementTemplate& source, CFdxEffectTemplate* owner);
    virtual ~CFdxEffectElementTemplate();
    CFdxEffectElementTemplate(const CFdxEffectElementTemplate&) = delete;
    CFdxEffectElementTemplate& operator=(const CFdxEffectElementTemplate&) = delete;

    // A new element of the kind for the effect, owned by the effect. When
    // the effect has a responder, the kind's notification is called with the
    // element and this template's cookie before the element is returned.
    virtual CFdxEffectElement* CreateElement(CFdxEffect* effect) = 0;
    // A copy of this template for another owner.
    virtual CFdxEffectElementTemplate* Clone(CFdxEffectTemplate* owner) const = 0;
    // Recomputes the kind's derived data.
    virtual void Rebuild(bool full) = 0;
    // Tells the template responder of this template through the kind's
    // interface (OnLightElementTemplate, OnSoundElementTemplate or
    // OnRenderElementTemplate) and returns its answer, the cookie.
    virtual int32_t NotifyTemplateResponder(FdxEffectTemplateResponder& responder) = 0;

    // False when the element record could not be read whole or held values
    // beyond what the file can hold (a count past the loaded bytes, a list
    // too short to use): the effect reader drops the template and reads no
    // further entries, since the file has no record lengths to skip by.
    bool IsValid() const { return valid; }

    CFdxEffectTemplate* GetOwner() const { return owner; }
    // The manager, reached through the owner; null without one.
    CFdxManager* GetManager() const;
    uint32_t GetKindTag() const { return kindTag; }
    const std::string& GetName() const { return name; }

    uint32_t GetFlags() const { return flags; }
    bool HasFlag(uint32_t bits) const { return (flags & bits) != 0; }
    void SetFlag(uint32_t bits, bool on);

    // Length of one run in seconds, and the offset of the element's window
    // inside one loop of the effect; both stored unchanged.
    float GetDuration() const { return duration; }
    void SetDuration(float seconds) { duration = seconds; }
    float GetStartTime() const { return startTime; }
    void SetStartTime(float seconds) { startTime = seconds; }

    int32_t GetResponderCookie() const { return responderCookie; }
    void SetResponderCookie(int32_t cookie) { responderCookie = cookie; }

    // Euler angles (radians) and offset in file units and file axes.
    const CMatVector3& GetRotation() const { return rotation; }
    const CMatVector3& GetPosition() const { return position; }
    void SetPlacement(const CMatVector3& newPosition, const CMatVector3& newRotation);
    // Placement in effect space.
    const CMatMatrix43& GetLocalTransform() const { return localTransform; }
    // Position x manager scale, into the manager's axes, x fileScale; the
    // angles into the manager's axes; then the rotation with that translation.
    void UpdateLocalTransform(float fileScale);

    // The common record: u32 version; from version 2 on rotation, position,
    // flags and start time. False (and the template invalid) on a record cut
    // short; fields not read keep their values.
    bool ReadBase(CBaseStreamIn& stream);

protected:
    // The reading failed: the template is not to be used.
    void SetInvalid() { valid = false; }
    // The responder the effect announces its elements to; may be null.
    static FdxEffectResponder* GetEffectResponder(const CFdxEffect* effect);
    // Hands a new element to the effect's responder, if any, through
    // `announce`; returns the element.
    template <class Element, class Announced>
    Element* Announce(CFdxEffect* effect, Element* element,
                      void (FdxEffectResponder::*announce)(Announced*, int32_t)) const
    {
        if (FdxEffectResponder* responder = GetEffectResponder(effect))
            (responder->*announce)(element, GetResponderCookie());
        return element;
    }

private:
    CFdxEffectTemplate* owner;
    float duration = 0.0f;
    float startTime = 0.0f;
    std::string name;
    uint32_t flags = FdxElementDefaultFlags;
    int32_t responderCookie = 0;
    CMatVector3 rotation;
    CMatVector3 position;
    CMatMatrix43 localTransform;
    uint32_t kindTag;
    bool valid = true;
};
