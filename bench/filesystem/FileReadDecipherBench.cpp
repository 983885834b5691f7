// A 64 MiB archive entry read in 64 KiB reads through the file system, against
// plain read(2) of the same bytes; and a 16 MiB container deciphered through
// the container reader, against Crypto++'s ECB decryption of the same buffer
// in one call. Both run warm: the archive is read once before measuring.
// goal: 1.2x BM_PlainRead64KiB/real_time for BM_PakEntryRead64KiB/real_time
// goal: 1.2x BM_CryptoppEcbDecrypt16MiB/real_time for BM_FsDecipherContainer16MiB/real_time
#include "base/BaseMemoryStream.h"
#include "filesystem/FsDecipher.h"
#include "filesystem/FsFileInput.h"
#include "filesystem/FsFileSystem.h"
#include "tools/ToolContainerWriter.h"
#include "tools/ToolPakWriter.h"

#include <benchmark/benchmark.h>

#include <crypto++/aes.h>
#include <crypto++/modes.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Keep this a multiple of kReadSize. Both read loops step by whole reads, 1024 of them here, and
// an uneven size would make the last one ask for bytes past the end of the entry.
constexpr uint32_t kEntrySize = 64u << 20;
constexpr uint32_t kReadSize = 64u << 10;
// Has to be a multiple of AES's 16-byte block, because the Crypto++ benchmark deciphers it in ECB
// mode without padding.
constexpr uint32_t kContainerPlainSize = 16u << 20;

const uint8_t benchKey[16] = {'b', 'e', 'n', 'c', 'h', '-', 'k', 'e', 'y', '-', '0', '1', '2', '3', '4', '5'};

std::vector<uint8_t> RandomBytes(uint32_t size)
{
    std::vector<uint8_t> bytes(size);
    // The fixed seed gives the same bytes on every run, so results can be compared between runs.
    std::mt19937 generator(7);
    for (uint8_t& b : bytes)
        b = uint8_t(generator());
    return bytes;
}

// One archive with one 64 MiB entry in a temporary folder, mounted for the
// whole program.
class CBenchArchive {
public:
    CBenchArchive()
    {
        // mkdtemp replaces the six trailing X's in place, which is why the folder is copied from
        // pattern only after the call.
        std::string pattern = (std::filesystem::temp_directory_path() / "dunmarch-fs-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        folder = pattern;
        path = folder + "/bench.pak";
        CToolPakWriter writer;
        writer.AddFile("data\\big.bin", RandomBytes(kEntrySize));
        if (!ToolWriteFile(path, writer.Build()))
            std::abort();
        // The order matters from here: the file must be completely written before it is opened,
        // and the pak mounted before the file system can find the entry whose offset PlainRead
        // seeks to.
        pak = std::make_unique<CFsPak>(path);
        CFsFileSystem::GetInstance()->MountPak(pak.get());
        offset = CFsFileSystem::GetInstance()->FindPakEntry("data\\big.bin").first->GetOffset();
    }
    ~CBenchArchive()
    {
        // The file system was handed a bare pointer, so the pak is unmounted before it is
        // destroyed, and the folder goes last, once the pak is gone.
        CFsFileSystem::GetInstance()->UnmountPak(pak.get());
        pak.reset();
        std::filesystem::remove_all(folder);
    }

    std::string folder;
    std::string path;
    std::unique_ptr<CFsPak> pak;
    uint64_t offset = 0;
};

CBenchArchive& Archive()
{
    // Built by the first benchmark that asks for it and kept until the program exits, so a run
    // limited to the container benchmarks never writes the 64 MiB archive.
    static CBenchArchive archive;
    return archive;
}

// Opens the entry anew on each pass, as PlainRead opens the archive, so both timings include one
// open. buffer must hold kReadSize bytes, and each read overwrites the last.
void ReadEntry(std::vector<uint8_t>& buffer)
{
    CFsFileInput input("data\\big.bin", false);
    for (uint32_t done = 0; done < kEntrySize; done += kReadSize)
        input.Read(buffer.data(), kReadSize);
    benchmark::DoNotOptimize(buffer.data());
}

void BM_PakEntryRead64KiB(benchmark::State& state)
{
    // Called only for its effect: the archive has to be mounted before ReadEntry opens the entry
    // by name.
    Archive();
    std::vector<uint8_t> buffer(kReadSize);
    ReadEntry(buffer);  // warm the cache
    for (auto _ : state)
        ReadEntry(buffer);
    // Counted in 64 bits, since 64 passes of 64 MiB already make 2^32 bytes.
    state.SetBytesProcessed(int64_t(state.iterations()) * kEntrySize);
}
BENCHMARK(BM_PakEntryRead64KiB)->Unit(benchmark::kMillisecond)->UseRealTime();

void PlainRead(const CBenchArchive& archive, std::vector<uint8_t>& buffer)
{
    const int descriptor = open(archive.path.c_str(), O_RDONLY | O_CLOEXEC);
    lseek(descriptor, off_t(archive.offset), SEEK_SET);
    for (uint32_t done = 0; done < kEntrySize; done += kReadSize) {
        // A short read counts as failure, so a pass never times fewer bytes than it reports. A
        // failed open ends here too, because read on descriptor -1 returns -1.
        if (read(descriptor, buffer.data(), kReadSize) != ssize_t(kReadSize))
            std::abort();
    }
    close(descriptor);
    benchmark::DoNotOptimize(buffer.data());
}

void BM_PlainRead64KiB(benchmark::State& state)
{
    const CBenchArchive& archive = Archive();
    std::vector<uint8_t> buffer(kReadSize);
    PlainRead(archive, buffer);
    for (auto _ : state)
        PlainRead(archive, buffer);
    state.SetBytesProcessed(int64_t(state.iterations()) * kEntrySize);
}
BENCHMARK(BM_PlainRead64KiB)->Unit(benchmark::kMillisecond)->UseRealTime();

const std::vector<uint8_t>& Container()
{
    // Enciphered once and shared, so both deciphering benchmarks work on the same bytes. Each
    // fetches it before its timed loop, which keeps the enciphering out of the measurement.
    static const std::vector<uint8_t> container = ToolEncipherContainer(benchKey, RandomBytes(kContainerPlainSize));
    return container;
}

void BM_FsDecipherContainer16MiB(benchmark::State& state)
{
    const std::vector<uint8_t>& container = Container();
    // The caller sizes the output for the expected content, as the
    // application does; it is reused between iterations.
    CBaseMemoryStreamOut out(kContainerPlainSize);
    for (auto _ : state) {
        CBaseMemoryStreamIn in(container.data(), uint32_t(container.size()), false, false);
        // Rewinds the reused output so that each pass writes over the previous content instead of
        // continuing after it.
        out.Seek(0);
        if (!FsDecipherContainer(benchKey, in, out))
            std::abort();
        benchmark::DoNotOptimize(out.GetBuffer());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kContainerPlainSize);
}
BENCHMARK(BM_FsDecipherContainer16MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CryptoppEcbDecrypt16MiB(benchmark::State& state)
{
    const std::vector<uint8_t>& container = Container();
    std::vector<uint8_t> out(kContainerPlainSize);
    for (auto _ : state) {
        // Made inside the loop so that setting up the key is timed here as well;
        // FsDecipherContainer is likewise given the raw key on every pass.
        CryptoPP::ECB_Mode<CryptoPP::AES>::Decryption cipher(benchKey, 16);
        // ProcessData knows nothing of the container's layout, so the header is skipped by hand
        // and only the enciphered content is passed.
        cipher.ProcessData(out.data(), container.data() + kFsContainerHeaderSize, kContainerPlainSize);
        benchmark::DoNotOptimize(out.data());
    }
    // Counts the content without the header, as the container benchmark does, so the two rates
    // compare directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * kContainerPlainSize);
}
BENCHMARK(BM_CryptoppEcbDecrypt16MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
