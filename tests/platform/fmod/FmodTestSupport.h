// A headless FMOD system whose output the tests pull, and sounds made from
// generated WAV files.
#pragma once

#include "platform/fmod/fmod.hpp"
#include "platform/fmod/fmod_output.h"
#include "tools/sound/ToolSoundFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

// A sound of the samples, written as a WAV file and opened from memory.
inline FMOD::Sound* MakeWavSound(FMOD::System* system, const SToolPcm& pcm, FMOD_MODE mode = FMOD_2D | FMOD_SOFTWARE)
{
    std::vector<uint8_t> bytes = ToolWriteWav(pcm);
    FMOD_CREATESOUNDEXINFO info = {};
    info.cbsize = 136;
    info.length = unsigned(bytes.size());
    FMOD::Sound* sound = nullptr;
    EXPECT_EQ(system->createSound(reinterpret_cast<const char*>(bytes.data()), mode | FMOD_OPENMEMORY, &info, &sound),
              FMOD_OK);
    return sound;
}

class FmodTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(FMOD::System_Create(&system), FMOD_OK);
        ASSERT_EQ(system->setOutput(FMOD_OUTPUTTYPE_NOSOUND_NRT), FMOD_OK);
        ASSERT_EQ(system->init(Voices(), FMOD_INIT_NORMAL, nullptr), FMOD_OK);
    }
    void TearDown() override
    {
        if (system != nullptr)
            system->release();
    }
    virtual int Voices() const { return 48; }

    FMOD::Sound* MakeSound(const SToolPcm& pcm, FMOD_MODE mode = FMOD_2D | FMOD_SOFTWARE)
    {
        return MakeWavSound(system, pcm, mode);
    }

    // Interleaved left and right.
    std::vector<float> Pull(unsigned frames)
    {
        std::vector<float> out(size_t(frames) * 2, -99.0f);
        EXPECT_EQ(FMOD::PullOutput(system, out.data(), frames), FMOD_OK);
        return out;
    }

    uint64_t Clock()
    {
        unsigned hi = 0;
        unsigned lo = 0;
        system->getDSPClock(&hi, &lo);
        return uint64_t(hi) << 32 | lo;
    }

    FMOD::System* system = nullptr;
};

// Counts end callbacks per channel.
struct SEndLog {
    static std::vector<FMOD::Channel*>& Ended()
    {
        static std::vector<FMOD::Channel*> ended;
        return ended;
    }
    static FMOD_RESULT F_CALLBACK OnEnd(FMOD_CHANNEL* channel, FMOD_CHANNEL_CALLBACKTYPE type, void*, void*)
    {
        if (type == FMOD_CHANNEL_CALLBACKTYPE_END)
            Ended().push_back(reinterpret_cast<FMOD::Channel*>(channel));
        return FMOD_OK;
    }
};

// File callbacks over named byte buffers, reading as the game's do: a read
// past the end delivers the rest and answers end of file.
struct SMemoryDisk {
    static std::map<std::string, std::vector<uint8_t>>& Files()
    {
        static std::map<std::string, std::vector<uint8_t>> files;
        return files;
    }
    struct SHandle {
        const std::vector<uint8_t>* bytes;
        unsigned position;
    };
    // Atomic: a stream's length count reads and closes on its own thread.
    static std::atomic<int>& OpenCount()
    {
        static std::atomic<int> count{0};
        return count;
    }

    static FMOD_RESULT F_CALLBACK Open(const char* name, int unicode, unsigned* size, void** handle, void** user)
    {
        auto found = Files().find(name);
        if (unicode != 0 || found == Files().end())
            return FMOD_ERR_FILE_NOTFOUND;
        *size = unsigned(found->second.size());
        *handle = new SHandle{&found->second, 0};
        *user = nullptr;
        ++OpenCount();
        return FMOD_OK;
    }
    static FMOD_RESULT F_CALLBACK Close(void* handle, void*)
    {
        delete static_cast<SHandle*>(handle);
        --OpenCount();
        return FMOD_OK;
    }
    // Bytes delivered by Read since the last clear.
    static std::atomic<uint64_t>& BytesRead()
    {
        static std::atomic<uint64_t> bytes{0};
        return bytes;
    }

    static FMOD_RESULT F_CALLBACK Read(void* handle, void* buffer, unsigned count, unsigned* read, void*)
    {
        auto* h = static_cast<SHandle*>(handle);
        const unsigned size = unsigned(h->bytes->size());
        const unsigned got = std::min(count, size - h->position);
        std::memcpy(buffer, h->bytes->data() + h->position, got);
        h->position += got;
        BytesRead() += got;
        *read = got;
        return got < count ? FMOD_ERR_FILE_EOF : FMOD_OK;
    }
    static FMOD_RESULT F_CALLBACK Seek(void* handle, unsigned position, void*)
    {
        auto* h = static_cast<SHandle*>(handle);
        h->position = std::min(position, unsigned(h->bytes->size()));
        return position > h->bytes->size() ? FMOD_ERR_FILE_EOF : FMOD_OK;
    }
};

// A system that opens its files from the memory disk, emptied for each test.
class FmodMemoryDiskTest : public FmodTest {
protected:
    void SetUp() override
    {
        FmodTest::SetUp();
        SMemoryDisk::Files().clear();
        ASSERT_EQ(system->setFileSystem(&SMemoryDisk::Open, &SMemoryDisk::Close, &SMemoryDisk::Read,
                                        &SMemoryDisk::Seek, nullptr, nullptr, -1),
                  FMOD_OK);
    }
};
