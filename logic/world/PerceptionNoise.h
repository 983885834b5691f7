// The noise table of a level, read from "configs\perception.txt": what
// movement, shots, items and actions add to a character's or item's noise,
// by noise kind. Read once by the logic system and handed to every level.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SBaseKeyword;

namespace Logic::Kv {

struct SNoiseTable {
    static constexpr int32_t ENTRY_COUNT = 18;

    float noise[ENTRY_COUNT] = {};
};

// Fills the table from "configs\perception.txt" below the data path: each
// "Noise" line's value / 100 into the next entry. False when the file holds
// more lines than the table (the first 18 are kept).
bool ReadPerceptionNoise(const std::string& dataPath, SNoiseTable& table);
// The same over a text held in memory.
bool ReadPerceptionNoiseText(const std::string& text, const std::string& source, SNoiseTable& table);

// The keyword tables of the perception file, for tools that list its words.
std::vector<const SBaseKeyword*> PerceptionFileKeywordTables();

}  // namespace Logic::Kv
