// A memory archive mounted in the file system for one input of the sound
// file targets: the input under each name given, served as the game's pak
// files serve sounds, and unmounted again at the end of the input.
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
        for (const std::string& name : names)
            writer.AddFile(name, std::vector<uint8_t>(data, data + size));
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
