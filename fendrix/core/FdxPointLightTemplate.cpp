/*
 * Holds a point light's colour and range curves, reads them from a stream, writes them and
 * evaluates them at a phase. ReadRecord works on a local look that it checks and scales, and
 * replaces the member only at the end, so a failed read leaves the default look in place. The
 * look's duration is then copied to the element template, which has to be repeated through Rebuild
 * when the record changes.
 */
#include "fendrix/core/FdxPointLightTemplate.h"

#include "base/BaseStream.h"
#include "fendrix/core/FdxManager.h"
#include "fendrix/core/FdxPointLightElement.h"

namespace {

constexpr uint32_t kLookVersion = 1;

}  // namespace

SFdxPointLightLook::SFdxPointLightLook()
    : colorKeys{{0.8f, 0.1f, 0.05f, 0.0f}, {0.8f, 0.1f, 0.05f, 1.0f}}, rangeKeys{{5.0f, 0.0f}, {5.0f, 1.0f}}
{
    UpdateMaximumRange();
}

void SFdxPointLightLook::UpdateMaximumRange()
{
    // Starting from 0 means that an empty list or negative values give 0, so the bounds built from
    // this never turn inside out; keys of 2, 7 and 5 give 7.
    maximumRange = 0.0f;
    for (const SFdxScalarKey& key : rangeKeys)
        if (key.value > maximumRange)
            maximumRange = key.value;
}

// ReadRecord takes version, duration, colour keys and range keys in this same order, so the two
// must change together.
void SFdxPointLightLook::Write(CBaseStreamOut& stream) const
{
    stream.WriteUInt32(kLookVersion).WriteFloat(duration);
    WriteColorKeys(stream, colorKeys);
    WriteScalarKeys(stream, rangeKeys);
}

CFdxPointLightTemplate::CFdxPointLightTemplate(CFdxEffectTemplate* owner, const std::string& name)
    : CFdxEffectElementTemplate(FdxKindPointLight, owner, name)
{
    SetFlag(FdxElementSorted | FdxElementRepeat, false);
    SetDuration(look.duration);
}

CFdxPointLightTemplate::CFdxPointLightTemplate(CFdxEffectTemplate* owner, const std::string& name,
                                               CBaseStreamIn& stream, float fileScale)
    : CFdxEffectElementTemplate(FdxKindPointLight, owner, name)
{
    if (!ReadRecord(stream, fileScale))
        SetInvalid();
    // The common record may carry the bit; lights are never sorted.
    SetFlag(FdxElementSorted, false);
    SetDuration(look.duration);
}

CFdxPointLightTemplate::CFdxPointLightTemplate(const CFdxPointLightTemplate& source, CFdxEffectTemplate* owner)
    : CFdxEffectElementTemplate(FdxKindPointLight, source, owner), look(source.look)
{
    SetFlag(FdxElementSorted, false);
    SetDuration(look.duration);
}

CFdxPointLightTemplate::~CFdxPointLightTemplate() = default;

bool CFdxPointLightTemplate::ReadRecord(CBaseStreamIn& stream, float fileScale)
{
    uint16_t recordVersion = 0;
    uint32_t lookVersion = 0;
    SFdxPointLightLook read;
    // The chain stops at the first read that fails, so nothing after it is taken from the stream.
    if (!BaseReadChecked(stream, recordVersion) || !ReadBase(stream) || !BaseReadChecked(stream, lookVersion) ||
        !BaseReadChecked(stream, read.duration) || !ReadColorKeys(stream, read.colorKeys) ||
        !ReadScalarKeys(stream, read.rangeKeys))
        return false;
    // The curves are searched between a first and a second key.
    if (read.colorKeys.size() < 2 || read.rangeKeys.size() < 2)
        return false;
    const CFdxManager* manager = GetManager();
    const float s = (manager ? manager->GetScale() : 1.0f) * fileScale;
    // Only the range is a length; duration and colours stay as read. With a manager scale of 2 and
    // a fileScale of 1.5, a range of 5 becomes 15. The maximum has to be taken after this loop, or
    // the bounds would use unscaled values.
    for (SFdxScalarKey& key : read.rangeKeys)
        key.value *= s;
    read.UpdateMaximumRange();
    look = std::move(read);
    return true;
}

CFdxEffectElement* CFdxPointLightTemplate::CreateElement(CFdxEffect* effect)
{
    // The element keeps a plain pointer to this template and evaluates through it, so the template
    // must outlive it.
    return Announce(effect, new CFdxPointLightElement(effect, this), &FdxEffectResponder::OnLightElement);
}

CFdxEffectElementTemplate* CFdxPointLightTemplate::Clone(CFdxEffectTemplate* owner) const
{
    return new CFdxPointLightTemplate(*this, owner);
}

void CFdxPointLightTemplate::Rebuild(bool)
{
    // The argument is ignored, as a light has no textures to reload.
    SetDuration(look.duration);
}

int32_t CFdxPointLightTemplate::NotifyTemplateResponder(FdxEffectTemplateResponder& responder)
{
    return responder.OnLightElementTemplate(this);
}

void CFdxPointLightTemplate::Evaluate(float x, CMatColor& color, float& range) const
{
    // A curve with fewer than two keys leaves the caller's value as it was.
    if (look.colorKeys.size() >= 2) {
        const CMatVector3 c = FdxEvaluateColorKeys(look.colorKeys, x);
        color.Set(c.x, c.y, c.z);
    }
    if (look.rangeKeys.size() >= 2)
        range = FdxEvaluateScalarKeys(look.rangeKeys, x);
}
