#include "tools/demodata/DemoDataMediaReaders.h"

#include "display/DspTexture.h"
#include "display/postfx/DspPostEffectSequence.h"
#include "filesystem/FsFileInput.h"
#include "filesystem/FsFileSystem.h"
#include "interface/InterfaceVideo.h"
#include "platform/fmod/fmod.hpp"
#include "sound/SndMainFMODEx.h"
#include "sound/SndObjectsFMODEx.h"
#include "tools/demodata/DemoDataWorldReaders.h"
#include "ui/UIVideo.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tools::Demo {

namespace {

bool Refuse(std::string& why, const std::string& reason)
{
    why = reason;
    return false;
}

// The game's readers take a missing file as a fatal read error of the file
// system; the check asks first and names it instead.
bool Exists(const std::string& gamePath)
{
    const CFsFileSystem* files = CFsFileSystem::GetInstance();
    return files != nullptr && files->FileExists(gamePath, false);
}

// The back end the game runs on, without a device: it decodes every sound
// it is handed as the game's does, through the game's file system.
CSndMainFMODEx* SharedSound()
{
    static CSndMainFMODEx* const sound = new CSndMainFMODEx(FMOD_OUTPUTTYPE_NOSOUND_NRT);
    return sound->IsStarted() ? sound : nullptr;
}

bool OpenMusic(const std::string& gamePath, std::string& why)
{
    CSndMainFMODEx* sound = SharedSound();
    if (sound == nullptr)
        return Refuse(why, "the FMOD Ex system did not start");
    if (!Exists(gamePath))
        return Refuse(why, "not found");
    // As the music player opens a track: a stream of the file found by name.
    CSndStream* stream = sound->CreateStream(gamePath);
    const bool opened = stream != nullptr && static_cast<CSndStreamFMODEx*>(stream)->GetSound() != nullptr;
    const float seconds = opened ? stream->GetLength() : 0.0f;
    if (stream != nullptr)
        stream->Release();
    if (!opened)
        return Refuse(why, "the music stream does not open");
    if (!(seconds > 0.0f))
        return Refuse(why, "the music stream holds no sound");
    // A stream decodes as it plays: damage past its start would only be
    // heard in the game, so the whole file is decoded here.
    FMOD::Sound* whole = nullptr;
    const FMOD_RESULT result =
        sound->GetSystem()->createSound(gamePath.c_str(), FMOD_SOFTWARE | FMOD_2D, nullptr, &whole);
    if (whole != nullptr)
        whole->release();
    if (result != FMOD_OK)
        return Refuse(why, "the music does not decode to its end (FMOD result " + std::to_string(int(result)) + ")");
    return true;
}

// As the game's sound events and voice lines load: a template of the whole
// file, decoded from memory.
bool OpenSoundTemplate(const std::string& gamePath, bool is3D, std::string& why)
{
    CSndMainFMODEx* sound = SharedSound();
    if (sound == nullptr)
        return Refuse(why, "the FMOD Ex system did not start");
    if (!Exists(gamePath))
        return Refuse(why, "not found");
    // The template reads the file whole, and a failed read there ends the
    // process: the check reads it first.
    {
        std::unique_ptr<CFsFileInput> input = CFsFileInput::OpenIfPresent(gamePath);
        if (!input)
            return Refuse(why, "does not open");
        std::vector<uint8_t> bytes(input->GetSize());
        if (!bytes.empty())
            input->Read(bytes.data(), uint32_t(bytes.size()));
        if (!input->IsOpen())
            return Refuse(why, "cannot be read whole");
    }
    auto* made = new CSndSoundTemplateFMODEx(sound, sound->GetSystem(), gamePath, 1, is3D);
    const bool decoded = made->GetSound() != nullptr;
    const uint32_t frames = decoded ? made->GetLengthPcm() : 0;
    made->Release();
    if (!decoded)
        return Refuse(why, "the sound does not decode");
    if (frames == 0)
        return Refuse(why, "the sound holds no samples");
    return true;
}

bool OpenSoundEvent(const std::string& gamePath, std::string& why)
{
    return OpenSoundTemplate(gamePath, true, why);
}

bool OpenVoice(const std::string& gamePath, std::string& why)
{
    return OpenSoundTemplate(gamePath, false, why);
}

bool OpenVideo(const std::string& gamePath, std::string& why)
{
    // The window opens data folder + "videos\" + name + ".wmv".
    const std::string folder = "videos\\";
    const size_t at = gamePath.rfind(folder);
    if (at == std::string::npos || !DemoPathEndsWith(gamePath, ".wmv") || gamePath.size() <= at + folder.size() + 4)
        return Refuse(why, "not a \".wmv\" file under \"videos\\\"");
    if (!Exists(gamePath))
        return Refuse(why, "not found");
    DemoReaderDisplay();
    const std::string name = gamePath.substr(at + folder.size(), gamePath.size() - at - folder.size() - 4);
    const std::string previous = Client::Interface::GetDataFolder();
    Client::Interface::SetDataFolder(gamePath.substr(0, at));
    bool opened = false;
    uint32_t milliseconds = 0;
    bool played = false;
    {
        Client::Interface::CVideo video(name);
        // A video that did not open has no frame size and never plays.
        opened = video.player != nullptr && video.player->frameWidth != 0 && video.player->frameHeight != 0;
        if (opened) {
            milliseconds = video.player->GetDuration();
            // The intro starts each video so and passes over one that does
            // not play.
            played = video.player->Play(false) && video.player->playing != 0;
            video.player->Stop();
        }
    }
    Client::Interface::SetDataFolder(previous);
    if (!opened)
        return Refuse(why, "the video player does not open it");
    if (milliseconds == 0)
        return Refuse(why, "the video has no length");
    if (!played)
        return Refuse(why, "the video does not start");
    return true;
}

bool OpenPostEffects(const std::string& gamePath, std::string& why)
{
    if (!Exists(gamePath))
        return Refuse(why, "not found");
    // The effects make their render targets and textures as they are read.
    DemoReaderDisplay();
    CFsFileInput input(gamePath, true);
    if (!input.IsOpen())
        return Refuse(why, "does not open");
    CDspPostEffectSequence sequence;
    if (!sequence.Read(input, gamePath))
        return Refuse(why, "the post-effect file is short or damaged");
    // The sequence stops at a kind id it does not know and leaves the rest.
    if (input.Tell() != input.GetSize())
        return Refuse(why, "entries after the first " + std::to_string(sequence.entries.size()) + " are not read");
    if (sequence.entries.empty())
        return Refuse(why, "the sequence holds no effect");
    for (size_t i = 0; i < sequence.entries.size(); ++i) {
        if (!sequence.entries[i].effect)
            return Refuse(why, "the effect of entry " + std::to_string(i) + " was refused");
    }
    return true;
}

bool OpenTexture(const std::string& gamePath, std::string& why)
{
    // A name the lookup cannot find draws the checker fallback.
    if (!Exists(gamePath))
        return Refuse(why, "not found");
    DemoReaderDisplay();
    CDspStdTexture texture(gamePath, 0);
    if (texture.IsMissing())
        return Refuse(why, "not an image the texture loader takes");
    return true;
}

}  // namespace

const SDemoReader kDemoMusicReader = {"FMOD Ex music stream", &OpenMusic};
const SDemoReader kDemoSoundEventReader = {"FMOD Ex sound template (3-D sound event)", &OpenSoundEvent};
const SDemoReader kDemoVoiceReader = {"FMOD Ex sound template (voice line)", &OpenVoice};
const SDemoReader kDemoVideoReader = {"video window (Client::Interface::CVideo)", &OpenVideo};
const SDemoReader kDemoPostEffectReader = {"post-effect sequence (CDspPostEffectSequence)", &OpenPostEffects};
const SDemoReader kDemoMediaTextureReader = {"texture (CDspStdTexture)", &OpenTexture};

}  // namespace Tools::Demo
