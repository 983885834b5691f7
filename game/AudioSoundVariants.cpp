/*
 * Loads sounds into variant lists, picks from them, releases them, and builds the paths they are
 * loaded from. A list starts as a null pointer, is created by the first load that succeeds and
 * becomes null again once released. Each entry holds the sound together with the template it was
 * made from, and both references are given back when the list goes.
 */
#include "game/AudioSoundVariants.h"

#include "base/BaseRandom.h"
#include "filesystem/FsFileSystem.h"
#include "game/AudioTables.h"
#include "sound/SndMain.h"
#include "sound/SndObjects.h"

#include <algorithm>
#include <cstdio>

namespace Game::Kv {

CSndSound* LoadSoundVariant(const std::string& path, CSoundVariantList*& list, bool is3D)
{
    if (!CFsFileSystem::GetInstance()->FileExists(path, false))
        return nullptr;
    CSndMain* main = CSndMain::GetInstance();
    if (main == nullptr)
        return nullptr;
    CSndSoundTemplate* soundTemplate = main->GetSoundTemplate(path, is3D, false, 1);
    if (soundTemplate == nullptr)
        return nullptr;
    CSndSound* sound = soundTemplate->CreateSound();
    if (sound == nullptr) {
        // No entry will hold this template reference, so it is given back here.
        soundTemplate->Release();
        return nullptr;
    }
    sound->SetSoundGroup(AUDIO_VARIANT_GROUP);
    if (list == nullptr)
        list = new CSoundVariantList();
    // A file that fails to load adds no entry, so later ones move up: with 01 and 03 present but
    // not 02, 03 sits at index 1.
    list->push_back({sound, soundTemplate});
    return sound;
}

void DropEmptySoundVariants(CSoundVariantList*& list)
{
    if (list != nullptr && list->empty()) {
        delete list;
        list = nullptr;
    }
}

CSndSound* PickSoundVariant(int32_t variant, const CSoundVariantList* list)
{
    if (list == nullptr || list->empty())
        return nullptr;
    if (variant == -1)
        variant = BaseRand();
    // The modulo wraps a variant past the end: 5 in a list of 3 gives index 2.
    CSndSound* sound = (*list)[uint32_t(variant) % uint32_t(list->size())].sound;
    return sound->IsPlaying() ? nullptr : sound;
}

void ReleaseSound(CSndSound* sound)
{
    sound->Release();
}

void ReleaseSoundVariants(CSoundVariantList*& list)
{
    if (list == nullptr)
        return;
    for (SSoundVariant& variant : *list) {
        variant.sound->Release();
        variant.soundTemplate->Release();
    }
    delete list;
    list = nullptr;
}

namespace {

template <typename... Args>
std::string Format(size_t capacity, const char* format, Args... args)
{
    std::string text(capacity, '\0');
    const int written = std::snprintf(text.data(), capacity, format, args...);
    // snprintf returns the length the whole text needs, or a negative value on error. A text of
    // 300 characters at capacity 256 is cut to 255, and an error gives an empty string.
    text.resize(written < 0 ? 0 : std::min(size_t(written), capacity - 1));
    return text;
}

} // namespace

std::string AudioVoiceEventPath(const std::string& root, int32_t character, const char* event, int32_t variant)
{
    // The root must bring its own trailing slash. Character 7 and variant 2 give pc007/pc_007_,
    // the event name, then _02.wav.
    return Format(256, "%spc%3.3d/pc_%3.3d_%s_%2.2d.wav", root.c_str(), character, character, event, variant);
}

std::string AudioQuestLinePath(const std::string& root, int32_t character, int32_t quest, int32_t kind,
                               int32_t line)
{
    if (kind == 0)
        return Format(256, "%spc%3.3d/quest_%2.2d_%2.2d.wav", root.c_str(), character, quest, line);
    // The line number is not used here; kind must be 1 to 6 to index the suffixes.
    return Format(256, "%spc%3.3d/quest_%2.2d_%s.wav", root.c_str(), character, quest,
                  AUDIO_QUEST_LINE_SUFFIXES[size_t(kind)]);
}

std::string AudioShoutPath(const std::string& root, int32_t character, const char* shout, int32_t variant)
{
    return Format(256, "%snpc/npc_%3.3d_%s_%2.2d.wav", root.c_str(), character, shout, variant);
}

std::string AudioNarratorPath(const std::string& root, const char* message, int32_t variant)
{
    return Format(256, "%snarrator/%s_%2.2d.wav", root.c_str(), message, variant);
}

std::string AudioTutorialPath(const std::string& root, const char* prefix, int32_t number)
{
    return Format(256, "%stutorial/tutorial_%s%2.2d.wav", root.c_str(), prefix, number);
}

std::string AudioSoundEventName(const char* name, int32_t count, int32_t variant)
{
    if (count == 1)
        return Format(512, "%s.wav", name);
    return Format(512, "%s_%2.2d.wav", name, variant);
}

} // namespace Game::Kv
