// The set's files as seeds of the fuzz targets of their readers: a target
// that reads a kind of file starts from the files the game really gets.
#pragma once

#include "tools/demodata/DemoDataSet.h"

#include <cstddef>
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

bool DemoPathEndsWith(const std::string& path, const std::string& suffix);

}  // namespace Tools::Demo
