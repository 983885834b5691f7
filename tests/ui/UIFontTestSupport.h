// What the font and text tests share: a recorder of the file system's error
// reports and exits, a temporary folder, a small hand-made font and its
// reading from written bytes.
#pragma once

#include "base/BaseExit.h"
#include "filesystem/FsFileSystem.h"
#include "tools/ui/ToolFontWriter.h"
#include "ui/UIFont.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace uitest {

struct SFsReport {
    int32_t code;
    std::string path;
};

// Records reports and exits instead of ending the process while it lives.
class CFatalRecorder {
public:
    CFatalRecorder();
    ~CFatalRecorder();
    CFatalRecorder(const CFatalRecorder&) = delete;
    CFatalRecorder& operator=(const CFatalRecorder&) = delete;

    std::vector<SFsReport> reports;
    static std::vector<int32_t> exits;

private:
    static void OnError(void* context, int32_t code, bool optional, const std::string& path);
    static void OnExit(int32_t code);
    BaseExitHook previous;
};

// A fresh folder, removed at the end.
class CScratchFolder {
public:
    CScratchFolder();
    ~CScratchFolder();
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const;
    const std::filesystem::path& Path() const { return path; }

private:
    std::filesystem::path path;
};

// One face of size 14 over '!' to 'z': glyph of code k has A = 1,
// B = 4 + k % 3, C = 1 + k % 2, height 10 and y offset k % 4, on texture
// k % 2 in channel k % 4; 'A' carries the pairs ('V', -2) and ('V', -5).
// Codes 'x' and 'y' have no glyph.
SToolFontFace MakeFace(int16_t size, int16_t lineHeight = 18, int16_t tabWidth = 30);
SToolFont MakeFont(std::vector<int16_t> sizes);

// Reads the bytes into the font, the stream swapping when asked.
bool ReadFont(CUIFont& font, const std::vector<uint8_t>& bytes, bool swap = false);

}  // namespace uitest
