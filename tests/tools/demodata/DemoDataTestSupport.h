// What the demo data set's tests share: a fresh folder, a part of the set
// written loose, the set looked up and changed, the archives read back, and
// the stored names of a pak read from its table.
#pragma once

#include "base/BaseMemoryStream.h"
#include "filesystem/FsDecipher.h"
#include "tests/support/DiskFiles.h"
#include "tools/demodata/DemoDataSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace DemoDataTest {

// A fresh folder under TMPDIR, removed with its content at the end.
class CTemporaryFolder {
public:
    CTemporaryFolder()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/demodata.XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr)
            path = pattern;
    }
    ~CTemporaryFolder()
    {
        std::error_code error;
        if (!path.empty())
            std::filesystem::remove_all(path, error);
    }
    CTemporaryFolder(const CTemporaryFolder&) = delete;
    CTemporaryFolder& operator=(const CTemporaryFolder&) = delete;

    const std::string& Path() const { return path; }
    std::string operator/(const std::string& name) const { return path + "/" + name; }

private:
    std::string path;
};

// The files of a set written loose under a fresh folder's "bin_win32/",
// which is the working folder while it lives: the game then reads them as
// it reads loose files.
class CLooseSet {
public:
    explicit CLooseSet(const Tools::Demo::CDemoSet& set)
    {
        for (const Tools::Demo::SDemoFile& file : set.Files())
            Write(file.path, file.bytes);
        std::error_code error;
        previous = std::filesystem::current_path(error);
        if (!error && !folder.Path().empty())
            std::filesystem::current_path(folder.Path(), error);
        entered = !error && !folder.Path().empty();
    }
    ~CLooseSet()
    {
        std::error_code error;
        if (entered)
            std::filesystem::current_path(previous, error);
    }
    CLooseSet(const CLooseSet&) = delete;
    CLooseSet& operator=(const CLooseSet&) = delete;

    // False when the folder could not be made or entered.
    bool Entered() const { return entered; }

    // Where a set path ('\' between folders) lies on disk.
    std::string DiskPath(const std::string& path) const
    {
        std::string relative = path;
        std::replace(relative.begin(), relative.end(), '\\', '/');
        return folder / ("bin_win32/" + relative);
    }
    void Write(const std::string& path, const std::vector<uint8_t>& bytes) const
    {
        TestWriteDiskFile(DiskPath(path), bytes);
    }

private:
    CTemporaryFolder folder;
    std::filesystem::path previous;
    bool entered = false;
};

// A suite over one part of the set (AddStartupFiles, AddInterfaceFiles or
// AddMediaFiles), made once and written loose for all its tests.
template <void (*Part)(Tools::Demo::CDemoSet&)>
class CLoosePartTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        set = new Tools::Demo::CDemoSet;
        Part(*set);
        loose = new CLooseSet(*set);
        ASSERT_TRUE(loose->Entered());
    }
    static void TearDownTestSuite()
    {
        delete loose;
        loose = nullptr;
        delete set;
        set = nullptr;
    }

    static inline Tools::Demo::CDemoSet* set = nullptr;
    static inline CLooseSet* loose = nullptr;
};

// The set's file of a path; null when it has none.
inline const Tools::Demo::SDemoFile* FindFile(const Tools::Demo::CDemoSet& set, const std::string& path)
{
    for (const Tools::Demo::SDemoFile& file : set.Files())
        if (file.path == path)
            return &file;
    return nullptr;
}

// The set with one file left out (bytes null) or its bytes replaced.
inline Tools::Demo::CDemoSet Changed(const Tools::Demo::CDemoSet& set, const std::string& path,
                                     const std::vector<uint8_t>* bytes)
{
    Tools::Demo::CDemoSet changed;
    for (Tools::Demo::SDemoFile file : set.Files()) {
        if (file.path == path) {
            if (bytes == nullptr)
                continue;
            file.bytes = *bytes;
        }
        changed.Add(file);
    }
    return changed;
}

// A part made again has the same files in the same order, byte for byte.
inline void ExpectSameFiles(const Tools::Demo::CDemoSet& again, const Tools::Demo::CDemoSet& set)
{
    ASSERT_EQ(again.Files().size(), set.Files().size());
    for (size_t i = 0; i < again.Files().size(); ++i) {
        EXPECT_EQ(again.Files()[i].path, set.Files()[i].path);
        EXPECT_TRUE(again.Files()[i].bytes == set.Files()[i].bytes) << again.Files()[i].path;
    }
}

// The plain pak of a container; empty when it cannot be deciphered.
inline std::vector<uint8_t> Decipher(const std::vector<uint8_t>& container, const std::string& key)
{
    CBaseMemoryStreamIn in(container.data(), uint32_t(container.size()), false, false);
    CBaseMemoryStreamOut out(uint32_t(container.size()));
    if (!FsDecipherContainer(reinterpret_cast<const uint8_t*>(key.data()), in, out))
        return {};
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.Tell());
}

// Every stored file name of a pak as directory + name, read from its table
// (directory records of 16 bytes and a name, file records of 28 bytes and a
// name). The archive reader only answers lookups, which lower-case the query
// and so cannot tell whether a stored name is lower case.
inline std::vector<std::string> StoredNames(const std::vector<uint8_t>& pak)
{
    std::vector<std::string> names;
    CBaseMemoryStreamIn in(pak.data(), uint32_t(pak.size()), false, false);
    uint32_t unused = 0;
    uint32_t tableEnd = 0;
    uint32_t directories = 0;
    in.ReadUInt32(unused).ReadUInt32(unused).ReadUInt32(tableEnd).ReadUInt32(unused);
    in.ReadUInt32(directories).ReadUInt32(unused);
    auto readName = [&in](uint32_t length) {
        std::string name(length, '\0');
        if (length != 0)
            in.Read(name.data(), length);
        return name.substr(0, name.find('\0'));
    };
    for (uint32_t d = 0; d < directories && in.Tell() < tableEnd; ++d) {
        uint32_t nameLength = 0;
        uint32_t files = 0;
        in.ReadUInt32(unused).ReadUInt32(nameLength).ReadUInt32(files).ReadUInt32(unused);
        const std::string directory = readName(nameLength);
        for (uint32_t f = 0; f < files && in.Tell() < tableEnd; ++f) {
            uint32_t fileNameLength = 0;
            uint64_t size = 0;
            uint64_t offset = 0;
            in.ReadUInt32(fileNameLength).ReadUInt64(size).ReadUInt64(offset).ReadUInt32(unused).ReadUInt32(unused);
            names.push_back(directory + readName(fileNameLength));
        }
    }
    return names;
}

}  // namespace DemoDataTest
