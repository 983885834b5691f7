// Sound-variant lists: the numbered variants of one entry of a sound
// player's table. Entry n is variant n; an empty list is kept as null.
#pragma once

#include <string>
#include <vector>

class CSndSound;
class CSndSoundTemplate;

namespace Game::Kv {

struct SSoundVariant {
    CSndSound* sound;              // owned reference
    CSndSoundTemplate* soundTemplate;  // counted reference
};

using CSoundVariantList = std::vector<SSoundVariant>;

// Loads the file when it exists on disk or in a mounted archive, appends its
// sound (in sound group 4) to the list, creating the list when null. The new
// sound, or null.
CSndSound* LoadSoundVariant(const std::string& path, CSoundVariantList*& list, bool is3D);
// Frees a list that loading left empty.
void DropEmptySoundVariants(CSoundVariantList*& list);
// Variant -1 picks at random; null when the list is empty or the picked
// variant is already playing.
CSndSound* PickSoundVariant(int32_t variant, const CSoundVariantList* list);
// Releases the sounds and template references and frees the list.
void ReleaseSoundVariants(CSoundVariantList*& list);

// Drops one owned sound reference.
void ReleaseSound(CSndSound* sound);

// The file names of the players, formatted as the data set lays them out.
std::string AudioVoiceEventPath(const std::string& root, int32_t character, const char* event, int32_t variant);
std::string AudioQuestLinePath(const std::string& root, int32_t character, int32_t quest, int32_t kind,
                               int32_t line);
std::string AudioShoutPath(const std::string& root, int32_t character, const char* shout, int32_t variant);
std::string AudioNarratorPath(const std::string& root, const char* message, int32_t variant);
std::string AudioTutorialPath(const std::string& root, const char* prefix, int32_t number);
std::string AudioSoundEventName(const char* name, int32_t count, int32_t variant);

} // namespace Game::Kv
