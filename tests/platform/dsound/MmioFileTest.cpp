/*
 * Checks the mmio calls on two kinds of source: a RIFF image built in memory and a file on disk.
 * PutU32 and PutChunk write the image, Nested arranges it, and OpenMemory opens it for the
 * chunk-walking test. The disk test reads through the handle's buffer pointers instead of
 * mmioRead. Both tests depend on the position the previous call left, so their steps cannot be
 * freely reordered.
 */
#include "platform/dsound/mmsystem.h"
#include "tests/support/DiskFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

void PutU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

void PutChunk(std::vector<uint8_t>& out, const char* id, const std::vector<uint8_t>& data, uint32_t claimed = ~0u)
{
    out.insert(out.end(), id, id + 4);
    // The default ~0u means the real length is written; another value goes into the size field as
    // given, while the data stays whole. The pad byte is not counted: three bytes are stored as
    // size 3 but take up four.
    PutU32(out, claimed != ~0u ? claimed : uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() % 2 != 0)
        out.push_back(0);
}

// RIFF "TEST" { "odd " (3 bytes, padded), "LIST" "INFO" { "name" }, "last" },
// then a chunk outside the RIFF chunk.
std::vector<uint8_t> Nested()
{
    // Resulting file offsets: form type at 8, "odd " at 12, "LIST" at 24, "last" at 46 and "out "
    // at 58, where the RIFF chunk ends (8 + 50).
    std::vector<uint8_t> list = {'I', 'N', 'F', 'O'};
    PutChunk(list, "name", {'a', 'b'});
    std::vector<uint8_t> form = {'T', 'E', 'S', 'T'};
    PutChunk(form, "odd ", {1, 2, 3});
    PutChunk(form, "LIST", list);
    PutChunk(form, "last", {9, 8, 7, 6});
    std::vector<uint8_t> file;
    PutChunk(file, "RIFF", form);
    PutChunk(file, "out ", {5});
    return file;
}

HMMIO OpenMemory(std::vector<uint8_t>& bytes)
{
    MMIOINFO info = {};
    info.fccIOProc = FOURCC_MEM;
    // The handle gets a pointer into the caller's vector, so the vector must not be resized or
    // destroyed while the file is open.
    info.pchBuffer = reinterpret_cast<char*>(bytes.data());
    info.cchBuffer = LONG(bytes.size());
    return mmioOpenA(nullptr, &info, MMIO_ALLOCBUF);
}

TEST(MmioFileTest, DescendFindsChunksWithinTheirParentOnly)
{
    std::vector<uint8_t> bytes = Nested();
    HMMIO file = OpenMemory(bytes);
    ASSERT_NE(file, nullptr);
    MMCKINFO riff = {};
    riff.fccType = mmioFOURCC('T', 'E', 'S', 'T');
    ASSERT_EQ(mmioDescend(file, &riff, nullptr, MMIO_FINDRIFF), MMSYSERR_NOERROR);
    // The data offset follows the 8 bytes of id and size; the position is also past the form type,
    // at 12.
    EXPECT_EQ(riff.dwDataOffset, 8u);
    EXPECT_EQ(mmioSeek(file, 0, SEEK_CUR), 12);

    MMCKINFO chunk = {};
    chunk.ckid = mmioFOURCC('l', 'a', 's', 't');
    ASSERT_EQ(mmioDescend(file, &chunk, &riff, MMIO_FINDCHUNK), MMSYSERR_NOERROR);
    EXPECT_EQ(chunk.cksize, 4u);
    char data[8] = {};
    EXPECT_EQ(mmioRead(file, data, 8), 8);  // reads on past the chunk: mmioRead knows no chunks
    EXPECT_EQ(data[0], 9);

    // "out " lies after the RIFF chunk: not found from its start.
    mmioSeek(file, 12, SEEK_SET);
    chunk.ckid = mmioFOURCC('o', 'u', 't', ' ');
    EXPECT_EQ(mmioDescend(file, &chunk, &riff, MMIO_FINDCHUNK), MMIOERR_CHUNKNOTFOUND);

    // The odd chunk's pad byte is skipped when ascending.
    mmioSeek(file, 12, SEEK_SET);
    MMCKINFO odd = {};
    ASSERT_EQ(mmioDescend(file, &odd, &riff, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(odd.ckid, mmioFOURCC('o', 'd', 'd', ' '));
    // Moves to 12 + 8 + 3 + 1 = 24, the LIST header. Stopping at 23 would make the next descend
    // misread it.
    ASSERT_EQ(mmioAscend(file, &odd, 0), MMSYSERR_NOERROR);
    MMCKINFO list = {};
    list.fccType = mmioFOURCC('I', 'N', 'F', 'O');
    ASSERT_EQ(mmioDescend(file, &list, &riff, MMIO_FINDLIST), MMSYSERR_NOERROR);
    MMCKINFO name = {};
    ASSERT_EQ(mmioDescend(file, &name, &list, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(name.ckid, mmioFOURCC('n', 'a', 'm', 'e'));
    EXPECT_EQ(mmioSeek(file, -1, SEEK_SET), -1);
    EXPECT_EQ(mmioClose(file, 0), MMSYSERR_NOERROR);
}

TEST(MmioFileTest, TheIoBufferWindowWalksADiskFile)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "dunmarch-mmio-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    std::vector<uint8_t> bytes(20000);
    // The period 251 is prime, so a window misplaced by a power of two shows up: 8192 bytes off
    // changes each value, as 8192 % 251 is 160.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i % 251);
    TestWriteDiskFile(pattern + "/Data.bin", bytes);
    // Backslash and different letter case on purpose: the open must still find Data.bin.
    std::string path = pattern + "\\data.BIN";
    HMMIO file = mmioOpenA(path.data(), nullptr, MMIO_ALLOCBUF);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(mmioSeek(file, 100, SEEK_SET), 100);
    MMIOINFO info = {};
    ASSERT_EQ(mmioGetInfo(file, &info, 0), MMSYSERR_NOERROR);
    size_t at = 100;
    bool same = true;
    while (at < bytes.size()) {
        if (info.pchNext >= info.pchEndRead) {
            ASSERT_EQ(mmioAdvance(file, &info, MMIO_READ), MMSYSERR_NOERROR);
            // An empty window after a successful advance means end of file; without this check the
            // loop would read past pchEndRead.
            if (info.pchNext >= info.pchEndRead)
                break;
        }
        same = same && uint8_t(*info.pchNext++) == bytes[at];
        ++at;
    }
    EXPECT_TRUE(same);
    EXPECT_EQ(at, bytes.size());
    ASSERT_EQ(mmioAdvance(file, &info, MMIO_READ), MMSYSERR_NOERROR);
    EXPECT_EQ(info.pchNext, info.pchEndRead);
    // Hands the locally moved pchNext back to the handle, so that the seek below reports 20000.
    ASSERT_EQ(mmioSetInfo(file, &info, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(mmioSeek(file, 0, SEEK_CUR), 20000);
    mmioClose(file, 0);

    MMIOINFO failed = {};
    std::string missing = pattern + "\\none.bin";
    EXPECT_EQ(mmioOpenA(missing.data(), &failed, MMIO_ALLOCBUF), nullptr);
    EXPECT_EQ(failed.wErrorRet, MMIOERR_FILENOTFOUND);
    std::error_code ignored;
    std::filesystem::remove_all(pattern, ignored);
}

}  // namespace
