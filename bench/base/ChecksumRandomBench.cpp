// The checksum against zlib's CRC-32 over 64 MiB (the same table, only the
// start and end values differ) and the game generator against the standard
// library's MT19937.
// goal: 1.0x BM_ZlibCrc32 for BM_Checksum32
// goal: 1.1x BM_StdMt19937 for BM_BaseRandom
#include "base/BaseChecksum.h"
#include "base/BaseRandom.h"

#include <benchmark/benchmark.h>

#include <zlib.h>

#include <random>
#include <vector>

namespace {

constexpr size_t bufferSize = size_t(64) << 20;

const std::vector<uint8_t>& Buffer()
{
    static const std::vector<uint8_t> buffer = [] {
        std::vector<uint8_t> bytes(bufferSize);
        std::mt19937 generator(1);
        for (uint8_t& b : bytes)
            b = uint8_t(generator());
        return bytes;
    }();
    return buffer;
}

void BM_Checksum32(benchmark::State& state)
{
    const std::vector<uint8_t>& buffer = Buffer();
    for (auto _ : state) {
        CBaseChecksum32 checksum(0);
        checksum.Write(buffer.data(), uint32_t(buffer.size()));
        benchmark::DoNotOptimize(checksum.GetValue());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buffer.size()));
}
BENCHMARK(BM_Checksum32)->Unit(benchmark::kMillisecond);

void BM_ZlibCrc32(benchmark::State& state)
{
    const std::vector<uint8_t>& buffer = Buffer();
    for (auto _ : state) {
        uLong crc = crc32(0, buffer.data(), uInt(buffer.size()));
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buffer.size()));
}
BENCHMARK(BM_ZlibCrc32)->Unit(benchmark::kMillisecond);

constexpr int drawsPerRound = 1 << 16;

void BM_BaseRandom(benchmark::State& state)
{
    CBaseRandom random(5489);
    for (auto _ : state) {
        uint32_t sum = 0;
        for (int i = 0; i < drawsPerRound; ++i)
            sum += random.NextUInt32();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * drawsPerRound);
}
BENCHMARK(BM_BaseRandom);

void BM_StdMt19937(benchmark::State& state)
{
    std::mt19937 random(5489);
    for (auto _ : state) {
        uint32_t sum = 0;
        for (int i = 0; i < drawsPerRound; ++i)
            sum += random();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * drawsPerRound);
}
BENCHMARK(BM_StdMt19937);

}  // namespace
