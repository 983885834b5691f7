// RIFF WAVE files of any sample width and format header for tests, with
// chunk sizes that can be given falsely to make damaged files.
#pragma once

#include <cstdint>
#include <vector>

struct SToolWave {
    uint16_t formatTag = 1;  // PCM
    uint16_t channels = 1;
    uint32_t rate = 22050;
    uint16_t bits = 16;
    std::vector<uint8_t> formatExtra;  // written with its 16-bit size for tags other than PCM
    std::vector<uint8_t> data;         // the data chunk's bytes as stored
    int64_t claimedRiffBytes = -1;     // when not -1, the size fields written instead
    int64_t claimedFormatBytes = -1;
    int64_t claimedDataBytes = -1;
};

std::vector<uint8_t> ToolWriteWave(const SToolWave& wave);
