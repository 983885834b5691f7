/*
 * Turns rows that describe voice lines into relative file names, then into WAV bytes, then into
 * files on disk. ToolWriteVoiceFolder gets its list from ToolVoiceFolderFiles, which asks
 * ToolVoiceFileNames for the names of each row, so the whole set exists in memory before the first
 * file is written.
 */
#include "tools/sound/ToolVoiceFolder.h"

#include "tools/sound/ToolSoundFiles.h"

#include <cstdio>
#include <filesystem>

std::vector<std::string> ToolVoiceFileNames(const SToolVoiceFiles& files)
{
    std::vector<std::string> names;
    // One name per row: character 1, quest 2 and entry "00" give pc001/quest_02_00.wav.
    if (files.player == EToolVoicePlayer::QuestLine) {
        char buffer[512];
        std::snprintf(buffer, sizeof(buffer), "pc%03d/quest_%02d_%s.wav", files.character, files.quest,
                      files.entry.c_str());
        names.emplace_back(buffer);
        return names;
    }
    for (int32_t variant = 1; variant <= files.variants; ++variant) {
        char buffer[512];
        switch (files.player) {
        case EToolVoicePlayer::Mercenary:
            std::snprintf(buffer, sizeof(buffer), "pc%03d/pc_%03d_%s_%02d.wav", files.character, files.character,
                          files.entry.c_str(), variant);
            break;
        case EToolVoicePlayer::Shout:
            std::snprintf(buffer, sizeof(buffer), "npc/npc_%03d_%s_%02d.wav", files.character, files.entry.c_str(),
                          variant);
            break;
        case EToolVoicePlayer::Narrator:
            std::snprintf(buffer, sizeof(buffer), "narrator/%s_%02d.wav", files.entry.c_str(), variant);
            break;
        case EToolVoicePlayer::Tutorial:
            // No underscore before the number, unlike the other players: entry "move", variant 3
            // gives tutorial_move03.wav.
            std::snprintf(buffer, sizeof(buffer), "tutorial/tutorial_%s%02d.wav", files.entry.c_str(), variant);
            break;
        default:
            // Continues the for loop, so an unknown player yields no names instead of an unset
            // buffer.
            continue;
        }
        names.emplace_back(buffer);
    }
    return names;
}

std::vector<SToolVoiceFile> ToolVoiceFolderFiles(const std::vector<SToolVoiceFiles>& rows)
{
    constexpr uint32_t rate = 8000;
    std::vector<SToolVoiceFile> files;
    for (const SToolVoiceFiles& row : rows) {
        const std::vector<std::string> names = ToolVoiceFileNames(row);
        for (size_t i = 0; i < names.size(); ++i) {
            // At 0.5 seconds, variant 2 gets 0.5 * 2 * 8000 = 8000 frames; a fraction of a frame
            // is dropped.
            const uint32_t frames = uint32_t(row.seconds * float(i + 1) * float(rate));
            const SToolPcm pcm = row.tone > 0.0 ? ToolMakeSinePcm(1, rate, frames, row.tone)
                                                : ToolMakeConstantPcm(1, rate, frames, 1000);
            files.push_back({names[i], ToolWriteWav(pcm)});
        }
    }
    return files;
}

bool ToolWriteVoiceFolder(const std::string& root, const std::vector<SToolVoiceFiles>& rows)
{
    for (const SToolVoiceFile& file : ToolVoiceFolderFiles(rows)) {
        const std::filesystem::path path(root + file.name);
        // Keeps create_directories from throwing on failure. A folder that could not be made shows
        // up when the file in it cannot be opened.
        std::error_code ignored;
        std::filesystem::create_directories(path.parent_path(), ignored);
        // Stops at the first failure and leaves the files already written in place.
        if (!ToolSaveFile(path.string(), file.bytes))
            return false;
    }
    return true;
}
