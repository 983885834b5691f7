/*
 * Holds the part of an element template that is common to the kinds and turns its stored placement
 * into a local transform. Reading a record or setting a placement fills only the raw rotation and
 * position. UpdateLocalTransform must run afterwards, because elements combine the derived matrix,
 * not the raw fields, with the effect's transform.
 */
#include "fendrix/core/FdxEffectElementTemplate.h"

#include "base/BaseStream.h"
#include "fendrix/core/FdxEffect.h"
#include "fendrix/core/FdxEffectTemplate.h"
#include "fendrix/core/FdxManager.h"

bool FdxReadVector(CBaseStreamIn& stream, CMatVector3& v)
{
    // The && chain stops at the first failed read, so a cut after x leaves y and z untouched.
    return BaseReadChecked(stream, v.x) && BaseReadChecked(stream, v.y) && BaseReadChecked(stream, v.z);
}

CFdxEffectElementTemplate::CFdxEffectElementTemplate(uint32_t kindTag, CFdxEffectTemplate* owner,
                                                     const std::string& name)
    : owner(owner), name(name), kindTag(kindTag)
{
}

// The validity is copied too, so a clone of a template that failed to read stays invalid.
CFdxEffectElementTemplate::CFdxEffectElementTemplate(uint32_t kindTag, const CFdxEffectElementTemplate& source,
                                                     CFdxEffectTemplate* owner)
    : owner(owner),
      duration(source.duration),
      startTime(source.startTime),
      name(source.name),
      flags(source.flags),
      rotation(source.rotation),
      position(source.position),
      localTransform(source.localTransform),
      kindTag(kindTag),
      valid(source.valid)
{
}

CFdxEffectElementTemplate::~CFdxEffectElementTemplate() = default;

CFdxManager* CFdxEffectElementTemplate::GetManager() const
{
    return owner ? owner->GetManager() : nullptr;
}

FdxEffectResponder* CFdxEffectElementTemplate::GetEffectResponder(const CFdxEffect* effect)
{
    return effect ? effect->GetResponder() : nullptr;
}

void CFdxEffectElementTemplate::SetFlag(uint32_t bits, bool on)
{
    if (on)
        flags |= bits;
    else
        flags &= ~bits;
}

void CFdxEffectElementTemplate::SetPlacement(const CMatVector3& newPosition, const CMatVector3& newRotation)
{
    position = newPosition;
    rotation = newRotation;
}

void CFdxEffectElementTemplate::UpdateLocalTransform(float fileScale)
{
    const CFdxManager* manager = GetManager();
    // Works on copies: the fields stay in file units, so repeated calls do not compound the scale.
    CMatVector3 p = position;
    CMatVector3 angles = rotation;
    if (manager) {
        p.Scale(manager->GetScale(), p);
        manager->ConvertPosition(p, fileScale);
        manager->ConvertAngles(angles);
    } else {
        p.Scale(fileScale, p);
    }
    CMatMatrix33 turn;
    MatMatrix33FromEulerAngles(turn, angles);
    localTransform = CMatMatrix43(turn, p);
}

bool CFdxEffectElementTemplate::ReadBase(CBaseStreamIn& stream)
{
    uint32_t version = 0;
    if (!BaseReadChecked(stream, version)) {
        SetInvalid();
        return false;
    }
    // Older records end after the version, so the constructor's defaults stay in force.
    if (version < 2)
        return true;
    // Read whole or not at all: a record cut short changes nothing.
    constexpr uint32_t kRecordRest = 32;
    // Eight 4-byte values: three for rotation, three for position, then flags and start time. With
    // the space checked here, the reads below need no checks.
    if (!BaseReadCheckedSpace(stream, kRecordRest)) {
        SetInvalid();
        return false;
    }
    stream.ReadUInt32(rotation.x).ReadUInt32(rotation.y).ReadUInt32(rotation.z);
    stream.ReadUInt32(position.x).ReadUInt32(position.y).ReadUInt32(position.z);
    stream.ReadUInt32(flags).ReadUInt32(startTime);
    return true;
}
