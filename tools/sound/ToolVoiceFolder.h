// Lays out a voices folder of WAV files the way the game's sound players
// look for them, for tests and the demo data set.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class EToolVoicePlayer {
    Mercenary,  // pcNNN/pc_NNN_<entry>_VV.wav
    QuestLine,  // pcNNN/quest_QQ_<entry>.wav; the entry is "00".. or a suffix
    Shout,      // npc/npc_NNN_<entry>_VV.wav
    Narrator,   // narrator/<entry>_VV.wav
    Tutorial,   // tutorial/tutorial_<entry>VV.wav
};

struct SToolVoiceFiles {
    EToolVoicePlayer player;
    int32_t character;  // mercenary, quest line and shout; the quest number in quest
    std::string entry;
    int32_t variants;   // 1..variants; ignored for quest lines
    float seconds;      // the length of variant 1; variant n lasts n times as long
    int32_t quest = 0;
    // 0: a constant level; else a sine of this frequency (hertz), so that
    // players can be told apart by ear.
    double tone = 0.0;
};

// One written file: its name relative to the root ('/' between folders).
struct SToolVoiceFile {
    std::string name;
    std::vector<uint8_t> bytes;
};

// The relative file names of one row.
std::vector<std::string> ToolVoiceFileNames(const SToolVoiceFiles& files);
// Every row's files in memory, 8000 Hz mono 16-bit WAV, in row order.
std::vector<SToolVoiceFile> ToolVoiceFolderFiles(const std::vector<SToolVoiceFiles>& rows);
// Writes every row's files under the root (which ends in a slash); false when
// a file could not be written.
bool ToolWriteVoiceFolder(const std::string& root, const std::vector<SToolVoiceFiles>& rows);
