// What the demo data set's tests share: a fresh folder, the archives read
// back, and the stored names of a pak read from its table.
#pragma once

#include "base/BaseMemoryStream.h"
#include "filesystem/FsDecipher.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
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

inline std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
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
