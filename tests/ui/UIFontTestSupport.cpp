/*
 * Lets the font tests observe fatal errors without ending the process, and gives them small fonts
 * to read. For its lifetime CFatalRecorder takes over the file system's error callback and the
 * process exit hook: reports reach the instance through the callback's context pointer, while
 * exits go to a static list because the exit hook receives no context. MakeFont builds its faces
 * with MakeFace; once written to bytes, such a font can be streamed into a CUIFont by ReadFont or
 * put on disk by CScratchFolder.
 */
#include "tests/ui/UIFontTestSupport.h"

#include "base/BaseMemoryStream.h"

#include <fstream>
#include <random>

namespace uitest {

std::vector<int32_t> CFatalRecorder::exits;

CFatalRecorder::CFatalRecorder()
{
    // The static list outlives each recorder, so the exits of an earlier one are dropped first.
    exits.clear();
    CFsFileSystem::GetInstance()->SetErrorCallback(this, &CFatalRecorder::OnError);
    previous = BaseSetExitHook(&CFatalRecorder::OnExit);
}

CFatalRecorder::~CFatalRecorder()
{
    BaseSetExitHook(previous);
    CFsFileSystem::GetInstance()->SetErrorCallback(nullptr, nullptr);
}

void CFatalRecorder::OnError(void* context, int32_t code, bool, const std::string& path)
{
    static_cast<CFatalRecorder*>(context)->reports.push_back({code, path});
}

void CFatalRecorder::OnExit(int32_t code)
{
    exits.push_back(code);
}

CScratchFolder::CScratchFolder()
{
    std::random_device random;
    path = std::filesystem::temp_directory_path() / ("ui_font_test_" + std::to_string(random()));
    std::filesystem::create_directories(path);
}

CScratchFolder::~CScratchFolder()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code error;
    std::filesystem::remove_all(path, error);
}

std::string CScratchFolder::Write(const std::string& name, const std::vector<uint8_t>& bytes) const
{
    const std::string file = (path / name).string();
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // The stream closes as the function returns, so the caller can open the file at once.
    return file;
}

SToolFontFace MakeFace(int16_t size, int16_t lineHeight, int16_t tabWidth)
{
    SToolFontFace face;
    face.size = size;
    face.lineHeight = lineHeight;
    face.thirdMetric = 11;
    face.tabWidth = tabWidth;
    face.storedSpaceWidth = 99;
    face.firstCode = '!';
    face.lastCode = 'z';
    for (uint16_t code = face.firstCode; code <= face.lastCode; ++code) {
        if (code == 'x' || code == 'y') {
            // 0xFFFF marks a code without a glyph.
            face.codeTable.push_back(0xFFFF);
            continue;
        }
        SToolFontGlyph glyph;
        glyph.left = uint16_t(code);
        glyph.top = uint16_t(code + 1);
        glyph.right = uint16_t(code + 7);
        glyph.bottom = uint16_t(code + 12);
        glyph.a = 1;
        // For 'A', code 65, b is 4 + 2 = 6 and c is 1 + 1 = 2.
        glyph.b = uint16_t(4 + code % 3);
        glyph.c = int16_t(1 + code % 2);
        glyph.height = 10;
        glyph.yOffset = int16_t(code % 4);
        glyph.textureIndex = code % 2;
        glyph.channelMask = kToolFontChannelMasks[code % 4];
        if (code == 'A')
            glyph.kerning = {{'V', -2}, {'V', -5}};
        // The count before the push is the index of the new glyph.
        face.codeTable.push_back(uint16_t(face.glyphs.size()));
        face.glyphs.push_back(glyph);
    }
    return face;
}

SToolFont MakeFont(std::vector<int16_t> sizes)
{
    SToolFont font;
    for (int16_t size : sizes)
        font.faces.push_back(MakeFace(size));
    font.textureNames = {"sheet_0", "sheet_1"};
    return font;
}

bool ReadFont(CUIFont& font, const std::vector<uint8_t>& bytes, bool swap)
{
    CBaseMemoryStreamIn stream(bytes.data(), uint32_t(bytes.size()), false, swap);
    return font.Read(stream);
}

}  // namespace uitest
