#include "filesystem/FsDecipher.h"

#include "base/BaseMemoryStream.h"

#include <crypto++/aes.h>
#include <crypto++/modes.h>

#include <algorithm>
#include <memory>

namespace {

// Blocks are independent, so they are deciphered a batch at a time: one read,
// one call into the cipher (which pipelines the blocks), one write. From
// memory a batch that stays in the first-level cache is fastest; from other
// streams a larger one saves read calls.
constexpr uint32_t kMemoryBatchSize = 4 * 1024;
constexpr uint32_t kStreamBatchSize = 64 * 1024;

}  // namespace

bool FsDecipherContainer(const uint8_t* key, CBaseStreamIn& input, CBaseStreamOut& output)
{
    if (input.Available() < kFsContainerHeaderSize) {
        // The stream reports the short read in its own way.
        uint8_t header[kFsContainerHeaderSize];
        input.Read(header, kFsContainerHeaderSize);
        return false;
    }
    uint8_t unusedByte = 0;
    uint32_t unused = 0;
    uint32_t plainLength = 0;
    input.ReadUInt8(unusedByte).ReadUInt8(unusedByte).ReadUInt32(unused).ReadUInt32(plainLength);
    if (plainLength == 0)
        return true;

    CryptoPP::ECB_Mode<CryptoPP::AES>::Decryption cipher(key, kFsContainerKeyLength);
    const uint64_t blockBytes =
        (uint64_t(plainLength) + kFsContainerBlockSize - 1) / kFsContainerBlockSize * kFsContainerBlockSize;

    // A memory stream is deciphered where it lies, which saves one copy of
    // every byte (the application deciphers a file it has read whole).
    CBaseMemoryStreamIn* memory = dynamic_cast<CBaseMemoryStreamIn*>(&input);
    const uint32_t batchSize = memory != nullptr ? kMemoryBatchSize : kStreamBatchSize;
    // One batch at most, whatever the header claims.
    const uint32_t bufferSize = uint32_t(std::min<uint64_t>(batchSize, blockBytes));
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[bufferSize]);

    uint64_t done = 0;
    while (done < blockBytes) {
        const uint32_t batch = uint32_t(std::min<uint64_t>(bufferSize, blockBytes - done));
        if (input.Available() < batch) {
            input.Read(buffer.get(), batch);
            return false;
        }
        if (memory != nullptr) {
            cipher.ProcessData(buffer.get(), memory->GetData() + memory->Tell(), batch);
            memory->Skip(batch);
        } else {
            input.Read(buffer.get(), batch);
            cipher.ProcessData(buffer.get(), buffer.get(), batch);
        }
        output.Write(buffer.get(), uint32_t(std::min<uint64_t>(batch, plainLength - done)));
        done += batch;
    }
    return true;
}
