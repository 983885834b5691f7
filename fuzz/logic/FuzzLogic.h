// What the logic fuzz targets share: a quiet log, a stream's or an object's
// chunk's bytes, the check that a saved chunk loads back and saves the same
// bytes, a data root of the run's own and the section versions' words.
#pragma once

#include "base/BaseLog.h"
#include "base/BaseMemoryStream.h"
#include "fuzz/FuzzSupport.h"
#include "logic/level/LogicLevel.h"
#include "logic/world/FileObject.h"
#include "tools/ToolCharacterFiles.h"
#include "tools/ToolPakWriter.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

// Damaged input makes the loaders complain; that is expected, not news.
inline void FuzzQuietLog()
{
    static const bool quiet = [] {
        BaseSetLogSink(+[](const std::string&) {});
        return true;
    }();
    (void)quiet;
}

// What has been written to the stream.
inline std::vector<uint8_t> FuzzStreamBytes(const CBaseMemoryStreamOut& out)
{
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.Tell());
}

inline std::vector<uint8_t> FuzzChunk(const Logic::Kv::CFileObject& object, bool swap)
{
    CBaseMemoryStreamOut out;
    out.SetSwapBytes(swap);
    Logic::Kv::CFileObject::WriteChunk(out, object);
    return FuzzStreamBytes(out);
}

// The chunk without its tag and version, as the targets that write the
// header themselves take it.
inline std::vector<uint8_t> FuzzChunkBody(const Logic::Kv::CFileObject& object, bool swap)
{
    std::vector<uint8_t> bytes = FuzzChunk(object, swap);
    bytes.erase(bytes.begin(), bytes.begin() + 6);
    return bytes;
}

// `fresh` must take all of `bytes` and save exactly them again.
inline void FuzzCheckChunkReloads(const std::vector<uint8_t>& bytes, Logic::Kv::CFileObject& fresh, bool swap)
{
    CBaseMemoryStreamIn reread(bytes.data(), uint32_t(bytes.size()), false, swap);
    FuzzCheck(Logic::Kv::CFileObject::ReadChunk(reread, fresh) && reread.IsEnd());
    FuzzCheck(FuzzChunk(fresh, swap) == bytes);
}

// A data root of the run's own with a savegame folder and the perception
// file, beside the files `write` puts there; removed when the process ends.
struct SFuzzDataRoot {
    std::string root;
    std::string saves;

    SFuzzDataRoot(const char* prefix, bool (*write)(const std::string& root))
    {
        root = FuzzMakeTemporaryFolder(prefix);
        saves = root + "saves/";
        std::filesystem::create_directories(saves);
        const std::string perception = ToolPerceptionFileText();
        if (!write(root) ||
            !ToolWriteFile(root + "configs/perception.txt", std::vector<uint8_t>(perception.begin(), perception.end())))
            std::abort();
    }
    SFuzzDataRoot(const SFuzzDataRoot&) = delete;
    SFuzzDataRoot& operator=(const SFuzzDataRoot&) = delete;
};

// The section versions at which objects and paths begin.
inline void FuzzAddSectionVersions(CFuzzDictionary& dictionary)
{
    dictionary.Comment("Section versions where objects and paths begin.");
    for (uint32_t version : {Logic::CLevel::kObjectsVersion, Logic::CLevel::kPathsVersion,
                             Logic::CLevel::kPathsVersion + 1})
        dictionary.AddUInt32(version);
}
