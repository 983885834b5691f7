// Feeds the transport's frame reader a byte stream cut at arbitrary points
// (the first two bytes seed the cuts). The frames must be those of a plain
// walk over the whole stream, in order, byte for byte, and an unfinished
// last frame must be held, never delivered.
// fuzz max_len: 140000
#include "fuzz/FuzzSupport.h"
#include "network/NetSocketTcp.h"

#include <string>
#include <vector>

using namespace Network;

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    auto frame = [](std::vector<uint8_t>& out, size_t size, uint8_t fill) {
        out.push_back(uint8_t(size));
        out.push_back(uint8_t(size >> 8));
        out.insert(out.end(), size, fill);
    };
    std::vector<uint8_t> mixed = {0x12, 0x34};
    for (size_t size : {size_t(0), size_t(1), size_t(3), size_t(700), size_t(0)})
        frame(mixed, size, uint8_t(size));
    seeds.Add("mixed", mixed);
    std::vector<uint8_t> largest = {0x01, 0x01};
    frame(largest, 65535, 0x5A);
    frame(largest, 2, 0x33);
    seeds.Add("largest", largest);
    std::vector<uint8_t> cut = {0xFF, 0x00};
    frame(cut, 10, 1);
    cut.push_back(9);  // a header cut in half
    seeds.Add("cut", cut);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > FUZZ_MAX_LEN)
        return 0;
    uint32_t seed = uint32_t(data[0]) | uint32_t(data[1]) << 8;
    const uint8_t* stream = data + 2;
    const size_t length = size - 2;

    std::vector<std::string> expected;
    size_t at = 0;
    while (length - at >= 2) {
        const size_t frame = size_t(stream[at]) | size_t(stream[at + 1]) << 8;
        if (length - at - 2 < frame)
            break;
        expected.emplace_back(reinterpret_cast<const char*>(stream + at + 2), frame);
        at += 2 + frame;
    }
    const bool unfinished = at < length;

    CTcpFrameReader reader;
    std::vector<std::string> frames;
    size_t position = 0;
    while (position < length) {
        seed = seed * 1103515245u + 12345u;
        // Mostly small pieces, now and then a large one.
        const size_t piece = (seed >> 16) % 8 == 0 ? 1 + (seed >> 8) % 70000 : 1 + (seed >> 16) % 17;
        const size_t take = piece < length - position ? piece : length - position;
        reader.Push(stream + position, take, [&](const uint8_t* bytes, uint32_t count) {
            FuzzCheck(count <= 0xFFFF);
            frames.emplace_back(reinterpret_cast<const char*>(bytes), count);
        });
        position += take;
    }
    FuzzCheck(frames == expected);
    FuzzCheck(reader.IsInFrame() == unfinished);
    return 0;
}
