// What the strategic map's tests share: a chunk written to bytes, a check
// that every cut-short copy of a chunk is refused, and a record of the
// events and messages the event log hands on.
#pragma once

#include "base/BaseMemoryStream.h"
#include "logic/world/FileObject.h"
#include "logic/world/Network.h"
#include "logic/world/WorldEventLog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace LogicTest {

inline std::vector<uint8_t> WorldChunk(const Logic::Kv::CFileObject& object, bool swap = false)
{
    CBaseMemoryStreamOut out;
    out.SetSwapBytes(swap);
    Logic::Kv::CFileObject::WriteChunk(out, object);
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.Tell());
}

inline bool ReadWorldChunk(const std::vector<uint8_t>& bytes, Logic::Kv::CFileObject& object, bool swap = false)
{
    CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, swap);
    return Logic::Kv::CFileObject::ReadChunk(in, object) && in.IsEnd();
}

// Every prefix shorter than the chunk fails to load into a fresh object.
inline void ExpectEveryCutRefused(const std::vector<uint8_t>& bytes,
                                  const std::function<std::unique_ptr<Logic::Kv::CFileObject>()>& make)
{
    for (size_t length = 0; length < bytes.size(); ++length) {
        const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(length));
        auto object = make();
        EXPECT_FALSE(ReadWorldChunk(cut, *object)) << "cut at " << length << " of " << bytes.size();
    }
}

// Records what the log hands to the communication.
class CRecordingReceiver : public Logic::Kv::CWorldEventReceiver {
public:
    struct SMessage {
        int32_t kind;
        uint32_t time;
        std::u16string text;
        int32_t value;
    };

    void OnWorldEvent(int32_t kind, uint32_t time) override { notices.push_back({time, kind, 0}); }
    int32_t PostMessage(int32_t kind, uint32_t time, const std::u16string& text, int32_t value) override
    {
        messages.push_back({kind, time, text, value});
        return int32_t(messages.size());
    }

    std::vector<Logic::Kv::SWorldEvent> notices;  // ids are not handed on
    std::vector<SMessage> messages;
};

// Records the achievements reported; the rest answers nothing.
class CRecordingNetwork : public Logic::Kv::CNetwork {
public:
    int32_t UnlockAchievement(int32_t id) override
    {
        achievements.push_back(id);
        return 1;
    }
    bool IsMilestoneReached(int32_t) override { return false; }
    void SetStatisticFloat(int32_t, float) override {}
    void SetStatistic(int32_t, int32_t) override {}
    void AddToStatistic(int32_t, int32_t) override {}
    float GetStatisticFloat(int32_t) override { return 0.0f; }
    int32_t GetStatistic(int32_t) override { return 0; }
    void FlushStatistics() override {}

    std::vector<int32_t> achievements;
};

}  // namespace LogicTest
