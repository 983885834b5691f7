/*
 * Plays the background sounds of an ambient channel around a centre point. A template reads its
 * settings and weighted entries from a stream and loads each entry as whole file data for a
 * continuous channel, or as a sound template otherwise. A channel made from it either chains its
 * streams in one playlist or plays single sounds with random pauses between them. Update drives
 * both, and Read has to come before a channel is constructed, because the constructor builds its
 * streams from the loaded entries. Random choices go through one source shared by the whole
 * process.
 */
#include "sound/SndAmbientChannel.h"

#include "base/BaseRandom.h"
#include "sound/SndMain.h"

#include <algorithm>
#include <utility>

// GCC 12 guesses that a released sound is a bare counted object once no
// other counted class is in view here, and warns of a delete it never makes.
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"

namespace {

// The smallest entry, for the count check.
constexpr uint32_t kEntryBytes = 4 + 4;
// Pauses up to this length count as no pause when Read decides whether the channel is continuous.
constexpr float kPauseEpsilon = 1e-5f;

// Null means BaseRand supplies the numbers.
SndAmbientRandom g_random = nullptr;

// The unsigned result keeps the remainders taken by the callers from going negative.
uint32_t Draw()
{
    return uint32_t(g_random != nullptr ? g_random() : BaseRand());
}

// (r mod 10000) x 0.0001, in double as the weighted pick needs it exact.
double DrawFraction()
{
    return double(Draw() % 10000) * 0.0001;
}

}  // namespace

// Takes effect for existing channels too, since the source is looked up at each draw. Null goes
// back to BaseRand.
void SndAmbientSetRandom(SndAmbientRandom source)
{
    g_random = source;
}

CSndAmbientChannelTemplate::~CSndAmbientChannelTemplate()
{
    for (SEntry& entry : entries)
        DropSound(entry);
}

// Leaves the entry empty with a null template pointer, so a second call releases nothing twice.
void CSndAmbientChannelTemplate::DropSound(SEntry& entry)
{
    entry.data.clear();
    if (entry.soundTemplate != nullptr)
        entry.soundTemplate->Release();
    entry.soundTemplate = nullptr;
}

// Reads the whole record into locals first, so a stream that ends early returns false with the
// members untouched.
bool CSndAmbientChannelTemplate::Read(CBaseStreamIn& stream)
{
    uint8_t unused = 0;
    uint32_t storedFlags = 0;
    float values[5] = {};
    uint8_t selection = 0;
    uint8_t position = 0;
    uint8_t count = 0;
    if (!BaseReadChecked(stream, unused) || !BaseReadChecked(stream, storedFlags))
        return false;
    for (float& value : values) {
        if (!BaseReadChecked(stream, value))
            return false;
    }
    if (!BaseReadChecked(stream, selection) || !BaseReadChecked(stream, position) ||
        !BaseReadCheckedCount(stream, count, kEntryBytes))
        return false;
    std::vector<SEntry> read(count);
    for (SEntry& entry : read) {
        if (!BaseReadChecked(stream, entry.weight) || !BaseReadCheckedString(stream, entry.fileName))
            return false;
    }

    flags = storedFlags;
    volume = values[0];
    minDistance = values[1];
    maxDistance = values[2];
    minPause = values[3];
    maxPause = values[4];
    selectionMode = selection;
    positionMode = position;
    // Continuous exactly when there is no pause and more than one sound to
    // chain, whatever the stored bit said.
    const bool noPause = minPause <= kPauseEpsilon && maxPause <= kPauseEpsilon;
    // The count is the stored one, taken before loading, so entries that fail to load do not
    // change the mode. The flag must be settled here because LoadEntry picks the form of the data
    // by it.
    if (noPause && count >= 2)
        flags |= kFlagContinuous;
    else
        flags &= ~kFlagContinuous;

    for (SEntry& entry : read) {
        LoadEntry(entry);
        // Entries that loaded nothing are left out along with their weight, so the weighted pick
        // spreads over the remaining ones only.
        if (entry.soundTemplate != nullptr || !entry.data.empty()) {
            totalWeight += entry.weight;
            entries.push_back(std::move(entry));
        }
    }
    return true;
}

void CSndAmbientChannelTemplate::LoadEntry(SEntry& entry) const
{
    DropSound(entry);
    if (entry.fileName.empty())
        return;
    CSndMain* main = CSndMain::GetInstance();
    if (main == nullptr)
        return;
    if (IsContinuous()) {
        std::string path;
        if (!main->FindSoundFile(entry.fileName, path))
            return;
        entry.data = SndLoadFile(path);
        return;
    }
    // The single-instance flag limits the sound template to one instance instead of six.
    const int32_t maxInstances = (flags & kFlagSingleInstance) != 0 ? 1 : 6;
    entry.soundTemplate = main->GetSoundTemplate(entry.fileName, true, true, maxInstances);
}

// Treats the weights as adjoining spans and returns the entry whose span holds the target. With
// weights 1 and 3, a draw of 12000 leaves 2000, giving target 0.8 and the first entry; a draw of
// 5000 gives 2.0 and the second. An entry of weight zero has an empty span and is not picked; if
// all are zero the result is null.
const CSndAmbientChannelTemplate::SEntry* CSndAmbientChannelTemplate::SelectWeighted(int32_t draw) const
{
    const double target = double(totalWeight) * (double(uint32_t(draw) % 10000) * 0.0001);
    double sum = 0.0;
    for (const SEntry& entry : entries) {
        if (sum <= target && sum + double(entry.weight) > target)
            return &entry;
        sum += double(entry.weight);
    }
    return nullptr;
}

const CSndAmbientChannelTemplate::SEntry* CSndAmbientChannelTemplate::SelectEntry(int32_t at) const
{
    if (entries.empty())
        return nullptr;
    const uint32_t count = uint32_t(entries.size());
    switch (selectionMode) {
    case kSelectWeighted:
        return SelectWeighted(int32_t(Draw()));
    case kSelectUniform:
        return &entries[Draw() % count];
    case kSelectInOrder:
    case kSelectFixed:
        // The position wraps around the entries: 7 with three entries gives index 1.
        return &entries[uint32_t(at) % count];
    default:
        return nullptr;
    }
}

CSndAmbientChannel::CSndAmbientChannel(const CSndAmbientChannelTemplate* channelTemplate)
    : channelTemplate(channelTemplate)
{
    const int32_t mode = channelTemplate->GetSelectionMode();
    // The fixed pick is drawn once per channel, and SelectEntry wraps it to the number of entries.
    if (mode == CSndAmbientChannelTemplate::kSelectFixed)
        index = int32_t(Draw() % 1000);
    if (!channelTemplate->IsContinuous())
        return;
    CSndMain* main = CSndMain::GetInstance();
    if (main == nullptr)
        return;
    // Back ends without streams make none; a playlist of nothing stays silent.
    auto add = [&](const CSndAmbientChannelTemplate::SEntry* entry) {
        if (entry == nullptr || entry->data.empty())
            return;
        if (CSndStream* stream = main->CreateStreamFromMemory(entry->data.data(), uint32_t(entry->data.size()), false))
            streams.push_back(stream);
    };
    if (mode == CSndAmbientChannelTemplate::kSelectFixed) {
        add(channelTemplate->SelectEntry(index));
        return;
    }
    for (const CSndAmbientChannelTemplate::SEntry& entry : channelTemplate->GetEntries())
        add(&entry);
    // Both random modes shuffle the streams once, so the order then holds for the channel's life.
    // Weights play no part here. Each key is drawn before sorting, because the comparison must
    // give consistent answers.
    if (mode == CSndAmbientChannelTemplate::kSelectWeighted || mode == CSndAmbientChannelTemplate::kSelectUniform) {
        std::vector<std::pair<uint32_t, CSndStream*>> keyed;
        for (CSndStream* stream : streams)
            keyed.emplace_back(Draw(), stream);
        // SndAmbientEntryLess: ascending by the drawn number.
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (size_t i = 0; i < keyed.size(); ++i)
            streams[i] = keyed[i].second;
    }
}

CSndAmbientChannel::~CSndAmbientChannel()
{
    // The playlist was made from the streams, so it is stopped and released before they are.
    Release();
    for (CSndStream* stream : streams)
        stream->Release();
}

// Clears both pointers but keeps the streams, so a later Update can start playback again.
void CSndAmbientChannel::Release()
{
    if (sound != nullptr) {
        sound->Stop(0);
        sound->Release();
        sound = nullptr;
    }
    if (playlist != nullptr) {
        playlist->Stop();
        playlist->Release();
        playlist = nullptr;
    }
}

CMatVector3 CSndAmbientChannel::ScatterPosition(const CMatVector3& centre,
                                                const CSndAmbientChannelTemplate& channelTemplate, float radius)
{
    // Each offset lies within plus or minus this spread. With radius 50 and maximum distance 20 it
    // is 30, and a drawn fraction of 0.25 gives an offset of 15.
    const float spread = radius - channelTemplate.GetMaxDistance();
    const int32_t mode = channelTemplate.GetPositionMode();
    auto offset = [&]() { return float((1.0 - 2.0 * DrawFraction()) * double(spread)); };
    CMatVector3 position = centre;
    if (mode == CSndAmbientChannelTemplate::kPositionScatterXYZ)
        position.y += offset();
    if (mode == CSndAmbientChannelTemplate::kPositionScatterXZ ||
        mode == CSndAmbientChannelTemplate::kPositionScatterXYZ) {
        position.x += offset();
        position.z += offset();
    }
    return position;
}

void CSndAmbientChannel::Update(const CMatVector3& centre, float dt, float radius, float scale)
{
    if (channelTemplate->IsContinuous())
        UpdateContinuous(centre, radius, scale);
    else
        UpdateIntermittent(centre, dt, radius, scale);
}

void CSndAmbientChannel::UpdateContinuous(const CMatVector3& centre, float radius, float scale)
{
    CSndMain* main = CSndMain::GetInstance();
    // Once the playlist exists nothing more is done, so its position, volume and distances stay as
    // first set. If creation fails, the next update tries again.
    if (playlist != nullptr || main == nullptr)
        return;
    playlist = main->CreatePlaylist(streams, true);
    if (playlist == nullptr)
        return;
    playlist->groupIndex = CSndMain::kGroupAmbient;
    playlist->ApplyGroup();
    playlist->SetPosition(ScatterPosition(centre, *channelTemplate, radius));
    playlist->SetVolume(channelTemplate->GetVolume());
    playlist->minDistance = channelTemplate->GetMinDistance() * scale;
    playlist->maxDistance = channelTemplate->GetMaxDistance() * scale;
    playlist->ApplyMinMaxDistance();
    playlist->Play(true);
}

void CSndAmbientChannel::UpdateIntermittent(const CMatVector3& centre, float dt, float radius, float scale)
{
    // The countdown stands still while a sound plays, so the pause runs from the end of the sound.
    if (sound != nullptr && sound->IsPlaying())
        return;
    countdown -= dt;
    if (!(countdown < 0.0f))
        return;
    const float minPause = channelTemplate->GetMinPause();
    // With pauses of 2 to 6, a fraction of 0.5 gives 4. The new pause is set before a sound is
    // chosen, so a failed pick also waits it out.
    countdown = float(double(minPause) + double(channelTemplate->GetMaxPause() - minPause) * DrawFraction());
    const CMatVector3 position = ScatterPosition(centre, *channelTemplate, radius);
    const int32_t mode = channelTemplate->GetSelectionMode();
    // The fixed pick plays its one sound again.
    if (sound == nullptr || mode != CSndAmbientChannelTemplate::kSelectFixed) {
        const CSndAmbientChannelTemplate::SEntry* entry = channelTemplate->SelectEntry(index);
        // Without a usable entry the previous sound, if there is one, is kept and played again.
        if (entry != nullptr && entry->soundTemplate != nullptr) {
            if (sound != nullptr)
                sound->Release();
            sound = entry->soundTemplate->CreateSound();
            // Moves on only after an entry with a template was found; SelectEntry does the
            // wrapping.
            if (mode == CSndAmbientChannelTemplate::kSelectInOrder)
                ++index;
        }
    }
    if (sound == nullptr)
        return;
    sound->SetSoundGroup(CSndMain::kGroupAmbient);
    sound->SetPosition(position);
    sound->SetVolume(channelTemplate->GetVolume());
    sound->minDistance = channelTemplate->GetMinDistance() * scale;
    sound->maxDistance = channelTemplate->GetMaxDistance() * scale;
    sound->ApplyMinMaxDistance();
    sound->Play(false, true, 0);
}
