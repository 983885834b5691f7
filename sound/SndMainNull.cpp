/*
 * Keeps the bookkeeping of a sound back end without producing audio: templates are registered by
 * name, and playlists hold counted streams. GetSoundTemplate and CreateSound both go through
 * LoadSoundTemplate first, which opens no file, so a name need not exist on disk. The mute flag of
 * the owning back end decides what a sound's Play answers.
 */
#include "sound/SndMainNull.h"

CSndSoundTemplateNull::CSndSoundTemplateNull(CSndMainNull* owner, bool is3D, int32_t maxInstances)
    : CSndSoundTemplate(is3D, maxInstances), owner(owner)
{
}

CSndSound* CSndSoundTemplateNull::CreateSound()
{
    return new CSndSoundNull(this);
}

// Called by Release when the count reaches 0, just before the template deletes itself.
void CSndSoundTemplateNull::Unregister()
{
    // Counts only grow here, but a holder releasing more than it took must
    // not leave the registry pointing at a deleted template.
    owner->RemoveTemplate(this);
}

bool CSndSoundNull::Play(bool /*loop*/, bool /*linearRolloff*/, uint64_t /*startClock*/)
{
    const CSndSoundTemplateNull* own = static_cast<const CSndSoundTemplateNull*>(soundTemplate);
    return !own->GetOwner()->IsMuted();
}

CSndPlaylistNull::CSndPlaylistNull(CSndMainNull* owner, const std::vector<CSndStream*>& streams)
    : owner(owner), entries(streams)
{
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i] != nullptr)
            entries[i]->AddReference();
        // Null streams get an index too, so three entries always give the sentence 0, 1, 2.
        sentence.push_back(int32_t(i));
    }
}

CSndPlaylistNull::~CSndPlaylistNull()
{
    SndReleasePlaylistEntries(entries);
}

bool CSndPlaylistNull::SetEntry(int32_t index, CSndStream* stream)
{
    return SndSetPlaylistEntry(entries, index, stream);
}

// The indices are stored unchecked; only GetSentence reads them back.
bool CSndPlaylistNull::SetSentence(const std::vector<int32_t>& indices)
{
    sentence = indices;
    return false;
}

CSndStream* CSndPlaylistNull::GetEntry(int32_t index)
{
    return SndGetPlaylistEntry(entries, index);
}

const CSndStream* CSndPlaylistNull::GetEntry(int32_t index) const
{
    return SndGetPlaylistEntry(entries, index);
}

// The list is empty afterwards, so SetEntry fails for every index from then on.
void CSndPlaylistNull::Clear()
{
    Stop();
    SndReleasePlaylistEntries(entries);
}

CSndMainNull::~CSndMainNull()
{
    DeleteTemplates();
}

bool CSndMainNull::LoadSoundTemplate(const std::string& name, int32_t /*bufferCount*/, int32_t maxInstances,
                                     bool is3D, bool /*furtherFlag*/)
{
    const std::string key = TemplateKey(name);
    if (registry.count(key) != 0)
        return true;
    // The only way a load can fail here is that no search folder has been set.
    if (searchFolders.empty())
        return false;
    registry[key] = new CSndSoundTemplateNull(this, is3D, maxInstances);
    return true;
}

CSndSoundTemplate* CSndMainNull::GetSoundTemplate(const std::string& name, bool is3D, bool furtherFlag,
                                                  int32_t maxInstances)
{
    if (!LoadSoundTemplate(name, maxInstances, maxInstances, is3D, furtherFlag))
        return nullptr;
    CSndSoundTemplate* found = registry[TemplateKey(name)];
    // The loading call counts as well: a new template starts at 1, so the first call leaves 2 and
    // the second 3. One Release per call therefore never brings it to 0.
    found->AddReference();
    return found;
}

CSndSound* CSndMainNull::CreateSound(const std::string& name, bool is3D, bool furtherFlag, int32_t maxInstances)
{
    if (!LoadSoundTemplate(name, maxInstances, maxInstances, is3D, furtherFlag))
        return nullptr;
    return registry[TemplateKey(name)]->CreateSound();
}

CSndStream* CSndMainNull::CreateStream(const std::string& /*fileName*/)
{
    return new CSndStreamNull(this);
}

CSndPlaylist* CSndMainNull::CreatePlaylist(const std::vector<CSndStream*>& streams, bool /*is3D*/)
{
    return new CSndPlaylistNull(this, streams);
}
