// Archives and file streams opened from disk: the bytes are written to a
// file, which is then opened as a disk archive (first byte even) or read as
// a plain file (odd). Entries are checked byte for byte against the archive;
// a plain file's reads, seeks, skips and sub-streams deliver the file's
// bytes, and a read past its end fails and is reported.
// fuzz max_len: 1048576
#include "base/BaseExit.h"
#include "filesystem/FsFileInput.h"
#include "filesystem/FsFileSystem.h"
#include "filesystem/FsPak.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/filesystem/FuzzPakEntries.h"
#include "tools/ToolPakWriter.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

void IgnoreExit(int32_t)
{
}

int32_t readFailures = 0;

void CountError(void*, int32_t code, bool, const std::string&)
{
    if (code == CFsFileSystem::kErrorRead)
        ++readFailures;
}

// One file in a folder of the process's own.
const std::string& FilePath()
{
    static const std::string path = FuzzMakeTemporaryFolder("dunmarch-disk-fuzz-") + "input.bin";
    return path;
}

bool WriteFile(const uint8_t* data, size_t size)
{
    FILE* file = std::fopen(FilePath().c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = size == 0 || std::fwrite(data, size, 1, file) == 1;
    return std::fclose(file) == 0 && written;
}

void RemoveFile()
{
    std::remove(FilePath().c_str());
}

// Reads the plain file through the operations the first bytes choose.
void CheckPlainFile(const uint8_t* file, uint32_t size, const uint8_t* ops, size_t opCount)
{
    CFsFileInput input(FilePath(), false);
    FuzzCheck(input.IsOpen() && input.GetSize() == size);
    std::vector<uint8_t> bytes(256);
    for (size_t i = 0; i < opCount && input.IsOpen(); ++i) {
        const uint32_t tell = input.Tell();
        const uint32_t amount = ops[i] >> 2;
        switch (ops[i] & 3) {
        case 0: {
            const int32_t failuresBefore = readFailures;
            input.Read(bytes.data(), amount);
            if (uint64_t(tell) + amount <= size) {
                FuzzCheck(input.IsOpen() && input.Tell() == tell + amount);
                FuzzCheck(amount == 0 || std::memcmp(bytes.data(), file + tell, amount) == 0);
            } else {
                FuzzCheck(!input.IsOpen() && readFailures == failuresBefore + 1);
            }
            break;
        }
        case 1: input.Seek(amount * 3); break;
        case 2: input.Skip(amount); break;
        default: {
            std::unique_ptr<CBaseStreamInSeekable> window(input.CreateSubStream(amount, amount + 5));
            FuzzCheck(window != nullptr);
            const uint64_t available = window->Available();
            FuzzCheck(available == (amount < size ? std::min<uint64_t>(amount + 5, size - amount) : 0));
            if (available != 0) {
                window->Read(bytes.data(), uint32_t(available));
                FuzzCheck(std::memcmp(bytes.data(), file + amount, size_t(available)) == 0);
            }
            FuzzCheck(input.Tell() == tell);
            break;
        }
        }
    }
}

}  // namespace

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    CToolPakWriter writer;
    std::vector<uint8_t> content(300);
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = uint8_t(i * 13 + 1);
    writer.AddFile("a", content);
    writer.AddFile("a.b", {1, 2, 3});
    writer.AddFile("a\\b", std::vector<uint8_t>(content.begin(), content.begin() + 40));
    const std::vector<uint8_t> archive = writer.Build();
    seeds.Add("archive", 4, archive);
    seeds.Add("archive-overrun", 6, std::vector<uint8_t>(archive.begin(), archive.end() - 100));
    // Plain file: a count of operation bytes, the operations, then the file.
    std::vector<uint8_t> plain = {5, 4 * 10, 1 + 4 * 2, 4 * 20, 3 + 4 * 7, 2 + 4 * 1};
    plain.insert(plain.end(), content.begin(), content.end());
    seeds.Add("plain", 1, plain);
}

// The names the target looks up, and their lengths as the table stores them.
void FuzzWriteDictionary(CFuzzDictionary& dictionary)
{
    dictionary.Comment("Names looked up, and their lengths.");
    for (const char* name : kFuzzPakNames) {
        dictionary.Add(std::string(name));
        dictionary.AddUInt32(uint32_t(std::string(name).size()));
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool hooked = [] {
        BaseSetExitHook(&IgnoreExit);
        CFsFileSystem::GetInstance()->SetErrorCallback(&readFailures, &CountError);
        std::atexit(&RemoveFile);
        return true;
    }();
    (void)hooked;
    if (size < 1 || size > FUZZ_MAX_LEN)
        return 0;

    if ((data[0] & 1) == 0) {
        if (!WriteFile(data + 1, size - 1))
            return 0;
        CFsPak pak(FilePath());
        CFsFileSystem* fileSystem = CFsFileSystem::GetInstance();
        FuzzCheck(fileSystem->MountPak(&pak) == pak.IsOpen());
        if (pak.IsOpen()) {
            FuzzCheck(pak.GetArchiveSize() == size - 1);
            FuzzCheckPakEntries(data + 1, size - 1, 1u + (data[0] >> 1) * 29u);
            fileSystem->UnmountPak(&pak);
        }
        return 0;
    }
    const size_t opCount = size > 1 ? std::min<size_t>(data[1], size - 2) : 0;
    const uint8_t* file = data + 2 + opCount;
    const size_t fileSize = size >= 2 + opCount ? size - 2 - opCount : 0;
    if (size < 2 || !WriteFile(file, fileSize))
        return 0;
    CheckPlainFile(file, uint32_t(fileSize), data + 2, opCount);
    return 0;
}
