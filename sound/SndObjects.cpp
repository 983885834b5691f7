/*
 * Holds the back-end-independent parts of the sound objects: template release, volume clamping and
 * the counted stream lists that playlists keep.
 */
#include "sound/SndObjects.h"

#include <algorithm>

int32_t CSndSoundTemplate::Release()
{
    // Copied to a local because the member is gone after the delete.
    const int32_t count = --referenceCount;
    if (count == 0) {
        Unregister();
        delete this;
    }
    return count;
}

CSndSound::CSndSound(CSndSoundTemplate* soundTemplate)
    : CBaseReferenceable(1),
      groupIndex(soundTemplate != nullptr && soundTemplate->Is3D() ? 1 : 0),
      soundTemplate(soundTemplate)
{
}

void CSndSound::SetVolume(float value)
{
    // NaN goes to 0 with the rest of what is below the range.
    volume = value > 1.0f ? 1.0f : (value >= 0.0f ? value : 0.0f);
    ApplyVolume();
}

bool SndSetPlaylistEntry(std::vector<CSndStream*>& entries, int32_t index, CSndStream* stream)
{
    if (index < 0 || size_t(index) >= entries.size())
        return false;
    // The new reference is taken before the old one is released, so putting the same stream back
    // cannot destroy it.
    if (stream != nullptr)
        stream->AddReference();
    CSndStream* old = entries[size_t(index)];
    entries[size_t(index)] = stream;
    if (old != nullptr)
        old->Release();
    return true;
}

CSndStream* SndGetPlaylistEntry(const std::vector<CSndStream*>& entries, int32_t index)
{
    return index >= 0 && size_t(index) < entries.size() ? entries[size_t(index)] : nullptr;
}

void SndReleasePlaylistEntries(std::vector<CSndStream*>& entries)
{
    // The swap means that code run by a Release already sees the caller's list empty.
    std::vector<CSndStream*> dropped;
    dropped.swap(entries);
    for (CSndStream* stream : dropped) {
        if (stream != nullptr)
            stream->Release();
    }
}
