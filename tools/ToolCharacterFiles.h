// Small character and perception files, written as the game ships them,
// for the tests of the character database, the noise table and the world
// characters. What each entry must give is stated beside it in the fixture.
#pragma once

#include "tools/ToolItemFiles.h"

#include <string>
#include <vector>

// "configs/characters.txt": "Gunner" (faction 0, every kind of key, a
// fourth trait, starting items 1 and the unknown 999, RecruitAchievement 3),
// "Medic" (faction 1, a medikit and a vest), "Civilian" (faction 5, all
// defaults), "Hound" (gender 2, faction 2); "Broken" (relation index 2) and
// "Stray" (faction 9) are left out, and "Unquoted" has no block form.
std::string ToolCharacterFileText();
// "configs/perception.txt": the "Noise" lines 20 and 55 among other lines.
std::string ToolPerceptionFileText();

// With the quest file of ToolQuestFiles.h, which the database reads first.
std::vector<SToolTextFile> ToolCharacterFixture();

// ToolWriteTextFiles of the fixture.
bool ToolWriteCharacterFixture(const std::string& rootPath);
