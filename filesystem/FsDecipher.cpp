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
        input.RefuseRead(kFsContainerHeaderSize);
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

    // A memory stream is deciphered where it lies, and into a memory output
    // stream's own storage: no byte is copied on the way (the application
    // deciphers a file it has read whole into a memory stream).
    CBaseMemoryStreamIn* memory = dynamic_cast<CBaseMemoryStreamIn*>(&input);
    CBaseMemoryStreamOut* memoryOut = dynamic_cast<CBaseMemoryStreamOut*>(&output);
    const uint32_t batchSize = memory != nullptr ? kMemoryBatchSize : kStreamBatchSize;
    // One batch at most, whatever the header claims.
    const uint32_t bufferSize = uint32_t(std::min<uint64_t>(batchSize, blockBytes));
    std::unique_ptr<uint8_t[]> buffer;

    uint64_t done = 0;
    while (done < blockBytes) {
        const uint32_t batch = uint32_t(std::min<uint64_t>(bufferSize, blockBytes - done));
        const uint32_t plain = uint32_t(std::min<uint64_t>(batch, plainLength - done));
        if (input.Available() < batch) {
            input.RefuseRead(batch);
            return false;
        }
        // The last batch holds the dropped tail of the last block: it goes
        // through the block buffer, every other batch straight to the output.
        uint8_t* target = memoryOut != nullptr && plain == batch ? memoryOut->WriteSpace(batch) : nullptr;
        if (target == nullptr) {
            if (buffer == nullptr)
                buffer.reset(new uint8_t[bufferSize]);
            target = buffer.get();
        }
        if (memory != nullptr) {
            cipher.ProcessData(target, memory->GetData() + memory->Tell(), batch);
            memory->Skip(batch);
        } else {
            input.Read(target, batch);
            cipher.ProcessData(target, target, batch);
        }
        if (target == buffer.get())
            output.Write(target, plain);
        done += batch;
    }
    return true;
}
