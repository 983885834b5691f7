#include "display/DspInflatedData.h"

#include <vector>

#include "base/BasePackedBlock.h"
#include "base/BaseStream.h"

CDspInflatedData::CDspInflatedData(CBaseStreamIn& stream)
{
    uint32_t uncompressedSize = 0;
    uint32_t compressedSize = 0;
    if (!BaseReadChecked(stream, uncompressedSize) || !BaseReadChecked(stream, compressedSize) ||
        !BaseReadCheckedSpace(stream, compressedSize))
        return;
    std::vector<uint8_t> compressed(compressedSize);
    if (compressedSize > 0)
        stream.Read(compressed.data(), compressedSize);
    Inflate(compressed.data(), compressedSize, uncompressedSize);
}

CDspInflatedData::CDspInflatedData(const void* compressed, uint32_t compressedSize, uint32_t uncompressedSize)
{
    if (compressed == nullptr && compressedSize > 0)
        return;
    Inflate(static_cast<const uint8_t*>(compressed), compressedSize, uncompressedSize);
}

CDspInflatedData::~CDspInflatedData() = default;

void CDspInflatedData::Inflate(const uint8_t* compressed, uint32_t compressedSize, uint32_t uncompressedSize)
{
    if (uncompressedSize > kMaxBytes || uint64_t(uncompressedSize) > uint64_t(compressedSize) * kMaxRatio)
        return;
    CBasePackedBlock block(compressed, compressedSize, uncompressedSize);
    size_ = block.GetSize();
    data_ = block.TakeData();
}
