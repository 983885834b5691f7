// A RIFF WAVE file read through the multimedia-file functions: its format
// record (with any extra bytes) and its data chunk, read from the start of
// the data as often as asked. Opened from disk, else from a program
// resource of type "WAVE" or "WAV" of that name. Files whose chunks reach
// past their end are refused.
#pragma once

#include "platform/dsound/mmsystem.h"

#include <cstdint>
#include <string>
#include <vector>

class CSndWaveReader {
public:
    CSndWaveReader() = default;
    ~CSndWaveReader() { Close(); }
    CSndWaveReader(const CSndWaveReader&) = delete;
    CSndWaveReader& operator=(const CSndWaveReader&) = delete;

    // False, and closed, when the file cannot be read as a wave file.
    bool Open(const std::string& path);
    // A wave file in memory (copied), as a resource is read.
    bool OpenMemory(const uint8_t* bytes, uint32_t size);
    // Back to the start of the data chunk.
    bool ResetFile();
    // Up to count bytes of what is left of the data chunk; the bytes read.
    uint32_t Read(uint8_t* buffer, uint32_t count);
    void Close();

    // Null when the file had no readable format.
    const WAVEFORMATEX* GetFormat() const { return hasFormat ? &format : nullptr; }
    const std::vector<uint8_t>& GetFormatExtra() const { return formatExtra; }
    // The data chunk's size in bytes.
    uint32_t GetSize() const { return size; }

private:
    bool ReadFormat();
    bool OpenFile();

    HMMIO file = nullptr;
    bool hasFormat = false;
    WAVEFORMATEX format = {};
    std::vector<uint8_t> formatExtra;
    MMCKINFO riff = {};
    MMCKINFO data = {};
    uint32_t size = 0;
    uint32_t remaining = 0;  // of the data chunk, from the read position
    int64_t fileSize = 0;
    std::vector<uint8_t> resource;  // the bytes of a file opened from memory
};
