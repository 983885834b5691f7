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

// Weapons 1 (rifle, default price 1505) and 2 (knife, price 80), attachment 3
// (default price 180), clothing 10 (vest, default price 310) and 11 (unknown
// part), items 17 (grenade) and 18 (medikit), ammunition 20 (box 30) and 21,
// consumable 30 and collectible 40 (stack size 10, price 50).
std::vector<SToolTextFile> ToolItemDescriptionFixture();

// Writes the fixture below rootPath (which ends with a separator, or is
// empty for the working folder), making the "configs" folder; false when a
// file could not be written.
bool ToolWriteItemDescriptionFixture(const std::string& rootPath);
