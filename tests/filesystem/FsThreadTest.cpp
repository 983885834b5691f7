// Streams on entries of one archive share the archive's read position; each
// stream must still see its own position, from any thread.
#include "FsTestSupport.h"

#include "filesystem/FsFileInput.h"
#include "filesystem/FsPak.h"
#include "tools/ToolPakWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Opens several streams on one mounted archive and has them read in turns or freely, comparing
// each chunk with the generated pattern at the stream's own position. A position leaking from one
// stream to another shows up as a chunk with the wrong bytes. Worker threads only count
// mismatches, and the main thread checks the counts after joining them.
constexpr uint32_t kEntrySize = 64 * 1024;
// The entry size is a multiple of this, 1024 chunks, so reads of whole chunks end exactly at the
// entry's end.
constexpr uint32_t kChunk = 64;

class FsThreadTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        CToolPakWriter writer;
        writer.AddFile("data\\first.bin", FsTest::Pattern(kEntrySize, 1));
        writer.AddFile("data\\second.bin", FsTest::Pattern(kEntrySize, 2));
        const std::vector<uint8_t> bytes = writer.Build();
        // The parameter chooses the source: true writes the archive to the working folder and
        // opens it by name, false opens the same bytes from memory.
        if (GetParam()) {
            ASSERT_TRUE(ToolWriteFile("data.pak", bytes));
            pak = std::make_unique<CFsPak>("data.pak");
        } else {
            pak = std::make_unique<CFsPak>(bytes.data(), bytes.size());
        }
        ASSERT_TRUE(pak->IsOpen());
        CFsFileSystem::GetInstance()->MountPak(pak.get());
    }

    FsTest::CTemporaryFolder folder;
    FsTest::CRecorder recorder;
    std::unique_ptr<CFsPak> pak;
};

// Reads the stream chunk by chunk and counts chunks that differ from the
// entry's bytes at the stream's own position.
uint32_t ReadChunk(CFsFileInput& input, const std::vector<uint8_t>& expected)
{
    // Has to be taken before the read, which moves the position on.
    const uint32_t position = input.Tell();
    uint8_t chunk[kChunk];
    input.Read(chunk, kChunk);
    return std::equal(chunk, chunk + kChunk, expected.begin() + position) ? 0 : 1;
}

TEST_P(FsThreadTest, TwoStreamsOnOneEntryReadAlternatelyFromTwoThreads)
{
    const std::vector<uint8_t> expected = FsTest::Pattern(kEntrySize, 1);
    CFsFileInput first("data/first.bin", false);
    // Another spelling of the same path, so both streams stand on one entry.
    CFsFileInput second("DATA\\FIRST.BIN", false);
    // Each stream covers one half, 512 chunks, so their positions stay half an entry apart.
    second.Seek(kEntrySize / 2);

    // Strict turns: thread 0 reads, then thread 1, and so on, so the archive's
    // position always stands where the other stream left it.
    std::atomic<int> turn{0};
    std::atomic<bool> done[2] = {false, false};
    uint32_t mismatches[2] = {0, 0};
    const auto run = [&](int self, CFsFileInput& input, uint32_t end) {
        while (input.Tell() < end) {
            // The done flag releases a stream from waiting for a turn that an already finished
            // partner would not hand back.
            while (turn.load(std::memory_order_acquire) != self && !done[1 - self].load())
                std::this_thread::yield();
            // Each thread writes only its own counter, and the counters are read after the joins,
            // so they need not be atomic.
            mismatches[self] += ReadChunk(input, expected);
            turn.store(1 - self, std::memory_order_release);
        }
        done[self].store(true);
    };
    std::thread a(run, 0, std::ref(first), kEntrySize / 2);
    std::thread b(run, 1, std::ref(second), kEntrySize);
    a.join();
    b.join();

    EXPECT_EQ(0u, mismatches[0]);
    EXPECT_EQ(0u, mismatches[1]);
    EXPECT_EQ(kEntrySize / 2, first.Tell());
    EXPECT_EQ(kEntrySize, second.Tell());
    EXPECT_TRUE(recorder.Reports().empty());
}

TEST_P(FsThreadTest, StreamsOnSeveralEntriesReadFreelyFromSeveralThreads)
{
    const std::vector<uint8_t> expected[2] = {FsTest::Pattern(kEntrySize, 1), FsTest::Pattern(kEntrySize, 2)};
    std::atomic<uint32_t> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop changes it while the threads run.
        threads.emplace_back([&, t] {
            CFsFileInput input(t % 2 == 0 ? "data\\first.bin" : "data\\second.bin", false);
            // The starts are 0, 192, 384 and 576, whole chunks, so each stream runs out exactly at
            // the end. Threads 0 and 2 share one entry, 1 and 3 the other.
            input.Seek(uint32_t(t) * kChunk * 3);
            while (input.Available() >= kChunk)
                mismatches += ReadChunk(input, expected[t % 2]);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0u, mismatches.load());
    EXPECT_TRUE(recorder.Reports().empty());
}

INSTANTIATE_TEST_SUITE_P(MemoryAndDisk, FsThreadTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Disk" : "Memory"; });

TEST(FsThreadSingle, TwoStreamsOnOneEntryReadAlternatelyEachSeeTheirOwnPosition)
{
    FsTest::CTemporaryFolder folder;
    CToolPakWriter writer;
    writer.AddFile("a.txt", FsTest::Bytes("abcdefgh"));
    ASSERT_TRUE(ToolWriteFile("a.pak", writer.Build()));
    CFsPak pak("a.pak");
    CFsFileSystem::GetInstance()->MountPak(&pak);

    CFsFileInput first("a.txt", false);
    CFsFileInput second("a.txt", false);
    std::string read;
    for (int i = 0; i < 4; ++i) {
        char c = 0;
        first.Read(&c, 1);
        read += c;
        second.Read(&c, 1);
        read += c;
    }
    // With a position shared between the streams the eight reads would give "abcdefgh" instead of
    // each letter twice.
    EXPECT_EQ("aabbccdd", read);
}

}  // namespace
