/*
 * Runs one FMOD system behind the common sound interface: the constructor starts it and makes the
 * volume groups, and the other methods pass their work to it. Sounds are found by a key made from
 * their name; LoadSoundTemplate fills the registry under that key, from a bank's sub-sound or else
 * from a file, and CreateSound then asks the registered template for an instance. FMOD reads
 * through four static callbacks whose handle is a CFsFileInput, made in FileOpen and deleted in
 * FileClose. Banks have to be preloaded before a name is first loaded, because a registered name
 * is not searched for again.
 */
#include "sound/SndMainFMODEx.h"

#include "filesystem/FsFileInput.h"
#include "filesystem/FsFileSystem.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int kChannels = 48;
constexpr unsigned kStreamBufferMs = 100;
constexpr int kNameLength = 256;

}  // namespace

// Either early return leaves started false and the group slots null. After a failed init the
// system pointer is still set, so IsStarted, not the pointer, tells whether the back end can be
// used.
CSndMainFMODEx::CSndMainFMODEx(FMOD_OUTPUTTYPE output)
{
    FMOD_System_Create(&system);
    if (system == nullptr)
        return;
    system->setOutput(output);
    // Installed before any sound is opened, so that every open goes through these callbacks. The
    // null pair leaves out asynchronous reads, and -1 keeps FMOD's own block alignment.
    system->setFileSystem(&FileOpen, &FileClose, &FileRead, &FileSeek, nullptr, nullptr, -1);
    if (system->init(kChannels, FMOD_INIT_NORMAL, nullptr) != FMOD_OK)
        return;
    started = true;
    // Affects only streams opened after this call.
    system->setStreamBufferSize(kStreamBufferMs, FMOD_TIMEUNIT_MS);
    for (int32_t i = 0; i < kGroupCount; ++i) {
        char name[20];
        // Groups other than these two are named by their index padded to three digits: 5 would
        // give "005".
        if (i == kGroupMusic)
            std::snprintf(name, sizeof name, "music");
        else if (i == kGroupVoices)
            std::snprintf(name, sizeof name, "voices");
        else
            std::snprintf(name, sizeof name, "%3.3d", int(i));
        FMOD::ChannelGroup* group = nullptr;
        system->createChannelGroup(name, &group);
        groups[i] = new CSndSoundGroupFMODEx(group);
        if (group != nullptr)
            group->setVolume(1.0f);
    }
}

// What was made from the system goes before the system itself, so close and release come last. The
// null checks let an object whose start failed pass through here as well.
CSndMainFMODEx::~CSndMainFMODEx()
{
    if (system != nullptr)
        system->setFileSystem(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, -1);
    for (FMOD::Sound* bank : banks)
        bank->release();
    banks.clear();
    DeleteTemplates();
    for (CSndSoundGroupFMODEx*& group : groups) {
        delete group;
        group = nullptr;
    }
    if (system != nullptr) {
        system->close();
        system->release();
        system = nullptr;
    }
}

// Deleting the failed object also releases an FMOD system that was created but did not initialise.
CSndMain* CSndMainFMODEx::Make(HWND /*window*/)
{
    CSndMainFMODEx* made = new CSndMainFMODEx();
    if (made->IsStarted())
        return made;
    delete made;
    return nullptr;
}

void CSndMainFMODEx::Update()
{
    if (system != nullptr)
        system->update();
}

uint64_t CSndMainFMODEx::GetDspClock()
{
    unsigned hi = 0;
    unsigned lo = 0;
    if (system != nullptr)
        system->getDSPClock(&hi, &lo);
    // The cast comes before the shift, since shifting a 32-bit value by 32 is undefined. With hi 1
    // and lo 5 the result is 4294967301; without a system it is 0.
    return uint64_t(hi) << 32 | lo;
}

float CSndMainFMODEx::GetSampleRate()
{
    int rate = 0;
    if (system != nullptr)
        system->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    return float(rate);
}

// Banks are kept until the destructor and searched in the order they were preloaded, so the first
// one holding a name wins. A template already registered is not replaced by a later bank.
void CSndMainFMODEx::PreloadSound(const std::string& fileName)
{
    FMOD::Sound* bank = nullptr;
    if (system != nullptr && system->createSound(fileName.c_str(), FMOD_DEFAULT, nullptr, &bank) == FMOD_OK &&
        bank != nullptr)
        banks.push_back(bank);
}

bool CSndMainFMODEx::LoadSoundTemplate(const std::string& name, int32_t /*bufferCount*/, int32_t maxInstances,
                                       bool is3D, bool furtherFlag)
{
    const std::string key = TemplateKey(name);
    // The key holds only the name, so a loaded template keeps the settings of its first load:
    // asking again with another is3D or maxInstances changes nothing.
    if (registry.count(key) != 0)
        return true;
    // Sub-sounds of the preloaded banks come before any file.
    for (FMOD::Sound* bank : banks) {
        int count = 0;
        bank->getNumSubSounds(&count);
        for (int i = 0; i < count; ++i) {
            FMOD::Sound* sub = nullptr;
            char subName[kNameLength];
            // A sub-sound that cannot be fetched or named is skipped, and the search goes on with
            // the next one.
            if (bank->getSubSound(i, &sub) != FMOD_OK || sub == nullptr ||
                sub->getName(subName, kNameLength) != FMOD_OK)
                continue;
            // Both names pass through TemplateKey, so they are compared in the same form.
            if (TemplateKey(subName) == key) {
                registry[key] = new CSndSoundTemplateFMODEx(this, system, sub, maxInstances, is3D, furtherFlag);
                return true;
            }
        }
    }
    std::string path;
    if (!FindSoundFile(name, path))
        return false;
    registry[key] = new CSndSoundTemplateFMODEx(this, system, path, maxInstances, is3D);
    return true;
}

CSndSoundTemplate* CSndMainFMODEx::GetSoundTemplate(const std::string& name, bool is3D, bool furtherFlag,
                                                    int32_t maxInstances)
{
    return ReferenceTemplate(name, maxInstances, is3D, furtherFlag);
}

CSndSound* CSndMainFMODEx::CreateSound(const std::string& name, bool is3D, bool furtherFlag, int32_t maxInstances)
{
    if (!LoadSoundTemplate(name, maxInstances, maxInstances, is3D, furtherFlag))
        return nullptr;
    // The load above guarantees the entry, so the index operator finds it and does not insert a
    // null one. No reference to the template is added here.
    return registry[TemplateKey(name)]->CreateSound();
}

CSndStream* CSndMainFMODEx::CreateStreamFromMemory(const void* data, uint32_t length, bool copy)
{
    return new CSndStreamFMODEx(this, system, data, length, copy);
}

CSndStream* CSndMainFMODEx::CreateStream(const std::string& fileName)
{
    std::string path;
    if (!FindSoundFile(fileName, path))
        return nullptr;
    return new CSndStreamFMODEx(this, system, path);
}

CSndPlaylist* CSndMainFMODEx::CreatePlaylist(const std::vector<CSndStream*>& streams, bool is3D)
{
    return new CSndPlaylistFMODEx(this, system, streams, is3D);
}

void CSndMainFMODEx::SetListener(const CMatMatrix43& pose, float frameTime)
{
    // Turns the movement of one frame into units per second: 0.5 units in 0.02 seconds is scaled
    // by 50 and gives 25.
    const float factor = frameTime > 0.0f ? 1.0f / frameTime : 1.0f;
    CMatVector3 velocity;
    pose.row3.Subtract(listener.row3, velocity);
    velocity.Scale(factor, velocity);
    const FMOD_VECTOR position = SndToFmod(pose.row3);
    const FMOD_VECTOR fmodVelocity = SndToFmod(velocity);
    const FMOD_VECTOR forward = SndToFmod(pose.row2);
    const FMOD_VECTOR up = SndToFmod(pose.row1);
    if (system != nullptr)
        system->set3DListenerAttributes(0, &position, &fmodVelocity, &forward, &up);
    // Stored last, because the velocity above needs the position of the previous call.
    listener = pose;
}

void CSndMainFMODEx::Set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale)
{
    if (system != nullptr)
        system->set3DSettings(dopplerScale, distanceFactor, rolloffScale);
}

void CSndMainFMODEx::SetMuteAll(bool mute)
{
    // The slots are null when the system did not start; the flag is recorded even then.
    for (CSndSoundGroupFMODEx* group : groups) {
        if (group != nullptr)
            group->SetMute(mute);
    }
    muted = mute;
}

CSndSoundGroup* CSndMainFMODEx::GetSoundGroup(int32_t index)
{
    // The range test has to come before the array access. A valid index also falls back to the
    // base group while its slot is null.
    if (index < 0 || index >= kGroupCount || groups[index] == nullptr)
        return CSndMain::GetSoundGroup(index);
    return groups[index];
}

void* CSndMainFMODEx::GetOutputHandle()
{
    void* handle = nullptr;
    if (system != nullptr)
        system->getOutputHandle(&handle);
    return handle;
}

FMOD::ChannelGroup* CSndMainFMODEx::GetChannelGroup(int32_t index) const
{
    if (index < 0 || index >= kGroupCount || groups[index] == nullptr)
        return nullptr;
    return groups[index]->GetChannelGroup();
}

// On success FMOD holds the new stream until it calls FileClose; on failure nothing is left to
// close. Names flagged as unicode are refused, since the name is used as a plain char string.
FMOD_RESULT F_CALLBACK CSndMainFMODEx::FileOpen(const char* name, int unicode, unsigned int* filesize,
                                                void** handle, void** userdata)
{
    if (name == nullptr || handle == nullptr || !CFsFileSystem::GetInstance()->FileExists(name, false) ||
        unicode != 0)
        return FMOD_ERR_FILE_NOTFOUND;
    CFsFileInput* input = new CFsFileInput(name, true);
    if (!input->IsOpen()) {
        delete input;
        return FMOD_ERR_FILE_NOTFOUND;
    }
    *handle = input;
    if (userdata != nullptr)
        *userdata = nullptr;
    if (filesize != nullptr)
        *filesize = input->GetSize();
    return FMOD_OK;
}

FMOD_RESULT F_CALLBACK CSndMainFMODEx::FileClose(void* handle, void* /*userdata*/)
{
    delete static_cast<CFsFileInput*>(handle);
    return FMOD_OK;
}

// A null handle, or a stream that is no longer open after the read, reports 0 bytes and end of
// file.
FMOD_RESULT F_CALLBACK CSndMainFMODEx::FileRead(void* handle, void* buffer, unsigned int sizebytes,
                                                unsigned int* bytesread, void* /*userdata*/)
{
    unsigned int got = 0;
    FMOD_RESULT result = FMOD_ERR_FILE_EOF;
    if (auto* input = static_cast<CFsFileInput*>(handle)) {
        const uint32_t size = input->GetSize();
        const uint32_t position = input->Tell();
        // The sum is taken in 64 bits so that a position near the 32-bit limit cannot wrap. With
        // size 1000 and position 900, a request for 200 delivers 100 and end of file, while a
        // request for exactly 100 takes the other branch and succeeds.
        if (uint64_t(position) + sizebytes > size) {
            // A closed stream tells 0xFFFFFFFF and has nothing left.
            const uint32_t rest = position < size ? size - position : 0;
            input->Read(buffer, rest);
            got = input->IsOpen() ? rest : 0;
        } else {
            input->Read(buffer, sizebytes);
            if (input->IsOpen()) {
                got = sizebytes;
                result = FMOD_OK;
            }
        }
    }
    if (bytesread != nullptr)
        *bytesread = got;
    return result;
}

FMOD_RESULT F_CALLBACK CSndMainFMODEx::FileSeek(void* handle, unsigned int pos, void* /*userdata*/)
{
    auto* input = static_cast<CFsFileInput*>(handle);
    if (input == nullptr)
        return FMOD_ERR_FILE_EOF;
    // Seeking exactly to the size is allowed; anything beyond is moved back to the end and
    // reported.
    if (pos > input->GetSize()) {
        input->Seek(input->GetSize());
        return FMOD_ERR_FILE_EOF;
    }
    input->Seek(pos);
    return input->IsOpen() ? FMOD_OK : FMOD_ERR_FILE_EOF;
}
