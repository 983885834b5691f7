// What the tests of the overlay, the shared buttons and the tool-tip view
// share: a game desktop that records the interface sounds it is asked for,
// driven by scripted input, over a folder with the even font under the four
// names the desktop loads and a template set from the writer that registers
// the font outputs these windows look up ("Background_Overlapping_Inactive",
// "TextToolTip", "Buttons") and the template images 79 and 80.
#pragma once

#include "base/BaseLog.h"
#include "base/BaseMemoryStream.h"
#include "base/BaseProgress.h"
#include "tests/display/DspTestSupport.h"
#include "tests/ui/UIDisplayTestSupport.h"
#include "tests/ui/UIFontTestSupport.h"
#include "tests/ui/UIWindowTestSupport.h"
#include "tools/ui/ToolFontWriter.h"
#include "tools/ui/ToolUITemplateWriter.h"
#include "interface/Desktop.h"
#include "ui/UIDesktop.h"
#include "ui/UIFontOutput.h"
#include "ui/UITemplates.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace itest {

class CRecordingDesktop : public Client::Interface::CDesktop {
public:
    // dataFolder ends with its separator.
    explicit CRecordingDesktop(const std::string& dataFolder, const SUIRect& rect = {0, 0, 640, 480})
        : CDesktop(nullptr, nullptr, dataFolder, rect)
    {
    }
    void PlaySound(int32_t sound) override { sounds.push_back(sound); }
    std::vector<int32_t> sounds;
};

// Writes the even font under the desktop's four font names and "main.jff",
// and the set as "interface.cui", into folder's "interface/"; the data
// folder to hand the desktop.
inline std::string WriteDesktopFolder(const uitest::CScratchFolder& folder, const SToolUITemplateSet& set);

// Records every command that reaches it.
class CRecordingHandler : public CUICommandHandler {
public:
    bool HandleCommand(uint32_t secondary, uint32_t command, uint32_t parameter) override
    {
        commands.push_back({secondary, command, parameter});
        return true;
    }
    std::vector<uitest::SCommand> commands;
};

inline std::vector<std::string>& LogLines()
{
    static std::vector<std::string> lines;
    return lines;
}

inline void RecordLog(const std::string& line)
{
    LogLines().push_back(line);
}

// Glyphs '!' to 'z' each 10 pixels wide; lines 16 apart; a space 4 wide.
inline SToolFont EvenFont()
{
    SToolFontFace face;
    face.size = 14;
    face.lineHeight = 16;
    face.thirdMetric = 11;
    face.storedSpaceWidth = 4;
    face.firstCode = '!';
    face.lastCode = 'z';
    for (uint16_t code = face.firstCode; code <= face.lastCode; ++code) {
        SToolFontGlyph glyph;
        glyph.left = 0;
        glyph.top = 0;
        glyph.right = 10;
        glyph.bottom = 12;
        glyph.b = 10;
        glyph.height = 12;
        face.glyphs.push_back(glyph);
    }
    SToolFont font;
    font.faces = {face};
    font.textureNames = {"sheet_0"};
    return font;
}

// Image 1: the 64 x 64 background; 2: the bar, 8 x 40; 79 and 80 the
// overlays; all in texture "UI".
inline SToolUITemplateSet InterfaceSet()
{
    SToolUITemplateSet set;
    set.fonts = {{1, "Main", "main.jff"}};
    set.textures = {{1, "UI", "ui.dds"}};
    set.images = {{1, 1, 0, 0, 64, 64}, {2, 1, 64, 0, 72, 40}, {79, 1, 0, 64, 32, 96}, {80, 1, 32, 64, 64, 96}};
    SToolUIFontOutput background;
    background.id = 1;
    background.name = "Background_Overlapping_Inactive";
    background.fontId = 1;
    background.images = {{0, 1}};
    SToolUIFontOutput toolTip;
    toolTip.id = 2;
    toolTip.name = "TextToolTip";
    toolTip.fontId = 1;
    toolTip.colors = {{8, 0xE0101820u, 0xE0101820u, 0}, {9, 0xFFC0B080u, 0xFFC0B080u, 0}};
    SToolUIFontOutput buttons;
    buttons.id = 3;
    buttons.name = "Buttons";
    buttons.fontId = 1;
    buttons.colors = {{8, 0xFF202020u, 0xFF202020u, 0}, {9, 0xFF30A030u, 0xFF30A030u, 0},
                      {10, 0xFFE0E040u, 0xFFE0E040u, 0}, {11, 0xFF606060u, 0xFF606060u, 0},
                      {12, 0xFFA04040u, 0xFFA04040u, 0}};
    buttons.images = {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 2}};
    set.fontOutputs = {background, toolTip, buttons};
    return set;
}

class InterfaceTest : public dsptest::DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        MakeDevice();
        EXPECT_TRUE(display_->BeginFrame());
        input = new uitest::CScriptedInput;
        LogLines().clear();
        previousSink = BaseSetLogSink(&RecordLog);
        Register(InterfaceSet());
    }
    void TearDown() override
    {
        BaseSetLogSink(previousSink);
        desktop.reset();
        templates = nullptr;
        input->Release();
        DisplayTest::TearDown();
    }
    // A new desktop over the set, its windows built from no creators.
    void Register(const SToolUITemplateSet& set)
    {
        desktop.reset();
        desktop = std::make_unique<CRecordingDesktop>(WriteDesktopFolder(folder, set));
        CBaseProgress progress;
        desktop->BuildWindows(progress);
        templates = desktop->GetTemplates();
        ASSERT_FALSE(templates->fontOutputs.empty());
    }
    // One frame: a poll of the scripted input and the desktop's input pass.
    void Frame(float dt = 0.05f)
    {
        input->Update();
        desktop->Update(dt);
    }
    CUIFontOutput* Output(const std::string& name) const { return desktop->GetFontOutput(name); }
    // The quads drawn since the display's frame began.
    std::vector<uitest::SQuadVertex> Drawn()
    {
        desktop->Display().ClearBatches();
        return uitest::QuadVertices(desktop->Display().QuadStream(), 0);
    }

    uitest::CScratchFolder folder;
    uitest::CScriptedInput* input = nullptr;
    std::unique_ptr<CRecordingDesktop> desktop;
    CUITemplates* templates = nullptr;
    BaseLogSink previousSink = nullptr;
};

inline std::string WriteDesktopFolder(const uitest::CScratchFolder& folder, const SToolUITemplateSet& set)
{
    std::filesystem::create_directories(folder.Path() / "interface");
    const std::vector<uint8_t> font = ToolWriteFont(EvenFont());
    for (const char* name : {"universe", "fixed", "courier", "verdana_bold", "main"})
        folder.Write(std::string("interface/") + name + ".jff", font);
    folder.Write("interface/interface.cui", ToolWriteUITemplates(set));
    return folder.Path().string() + "/";
}

}  // namespace itest
