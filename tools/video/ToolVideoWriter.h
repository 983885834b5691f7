// Writes test videos as the game ships them: ASF files with one WMV video
// stream. Every frame is one known colour with a marker band across its top
// rows, so a test can tell frames apart and see which way up a frame lies.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SToolVideo {
    int32_t width = 64;
    int32_t height = 48;
    int32_t rate = 10;    // frames a second
    int32_t frames = 10;  // the length is frames / rate seconds
    // Frame i takes colour ToolVideoFrameColour(firstColour + i).
    int32_t firstColour = 0;
    // An audio stream only, no video.
    bool audioOnly = false;
    // When given, frame i takes colours[i % size] in place of the steps
    // above (a background that flows back into its first frame).
    std::vector<uint32_t> colours;
    // The marker band across the top rows.
    bool marker = true;
};

// The marker band's rows and colour (0xRRGGBB).
inline constexpr int32_t kToolVideoMarkerRows = 8;
inline constexpr uint32_t kToolVideoMarkerColour = 0xF0F0F0u;

// Frame i's colour, 0xRRGGBB; no two of the first 64 alike.
uint32_t ToolVideoFrameColour(int32_t frame);

// The file's bytes; empty when the encoder refuses the settings.
std::vector<uint8_t> ToolWriteVideo(const SToolVideo& video);
bool ToolWriteVideoFile(const std::string& path, const SToolVideo& video);

// Damaged copies: the first half of the bytes; the header's frame size
// replaced by width x height (every width/height pair of 32-bit fields that
// matches the true size).
std::vector<uint8_t> ToolVideoTruncated(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ToolVideoWithFrameSize(const std::vector<uint8_t>& bytes, const SToolVideo& video,
                                            uint32_t width, uint32_t height);
