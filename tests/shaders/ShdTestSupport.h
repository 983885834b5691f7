// Families built in the test from shader texts, so that the selection and
// upload rules run over tables the test chooses, and helpers shared by the
// family tests.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <memory>
#include <string>
#include <vector>

#include "base/BaseLog.h"
#include "display/DspInflatedData.h"
#include "platform/d3d9/shader/ShaderAssembler.h"
#include "shaders/DspGeneratedShader.h"

namespace shdtest {

// A record's data pointer aims into packed, so the stream must outlive the record. Shared
// ownership lets a copied SFamilyData keep the same buffers alive for its copied records.
struct SStream {
    std::vector<uint8_t> packed;
    uint32_t size = 0;
};

// Assembles the text, writes the tokens out as bytes and compresses them, the reverse of Inflate.
// Failures are reported through EXPECT, which doesn't stop the test, so a stream comes back even
// for a text that didn't assemble.
inline std::shared_ptr<SStream> Pack(const std::string& text)
{
    std::vector<uint32_t> tokens;
    platform::d3d9::shader::ShaderError error;
    EXPECT_TRUE(platform::d3d9::shader::AssembleShader(text.c_str(), text.size(), tokens, &error))
        << error.message << " at line " << error.line;
    std::vector<uint8_t> raw(tokens.size() * 4);
    for (size_t i = 0; i < tokens.size(); ++i) {
        for (int b = 0; b < 4; ++b) {
            // Lowest byte first, the order Inflate reads: 0xFFFE0300 is stored as 00 03 FE FF on
            // any host.
            raw[4 * i + size_t(b)] = uint8_t(tokens[i] >> (8 * b));
        }
    }
    auto stream = std::make_shared<SStream>();
    uLongf size = compressBound(uLong(raw.size()));
    stream->packed.resize(size);
    // size goes in as the buffer's capacity and comes out as the bytes written, so the resize
    // after it trims the worst-case allocation.
    EXPECT_EQ(compress(stream->packed.data(), &size, raw.data(), uLong(raw.size())), Z_OK);
    stream->packed.resize(size);
    stream->size = uint32_t(raw.size());
    return stream;
}

// Records and tables a test hands to its family.
struct SFamilyData {
    // Parallel to tables and streams: index i in each comes from the same Add call.
    std::vector<SDspBytecodeRecord> records;
    std::vector<std::vector<int32_t>> tables;
    std::vector<std::shared_ptr<SStream>> streams;

    void Add(uint32_t flags, uint16_t model, const std::string& text, std::vector<int32_t> table)
    {
        streams.push_back(Pack(text));
        SDspBytecodeRecord record;
        record.flags = flags;
        record.model = model;
        record.compressedSize = uint32_t(streams.back()->packed.size());
        record.size = streams.back()->size;
        // Borrowed from the stream pushed above, which has to stay in streams as long as the
        // record is used.
        record.data = streams.back()->packed.data();
        records.push_back(record);
        tables.push_back(std::move(table));
    }
};

// A generated shader whose records and tables are a family's.
template <class Shader>
class CFamilyShader : public Shader {
public:
    // The record count is passed on here and the data is held by reference, so add every record
    // first and keep the SFamilyData alive longer than the shader.
    CFamilyShader(const SFamilyData& data, uint32_t mask, const char* name)
        : Shader(uint32_t(data.records.size()), mask, name), data_(data)
    {
    }
    bool GetBytecodeRecord(uint32_t index, SDspBytecodeRecord& record) const override
    {
        // False past the end, with record left untouched, is what ends a loop that counts records
        // upwards.
        if (index >= data_.records.size()) {
            return false;
        }
        record = data_.records[index];
        return true;
    }
    // The index must belong to a record that was added. The pointer leads into the family's own
    // vector.
    const int32_t* GetConstantTable(uint32_t index) const override { return data_.tables[index].data(); }

private:
    const SFamilyData& data_;
};

// Table entries: 0 bones, 1 fog.
class CTestVertexShader : public CFamilyShader<CDspGeneratedVertexShader> {
public:
    CTestVertexShader(const SFamilyData& data, uint32_t mask) : CFamilyShader(data, mask, "CTestVertexShader") {}
    int32_t GetBoneRegister() const override { return GetEntry(0); }
    int32_t GetShadowRegister() const override { return -1; }
    int32_t GetFogRegister() const override { return GetEntry(1); }
};

// Table entries: 0 lights, 1 ambient, 2 spots.
class CTestPixelShader : public CFamilyShader<CDspGeneratedPixelShader> {
public:
    CTestPixelShader(const SFamilyData& data, uint32_t mask) : CFamilyShader(data, mask, "CTestPixelShader") {}
    int32_t GetAmbientRegister() const override { return GetEntry(1); }
    int32_t GetLightRegister() const override { return GetEntry(0); }
    int32_t GetSpotRegister() const override { return GetEntry(2); }
    // Without a current table the count is 0 and the flags are not consulted.
    uint32_t GetLightCount() const override { return GetCurrentTable() ? DspPixelLightCount(GetCurrentFlags()) : 0; }
};

// Collects the developer log while it lives.
class CLogCapture {
public:
    // Lines are shared by all captures, so a new capture drops what an earlier or enclosing one
    // collected. They stay readable after the capture ends.
    CLogCapture() { previous_ = BaseSetLogSink(&CLogCapture::Sink); Lines().clear(); }
    ~CLogCapture() { BaseSetLogSink(previous_); }
    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> lines;
        return lines;
    }

private:
    static void Sink(const std::string& message) { Lines().push_back(message); }
    BaseLogSink previous_;
};

// The token stream of a record, inflated.
inline std::vector<uint32_t> Inflate(const SDspBytecodeRecord& record)
{
    // Data that doesn't inflate gives an empty vector. Two failures would compare equal, so a test
    // comparing streams should also check that one isn't empty.
    CDspInflatedData data(record.data, record.compressedSize, record.size);
    std::vector<uint32_t> tokens;
    if (!data.IsValid()) {
        return tokens;
    }
    tokens.resize(data.GetSize() / 4);
    for (size_t i = 0; i < tokens.size(); ++i) {
        const uint8_t* p = data.GetData() + 4 * i;
        // The casts come before the shifts because a byte promotes to signed int, where a top byte
        // of 0x80 or more shifted by 24 wouldn't fit.
        tokens[i] = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
    return tokens;
}

}  // namespace shdtest
