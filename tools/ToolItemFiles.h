// A small set of the six item description files, written as the game ships
// them, for the tests of the item readers and of the rules that need known
// items. What each entry must give is stated beside it in the fixture.
#pragma once

#include <string>
#include <vector>

struct SToolTextFile {
    std::string path;  // below the data root, e.g. "configs/weapons.txt"
    std::string text;
};

// Writes each file below rootPath (which ends with a separator, or is empty
// for the working folder), making the folders they lie in; false when a
// folder or file could not be made.
bool ToolWriteTextFiles(const std::string& rootPath, const std::vector<SToolTextFile>& files);

// Weapons 1 (rifle, default price 1505) and 2 (knife, price 80), attachment 3
// (default price 180), clothing 10 (vest, default price 310) and 11 (unknown
// part), items 17 (grenade) and 18 (medikit), ammunition 20 (box 30) and 21,
// consumable 30 and collectible 40 (stack size 10, price 50).
std::vector<SToolTextFile> ToolItemDescriptionFixture();

// ToolWriteTextFiles of the fixture.
bool ToolWriteItemDescriptionFixture(const std::string& rootPath);
