// Inflated blocks from arbitrary bytes: the declared size, the compressed
// size and the compressed bytes, as shader and layer-mask files hold them.
// The first byte chooses the byte order. A block either holds exactly its
// declared size or nothing.
// fuzz max_len: 16384
#include "base/BaseMemoryStream.h"
#include "display/DspInflatedData.h"
#include "fuzz/FuzzSupport.h"

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

std::vector<uint8_t> Block(const std::vector<uint8_t>& plain, int level)
{
    uLongf length = compressBound(uLong(plain.size()));
    std::vector<uint8_t> compressed(length);
    compress2(compressed.data(), &length, plain.data(), uLong(plain.size()), level);
    compressed.resize(length);
    std::vector<uint8_t> out;
    for (uint32_t value : {uint32_t(plain.size()), uint32_t(compressed.size())})
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(value >> (8 * i)));
    out.insert(out.end(), compressed.begin(), compressed.end());
    return out;
}

}  // namespace

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    std::vector<uint8_t> text(600);
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = uint8_t("vs_3_0 dcl_position v0 mov oPos, v0 "[i % 36]);
    std::vector<uint8_t> mask(4096, 0);
    for (size_t i = 0; i < mask.size(); i += 37)
        mask[i] = uint8_t(i);
    seeds.Add("shader_text", 0, Block(text, 9));
    seeds.Add("layer_mask", 0, Block(mask, 1));
    seeds.Add("stored", 0, Block(text, 0));
    seeds.Add("one_byte", 0, Block({42}, 6));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 16384)
        return 0;
    CBaseMemoryStreamIn stream(data + 1, uint32_t(size - 1), false, (data[0] & 1) != 0);
    const CDspInflatedData block(stream);
    if (!block.IsValid()) {
        FuzzCheck(block.GetSize() == 0 && block.GetData() == nullptr);
        return 0;
    }
    FuzzCheck(block.GetSize() > 0 && block.GetSize() <= CDspInflatedData::kMaxBytes);
    volatile uint8_t last = block.GetData()[block.GetSize() - 1];
    (void)last;
    return 0;
}
