// The set's files as seeds of the fuzz targets of their readers: a target
// that reads a kind of file starts from the files the game really gets.
#pragma once

#include "tools/demodata/DemoDataSet.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Tools::Demo {

// The files of one part of the set (AddStartupFiles, AddInterfaceFiles or
// AddMediaFiles) that pick takes and that are no longer than maxLength, in
// the order the part adds them. Each part is made once per process.
std::vector<SDemoFile> DemoSeedFiles(void (*part)(CDemoSet&), const std::function<bool(const SDemoFile&)>& pick,
                                     size_t maxLength);
// Those whose path ends in the suffix: ".jff", "_quests.txt".
std::vector<SDemoFile> DemoSeedFiles(void (*part)(CDemoSet&), const std::string& suffix, size_t maxLength);

// The first file of each folder: for kinds of which the set holds many
// alike (the voices' lines), where a few seeds do what all would.
std::vector<SDemoFile> DemoFirstOfEachFolder(const std::vector<SDemoFile>& files);

// "demo-" and the path with '\' as '-': "demo-interface-universe.jff".
std::string DemoSeedName(const std::string& path);

// The sounds of the media part: the first of each folder of its ".wav"
// files, then of its ".mp3" ones, no longer than maxLength.
std::vector<SDemoFile> DemoSoundSeedFiles(size_t maxLength);

// Adds the files as seeds named by DemoSeedName; TSeeds is the fuzz
// targets' seed list, Add(name, bytes).
template <typename TSeeds>
void AddDemoSeeds(TSeeds& seeds, const std::vector<SDemoFile>& files)
{
    for (const SDemoFile& file : files)
        seeds.Add(DemoSeedName(file.path), file.bytes);
}
// The files of a part that pick (a path ending or a test) takes.
template <typename TSeeds, typename TPick>
void AddDemoSeeds(TSeeds& seeds, void (*part)(CDemoSet&), const TPick& pick, size_t maxLength)
{
    AddDemoSeeds(seeds, DemoSeedFiles(part, pick, maxLength));
}
// The same with a leading selector byte, Add(name, first, bytes); the
// files are then at most one byte shorter than the target takes.
template <typename TSeeds, typename TPick>
void AddDemoSeeds(TSeeds& seeds, uint8_t first, void (*part)(CDemoSet&), const TPick& pick, size_t maxLength)
{
    for (const SDemoFile& file : DemoSeedFiles(part, pick, maxLength))
        seeds.Add(DemoSeedName(file.path), first, file.bytes);
}

}  // namespace Tools::Demo
