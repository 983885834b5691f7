/*
 * Reads, copies and serves the sound list that the elements play from. The stream constructor
 * fills the list through ReadRecord and marks the template invalid when that fails. Elements made
 * by CreateElement keep a pointer to their template and read the list through it at each play.
 */
#include "fendrix/core/FdxSoundTemplate.h"

#include "base/BaseStream.h"
#include "fendrix/core/FdxManager.h"
#include "fendrix/core/FdxSoundElement.h"

namespace {

// Only a starting value: an element takes the chosen entry's length as its duration when it plays.
constexpr float kSoundDuration = 1.0f;
// Each entry holds at least its volume and its name's length.
constexpr uint32_t kLeastEntrySize = 8;

}  // namespace

CFdxSoundTemplate::CFdxSoundTemplate(CFdxEffectTemplate* owner, const std::string& name)
    : CFdxEffectElementTemplate(FdxKindSound, owner, name)
{
    SetFlag(FdxElementSorted | FdxElementRepeat, false);
    SetDuration(kSoundDuration);
}

CFdxSoundTemplate::CFdxSoundTemplate(CFdxEffectTemplate* owner, const std::string& name, CBaseStreamIn& stream,
                                     float fileScale)
    : CFdxEffectElementTemplate(FdxKindSound, owner, name)
{
    SetDuration(kSoundDuration);
    if (!ReadRecord(stream, fileScale))
        SetInvalid();
    // The common record may carry the bit; sounds are never sorted.
    SetFlag(FdxElementSorted, false);
}

// Distances that came from a file were scaled by ReadRecord, so the list is copied as it stands;
// scaling it here would apply the factor twice.
CFdxSoundTemplate::CFdxSoundTemplate(const CFdxSoundTemplate& source, CFdxEffectTemplate* owner)
    : CFdxEffectElementTemplate(FdxKindSound, source, owner), list(source.list)
{
    SetFlag(FdxElementSorted, false);
    SetDuration(kSoundDuration);
}

CFdxSoundTemplate::~CFdxSoundTemplate() = default;

bool CFdxSoundTemplate::ReadRecord(CBaseStreamIn& stream, float fileScale)
{
    uint16_t recordVersion = 0;
    if (!BaseReadChecked(stream, recordVersion) || !ReadBase(stream))
        return false;
    // The list is read into a local first, so a failure part way leaves the template's own list at
    // its defaults.
    SFdxSoundList read;
    uint32_t listVersion = 0;
    uint32_t count = 0;
    if (!BaseReadChecked(stream, listVersion) || !BaseReadChecked(stream, read.minDistance) ||
        !BaseReadChecked(stream, read.maxDistance) || !BaseReadChecked(stream, read.reserved) ||
        !BaseReadChecked(stream, read.selectionMode) || !BaseReadChecked(stream, read.pitchVariation) ||
        !BaseReadChecked(stream, read.volumeVariation) || !BaseReadCheckedCount(stream, count, kLeastEntrySize))
        return false;
    read.sounds.resize(count);
    // Entries of older lists take the length and flags the entry before
    // them took, from 1 and 6 on.
    float length = 1.0f;
    // Both values live outside the loop: a version 1 list gives every entry length 1 and flags 6,
    // while version 2 reads the lengths and still leaves the flags at 6.
    uint32_t flags = 6;
    for (SFdxSoundEntry& entry : read.sounds) {
        if (!BaseReadChecked(stream, entry.volume))
            return false;
        if (listVersion >= 2 && !BaseReadChecked(stream, length))
            return false;
        if (!BaseReadCheckedString(stream, entry.fileName))
            return false;
        if (listVersion >= 3 && !BaseReadChecked(stream, flags))
            return false;
        entry.length = length;
        entry.flags = flags;
    }
    const CFdxManager* manager = GetManager();
    // Manager scale 2 and file scale 0.5 give 1; without a manager the file scale counts alone.
    const float s = (manager ? manager->GetScale() : 1.0f) * fileScale;
    read.minDistance *= s;
    read.maxDistance *= s;
    list = std::move(read);
    return true;
}

CFdxEffectElement* CFdxSoundTemplate::CreateElement(CFdxEffect* effect)
{
    return Announce(effect, new CFdxSoundElement(effect, this), &FdxEffectResponder::OnSoundElement);
}

CFdxEffectElementTemplate* CFdxSoundTemplate::Clone(CFdxEffectTemplate* owner) const
{
    return new CFdxSoundTemplate(*this, owner);
}

int32_t CFdxSoundTemplate::NotifyTemplateResponder(FdxEffectTemplateResponder& responder)
{
    return responder.OnSoundElementTemplate(this);
}

uint32_t CFdxSoundTemplate::GetSoundCount() const
{
    return uint32_t(list.sounds.size());
}

const char* CFdxSoundTemplate::GetSoundFile(uint32_t index) const
{
    // The pointer leads into the entry's own string, so it is valid no longer than the list.
    return index < list.sounds.size() ? list.sounds[index].fileName.c_str() : nullptr;
}

uint32_t CFdxSoundTemplate::GetSoundFlags(uint32_t index) const
{
    return index < list.sounds.size() ? list.sounds[index].flags : 0;
}
