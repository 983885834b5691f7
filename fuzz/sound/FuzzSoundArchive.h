// A memory archive mounted in the file system for one input of the sound
// file targets: the input under each name given, served as the game's pak
// files serve sounds, and unmounted again at the end of the input. The
// names share one stored copy of the input (inputs run to a megabyte).
#pragma once

#include "filesystem/FsFileSystem.h"
#include "filesystem/FsPak.h"
#include "fuzz/FuzzSupport.h"
#include "tools/ToolPakWriter.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CFuzzSoundArchive {
public:
    CFuzzSoundArchive(const std::vector<std::string>& names, const uint8_t* data, size_t size)
    {
        CToolPakWriter writer;
        writer.AddFile(names.front(), std::vector<uint8_t>(data, data + size));
        for (size_t i = 1; i < names.size(); ++i)
            writer.AddSharedFile(names[i], names.front());
        bytes = writer.Build();
        pak = std::make_unique<CFsPak>(bytes.data(), bytes.size());
        FuzzCheck(pak->IsOpen() && CFsFileSystem::GetInstance()->MountPak(pak.get()));
    }
    ~CFuzzSoundArchive() { CFsFileSystem::GetInstance()->UnmountPak(pak.get()); }
    CFuzzSoundArchive(const CFuzzSoundArchive&) = delete;
    CFuzzSoundArchive& operator=(const CFuzzSoundArchive&) = delete;

private:
    std::vector<uint8_t> bytes;
    std::unique_ptr<CFsPak> pak;
};
