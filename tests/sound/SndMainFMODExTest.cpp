/*
 * Drives the FMOD Ex back end through the fixture's main and compares what users of the sound
 * interface see with what FMOD itself reports. Sound data comes from mounted archives, from files
 * written to the fixture's folder or from plain buffers. Pull mixes a given number of output
 * frames, which moves the DSP clock on and returns the mixed samples for checking. Templates,
 * sounds and streams count references, so the order of requests and releases within a test is part
 * of what it checks.
 */
#include "SndFMODExTestSupport.h"

#include <cstring>

namespace {

TEST_F(SndFMODExTest, StartsWithEightNamedGroupsAtFullVolume)
{
    // Index 3 is music and 4 is voices; the other six groups are named by their index in three
    // digits.
    const char* names[] = {"000", "001", "002", "music", "voices", "005", "006", "007"};
    for (int32_t i = 0; i < CSndMain::kGroupCount; ++i) {
        FMOD::ChannelGroup* group = main->GetChannelGroup(i);
        ASSERT_NE(group, nullptr) << i;
        char name[64] = {};
        group->getName(name, sizeof name);
        EXPECT_STREQ(name, names[i]);
        float volume = 0.0f;
        group->getVolume(&volume);
        EXPECT_EQ(volume, 1.0f) << i;
        // The wrapper has to hold the very channel group that GetChannelGroup returns for the same
        // index, otherwise a volume set through the wrapper would land on another group.
        auto* wrapper = dynamic_cast<CSndSoundGroupFMODEx*>(main->GetSoundGroup(i));
        ASSERT_NE(wrapper, nullptr) << i;
        EXPECT_EQ(wrapper->GetChannelGroup(), group) << i;
    }
    // Outside 0 to 7: the base's group that does nothing.
    EXPECT_EQ(main->GetChannelGroup(8), nullptr);
    // Two different bad indices give the same object, so callers get a group they can use instead
    // of null. The failed cast below shows that it has no FMOD channel group behind it.
    EXPECT_EQ(main->GetSoundGroup(8), main->GetSoundGroup(-1));
    EXPECT_EQ(dynamic_cast<CSndSoundGroupFMODEx*>(main->GetSoundGroup(8)), nullptr);

    EXPECT_EQ(main->GetSampleRate(), 48000.0f);
    EXPECT_TRUE(main->IsReady());
    // The clock counts output frames and stands at 0 until something is mixed; pulling 1000 frames
    // moves it to exactly 1000.
    EXPECT_EQ(main->GetDspClock(), 0u);
    Pull(1000);
    EXPECT_EQ(main->GetDspClock(), 1000u);
}

TEST_F(SndFMODExTest, MuteAllMutesEveryGroupAndGroupsForwardToTheirChannelGroup)
{
    main->SetMuteAll(true);
    EXPECT_TRUE(main->IsMuted());
    for (int32_t i = 0; i < CSndMain::kGroupCount; ++i) {
        bool mute = false;
        main->GetChannelGroup(i)->getMute(&mute);
        EXPECT_TRUE(mute) << i;
    }
    main->SetMuteAll(false);
    EXPECT_FALSE(main->IsMuted());
    // Starts as the opposite of the expected answer, so a getMute that wrote nothing would fail
    // the test.
    bool mute = true;
    main->GetChannelGroup(5)->getMute(&mute);
    EXPECT_FALSE(mute);

    CSndSoundGroup* music = main->GetSoundGroup(CSndMain::kGroupMusic);
    music->SetVolume(0.25f);
    music->SetPitch(1.5f);
    float volume = 0.0f;
    float pitch = 0.0f;
    main->GetChannelGroup(CSndMain::kGroupMusic)->getVolume(&volume);
    main->GetChannelGroup(CSndMain::kGroupMusic)->getPitch(&pitch);
    EXPECT_EQ(volume, 0.25f);
    EXPECT_EQ(pitch, 1.5f);
    // The voices group must still be at 1, which shows that the change to music stayed within its
    // own channel group.
    main->GetChannelGroup(CSndMain::kGroupVoices)->getVolume(&volume);
    EXPECT_EQ(volume, 1.0f);
}

// The file callbacks on a 12000-byte file whose byte i is i * 7 mod 256.
TEST_F(SndFMODExTest, FileCallbacksReadAndSeekWithinTheFile)
{
    std::vector<uint8_t> bytes(12000);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 7);
    // A fatal assertion inside a helper leaves only the helper, so this wrapper is what ends the
    // test when mounting fails.
    ASSERT_NO_FATAL_FAILURE(Mount({{"sfx\\data.bin", bytes}}));

    struct SCase {
        const char* rule;
        unsigned seek;
        FMOD_RESULT seekResult;
        unsigned count;
        unsigned delivered;
        unsigned from;  // file offset of the first byte delivered
        FMOD_RESULT readResult;
    };
    // The edge lies at 12000: 7904 + 4096 ends exactly there and is still FMOD_OK, while from
    // 10000 a request for 4096 delivers the remaining 2000 together with the end-of-file result. A
    // seek past the end reports an error and also moves to the end, so the read after it delivers
    // 0 bytes.
    const SCase cases[] = {
        {"within the file", 100, FMOD_OK, 4096, 4096, 100, FMOD_OK},
        {"up to the end exactly", 7904, FMOD_OK, 4096, 4096, 7904, FMOD_OK},
        {"across the end: the rest and end of file", 10000, FMOD_OK, 4096, 2000, 10000, FMOD_ERR_FILE_EOF},
        {"at the end", 12000, FMOD_OK, 16, 0, 12000, FMOD_ERR_FILE_EOF},
        {"seek past the end stays at the end", 12001, FMOD_ERR_FILE_EOF, 16, 0, 12000, FMOD_ERR_FILE_EOF},
        {"seek far past the end", 0xFFFFFFFF, FMOD_ERR_FILE_EOF, 1, 0, 12000, FMOD_ERR_FILE_EOF},
    };
    for (const SCase& c : cases) {
        void* handle = nullptr;
        // A non-null start value shows that FileOpen itself clears the user pointer.
        void* user = reinterpret_cast<void*>(1);
        unsigned size = 0;
        ASSERT_EQ(CSndMainFMODEx::FileOpen("sfx\\data.bin", 0, &size, &handle, &user), FMOD_OK) << c.rule;
        EXPECT_EQ(size, 12000u);
        EXPECT_EQ(user, nullptr);
        EXPECT_EQ(CSndMainFMODEx::FileSeek(handle, c.seek, nullptr), c.seekResult) << c.rule;
        std::vector<uint8_t> buffer(c.count, 0xEE);
        // The odd start value makes sure that FileRead writes the count even when it delivers
        // nothing.
        unsigned read = 12345;
        EXPECT_EQ(CSndMainFMODEx::FileRead(handle, buffer.data(), c.count, &read, nullptr), c.readResult) << c.rule;
        ASSERT_EQ(read, c.delivered) << c.rule;
        for (unsigned i = 0; i < read; ++i)
            ASSERT_EQ(buffer[i], bytes[c.from + i]) << c.rule << " byte " << i;
        EXPECT_EQ(CSndMainFMODEx::FileClose(handle, nullptr), FMOD_OK);
    }
    EXPECT_EQ(CSndMainFMODEx::FileClose(nullptr, nullptr), FMOD_OK);
}

TEST_F(SndFMODExTest, FileOpenRefusesMissingAndWideNames)
{
    ASSERT_NO_FATAL_FAILURE(Mount({{"sfx\\data.bin", {1, 2, 3}}}));
    void* handle = nullptr;
    void* user = nullptr;
    unsigned size = 0;
    EXPECT_EQ(CSndMainFMODEx::FileOpen("sfx\\missing.bin", 0, &size, &handle, &user), FMOD_ERR_FILE_NOTFOUND);
    // The second argument is FMOD's flag for a wide-character name. The file is mounted, so it is
    // the flag alone that makes this open fail.
    EXPECT_EQ(CSndMainFMODEx::FileOpen("sfx\\data.bin", 1, &size, &handle, &user), FMOD_ERR_FILE_NOTFOUND);
    // Neither failed open may leave a handle behind that a caller could go on to read or close.
    EXPECT_EQ(handle, nullptr);
    // Disk files as well as archive entries.
    WriteDisk("loose.bin", {9, 8, 7, 6});
    ASSERT_EQ(CSndMainFMODEx::FileOpen((folder + "loose.bin").c_str(), 0, &size, &handle, &user), FMOD_OK);
    EXPECT_EQ(size, 4u);
    uint8_t buffer[4] = {};
    unsigned read = 0;
    EXPECT_EQ(CSndMainFMODEx::FileRead(handle, buffer, 4, &read, nullptr), FMOD_OK);
    EXPECT_EQ(read, 4u);
    EXPECT_EQ(buffer[3], 6);
    CSndMainFMODEx::FileClose(handle, nullptr);
}

TEST_F(SndFMODExTest, GetSoundTemplateCountsEveryCallButTheLoadingOne)
{
    ASSERT_NO_FATAL_FAILURE(Mount({{"fx\\shot.wav", Wav(4800, 1000)}}));
    // The call that loads the template leaves the count at 1, and each later request for the same
    // key adds one. The spelling differs in case between the three calls, yet they share one
    // template.
    CSndSoundTemplate* first = main->GetSoundTemplate("Fx/Shot.WAV", true, false, 3);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetReferenceCount(), 1);
    EXPECT_EQ(main->GetSoundTemplate("fx/shot.wav", false, false, 9), first);
    EXPECT_EQ(first->GetReferenceCount(), 2);
    EXPECT_EQ(main->GetSoundTemplate("FX/SHOT.wav", false, false, 9), first);
    EXPECT_EQ(first->GetReferenceCount(), 3);
    EXPECT_EQ(main->GetTemplateCount(), 1u);
    // Keys are only lower-cased: the other separator names another template
    // of the same file.
    CSndSoundTemplate* other = main->GetSoundTemplate("fx\\shot.wav", false, false, 1);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, first);
    // This template was requested once, so a single release takes it to 0. It has to go here for
    // the template count at the end of the test to reach 0.
    EXPECT_EQ(other->Release(), 0);
    // The loading call's arguments hold.
    EXPECT_TRUE(first->Is3D());
    // The limit is 3 from the first call; the 9 passed by the later calls is ignored.
    EXPECT_EQ(first->GetMaxInstances(), 3);
    EXPECT_EQ(first->GetFrequency(), 48000);
    // 4800 samples at 48000 Hz last 0.1 seconds.
    EXPECT_FLOAT_EQ(first->GetLength(), 0.1f);
    auto* own = static_cast<CSndSoundTemplateFMODEx*>(first);
    EXPECT_EQ(own->GetPath(), "fx\\shot.wav");
    EXPECT_EQ(own->GetLengthPcm(), 4800u);

    // A missing file shows up in each entry point's own way: null for the template, false for the
    // load and null for the sound.
    EXPECT_EQ(main->GetSoundTemplate("fx\\missing.wav", false, false, 1), nullptr);
    EXPECT_FALSE(main->LoadSoundTemplate("fx\\missing.wav", 1, 1, false, false));
    EXPECT_EQ(main->CreateSound("fx\\missing.wav", false, false, 1), nullptr);

    // The last release unregisters and deletes it.
    EXPECT_EQ(first->Release(), 2);
    // Three requests were counted, so the releases go 2, 1, 0. After the last one the pointer is
    // dead, and only the registry's count may still be checked.
    EXPECT_EQ(first->Release(), 1);
    EXPECT_EQ(first->Release(), 0);
    EXPECT_EQ(main->GetTemplateCount(), 0u);
}

TEST_F(SndFMODExTest, BankSubSoundServesItsNameBeforeADiskFile)
{
    // A decoy with the same name as the bank's sound: it has 100 samples at a lower level, so both
    // the length and the output below tell which source was used.
    WriteDisk("shot", Wav(100, 8192));
    WriteDisk("echo.wav", Wav(300, 4096));
    ASSERT_NO_FATAL_FAILURE(
        Mount({{"sounds\\weapons.fsb", ToolWriteSoundBank({{"Reload", ToolMakeConstantPcm(1, 48000, 50, 100)},
                                                           {"Shot", ToolMakeConstantPcm(1, 24000, 200, 16384)}})}}));
    // A bank that cannot be found is passed over without being counted.
    main->PreloadSound("sounds\\missing.fsb");
    EXPECT_EQ(main->GetBankCount(), 0u);
    main->PreloadSound("sounds\\weapons.fsb");
    ASSERT_EQ(main->GetBankCount(), 1u);

    CSndSoundTemplate* shot = main->GetSoundTemplate("shot", false, true, 2);
    ASSERT_NE(shot, nullptr);
    auto* own = static_cast<CSndSoundTemplateFMODEx*>(shot);
    EXPECT_TRUE(own->IsSubSound());
    EXPECT_TRUE(own->GetFurtherFlag());
    EXPECT_EQ(own->GetPath(), "");
    // 200 is the length of the bank's sample; the disk file would have given 100.
    EXPECT_EQ(own->GetLengthPcm(), 200u);
    EXPECT_EQ(shot->GetFrequency(), 24000);

    // Its sound plays the bank's sample (at its own rate: 400 output frames).
    CSndSound* sound = shot->CreateSound();
    ASSERT_TRUE(sound->Play(false, false, 0));
    const std::vector<float> out = Pull(500);
    // A 16-bit sample of 16384 is 16384 / 32768 = 0.5 of full scale. The output holds two values
    // per frame, so 2 * 396 is the first channel of frame 396, shortly before the sound ends at
    // 200 * 48000 / 24000 = 400, and frame 450 is silent.
    EXPECT_EQ(out[0], 0.5f);
    EXPECT_EQ(out[2 * 396], 0.5f);
    EXPECT_EQ(out[2 * 450], 0.0f);
    sound->Release();

    // A name no bank has comes from the disk.
    CSndSoundTemplate* echo = main->GetSoundTemplate("ECHO.wav", false, false, 1);
    ASSERT_NE(echo, nullptr);
    EXPECT_FALSE(static_cast<CSndSoundTemplateFMODEx*>(echo)->IsSubSound());
    // The stored path is the folder plus the lower-case name, although the request was written in
    // capitals.
    EXPECT_EQ(static_cast<CSndSoundTemplateFMODEx*>(echo)->GetPath(), folder + "echo.wav");
    EXPECT_EQ(static_cast<CSndSoundTemplateFMODEx*>(echo)->GetLengthPcm(), 300u);
}

TEST_F(SndFMODExTest, ReleasingTheBankFirstLeavesSubSoundTemplatesHarmless)
{
    ASSERT_NO_FATAL_FAILURE(
        Mount({{"b.fsb", ToolWriteSoundBank({{"loop", ToolMakeConstantPcm(1, 48000, 100, 16384)}})}}));
    main->PreloadSound("b.fsb");
    CSndSound* sound = main->CreateSound("LOOP", true, false, 2);
    ASSERT_NE(sound, nullptr);
    ASSERT_TRUE(sound->Play(true, false, 0));
    CSndSound* delayed = main->CreateSound("loop", true, false, 2);
    ASSERT_TRUE(delayed->Play(true, false, 0));
    // A stop far in the future leaves this sound with an end still pending when the back end goes,
    // a different state from the one that simply loops.
    delayed->Stop(main->GetDspClock() + 100000);
    // The back end goes while the sounds still sound; their channels end
    // with the bank, and the sounds let go of them.
    main.reset();
    // Both sounds outlive main here, so asking for their state and releasing them must work
    // without the back end.
    EXPECT_FALSE(sound->IsPlaying());
    sound->Release();
    delayed->Release();
}

TEST_F(SndFMODExTest, SetListenerVelocityIsThePositionChangeOverTheFrameTime)
{
    struct SCase {
        const char* rule;
        float frameTime;
        CMatVector3 velocity;
    };
    // From (1, 2, 3) to (4, 0, 3.5).
    const SCase cases[] = {
        {"frame time 0: the raw difference", 0.0f, CMatVector3(3.0f, -2.0f, 0.5f)},
        {"half a second: twice the difference", 0.5f, CMatVector3(6.0f, -4.0f, 1.0f)},
        {"negative frame time: the raw difference", -0.25f, CMatVector3(3.0f, -2.0f, 0.5f)},
        {"a tenth of a second", 0.1f, CMatVector3(30.0f, -20.0f, 5.0f)},
    };
    for (const SCase& c : cases) {
        // Puts the listener back at (1, 2, 3) before each case. Main is shared by the cases, so
        // without this the second one would start at (4, 0, 3.5) and measure no movement.
        main->SetListener(CMatMatrix43(CMatVector3(1, 0, 0), CMatVector3(0, 1, 0), CMatVector3(0, 0, 1),
                                       CMatVector3(1.0f, 2.0f, 3.0f)),
                          0.02f);
        const CMatMatrix43 pose(CMatVector3(0, 0, -1), CMatVector3(0, 1, 0), CMatVector3(1, 0, 0),
                                CMatVector3(4.0f, 0.0f, 3.5f));
        main->SetListener(pose, c.frameTime);
        FMOD_VECTOR position;
        FMOD_VECTOR velocity;
        FMOD_VECTOR forward;
        FMOD_VECTOR up;
        main->GetSystem()->get3DListenerAttributes(0, &position, &velocity, &forward, &up);
        EXPECT_EQ(position.x, 4.0f) << c.rule;
        EXPECT_EQ(position.z, 3.5f) << c.rule;
        // For 0.5 seconds x is (4 - 1) / 0.5 = 6 and y is (0 - 2) / 0.5 = -4. At 0 or below
        // nothing is divided, which keeps the velocity finite.
        EXPECT_FLOAT_EQ(velocity.x, c.velocity.x) << c.rule;
        EXPECT_FLOAT_EQ(velocity.y, c.velocity.y) << c.rule;
        EXPECT_FLOAT_EQ(velocity.z, c.velocity.z) << c.rule;
        // Forward is the third row of the pose and up is the second, so this pose looks along +x.
        EXPECT_EQ(forward.x, 1.0f) << c.rule;
        EXPECT_EQ(forward.z, 0.0f) << c.rule;
        EXPECT_EQ(up.y, 1.0f) << c.rule;
        EXPECT_EQ(main->GetListener().row3.x, 4.0f) << c.rule;
        EXPECT_EQ(main->GetListener().row0.z, -1.0f) << c.rule;
    }
    float doppler = 0.0f;
    float distance = 0.0f;
    float rolloff = 0.0f;
    main->Set3DSettings(0.5f, 2.0f, 3.0f);
    main->GetSystem()->get3DSettings(&doppler, &distance, &rolloff);
    EXPECT_EQ(doppler, 0.5f);
    EXPECT_EQ(distance, 2.0f);
    EXPECT_EQ(rolloff, 3.0f);
}

TEST_F(SndFMODExTest, StreamsComeFromTheSearchOrFromMemory)
{
    ASSERT_NO_FATAL_FAILURE(Mount({{"music\\theme.wav", Wav(2400, 3000)}}));
    main->searchFolders.push_back("music\\");
    // The bare name is found through the search folder added above, in spite of its capital
    // letter. 2400 samples at 48000 Hz give the 0.05 seconds checked below.
    CSndStream* stream = main->CreateStream("Theme.wav");
    ASSERT_NE(stream, nullptr);
    EXPECT_FLOAT_EQ(stream->GetLength(), 0.05f);
    EXPECT_EQ(main->CreateStream("other.wav"), nullptr);
    stream->Release();

    // Declared outside the loop so that the buffer outlives the stream made without a copy.
    std::vector<uint8_t> bytes = Wav(4800, 3000);
    for (bool copy : {true, false}) {
        CSndStream* fromMemory = main->CreateStreamFromMemory(bytes.data(), uint32_t(bytes.size()), copy);
        ASSERT_NE(fromMemory, nullptr);
        EXPECT_NE(static_cast<CSndStreamFMODEx*>(fromMemory)->GetSound(), nullptr) << copy;
        EXPECT_FLOAT_EQ(fromMemory->GetLength(), 0.1f) << copy;
        fromMemory->Release();
    }
    // Memory that is no sound leaves a silent stream.
    const uint8_t junk[16] = {1, 2, 3};
    // The caller still gets a stream object that has to be released; the failure shows in its null
    // sound, its refused Play and its length of 0.
    CSndStream* silent = main->CreateStreamFromMemory(junk, sizeof junk, true);
    ASSERT_NE(silent, nullptr);
    EXPECT_EQ(static_cast<CSndStreamFMODEx*>(silent)->GetSound(), nullptr);
    EXPECT_FALSE(silent->Play(false));
    EXPECT_EQ(silent->GetLength(), 0.0f);
    silent->Release();
}

TEST_F(SndFMODExTest, CreateMainMakesThisBackEndForTypeOne)
{
    // The maker has to be registered before SndCreateMain runs, since the type is turned into a
    // back end through it.
    SndSetMainMaker(kSndMainFMODEx, &CSndMainFMODEx::Make);
    SndCreateMain(kSndMainFMODEx, nullptr);
    CSndMain* made = CSndMain::GetInstance();
    ASSERT_NE(made, nullptr);
    auto* own = dynamic_cast<CSndMainFMODEx*>(made);
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(own->IsStarted());
    // Deleting the back end also clears the singleton, so no dangling instance remains.
    delete made;
    EXPECT_EQ(CSndMain::GetInstance(), nullptr);
}

}  // namespace
