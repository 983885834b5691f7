// Sequences read from the post-effect file writer's bytes, and the log
// lines a case produces.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/BaseLog.h"
#include "base/BaseMemoryStream.h"
#include "base/BaseStream.h"
#include "display/postfx/DspPostEffectRecord.h"
#include "display/postfx/DspPostEffectSequence.h"
#include "tools/ToolPostEffectFiles.h"

namespace postfxtest {

inline std::vector<std::string>& LogLines()
{
    static std::vector<std::string> lines;
    return lines;
}

// Keeps the log lines written while it lives.
class CLogCapture {
public:
    CLogCapture()
    {
        LogLines().clear();
        previous_ = BaseSetLogSink([](const std::string& line) { LogLines().push_back(line); });
    }
    ~CLogCapture() { BaseSetLogSink(previous_); }
    const std::vector<std::string>& Lines() const { return LogLines(); }

private:
    BaseLogSink previous_;
};

inline std::unique_ptr<CDspPostEffectSequence> ReadSequence(const std::vector<uint8_t>& bytes, bool* ok = nullptr)
{
    auto sequence = std::make_unique<CDspPostEffectSequence>();
    CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
    const bool read = sequence->Read(in, "test.pfx");
    if (ok)
        *ok = read;
    return sequence;
}

// One record read as the sequence reads it; null for a refused one.
inline std::unique_ptr<CDspPostEffect> ReadRecord(uint32_t kind, const std::vector<uint8_t>& bytes)
{
    CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
    CDspPfxReader reader(in);
    bool known = false;
    std::unique_ptr<CDspPostEffect> effect = DspReadPostEffect(kind, reader, known);
    EXPECT_TRUE(known);
    EXPECT_TRUE(reader.Ok());
    EXPECT_EQ(0u, in.Available()) << "the record is read whole";
    return effect;
}

// The writer's record of one kind, read back as that kind.
template <typename Kind, typename Record>
std::unique_ptr<Kind> ReadKind(uint32_t kind, const Record& record)
{
    return std::unique_ptr<Kind>(static_cast<Kind*>(ReadRecord(kind, tool::PfxRecord(record)).release()));
}

inline std::vector<uint8_t> Written(const CDspPostEffect& effect)
{
    CBaseMemoryStreamOut out;
    effect.Write(out);
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.Tell());
}

inline tool::SPfxKey Key(float start, float length, float fadeIn = 0, float fadeOut = 0)
{
    tool::SPfxKey key;
    key.start = start;
    key.length = length;
    key.fadeIn.duration = fadeIn;
    key.fadeOut.duration = fadeOut;
    return key;
}

// An effect kind that needs no device: events.
inline tool::SPfxEntry EventsEntry(std::vector<tool::SPfxKey> keys, std::vector<tool::SPfxEvent> events = {})
{
    tool::SPfxEvents record;
    record.events = std::move(events);
    return tool::PfxEntry(tool::kPfxEvents, record, std::move(keys));
}

}  // namespace postfxtest
