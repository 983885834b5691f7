// The interface part of the demo set: written loose under a scratch
// folder's bin_win32\ and read back the way the game reads it.
#include "base/BaseText.h"
#include "display/DspTexture.h"
#include "display/DspTypes.h"
#include "display/dx9/DspCodesDX9.h"
#include "filesystem/FsFileInput.h"
#include "filesystem/FsFileSystem.h"
#include "tools/demodata/DemoDataContent.h"
#include "tools/demodata/DemoDataInterface.h"
#include "tools/demodata/DemoDataItemInfo.h"
#include "tools/demodata/DemoDataItemSlots.h"
#include "tools/demodata/DemoDataWorldContent.h"
#include "game/ItemDescriptionSets.h"
#include "logic/world/CharacterDatabase.h"
#include "logic/world/ItemDefinition.h"
#include "logic/world/ItemDefinitionTable.h"
#include "tools/ui/ToolUITemplateWriter.h"
#include "base/BaseProgress.h"
#include "ui/UIDesktop.h"
#include "ui/UIFont.h"
#include "ui/UIFontOutput.h"
#include "ui/UITemplates.h"
#include "ui/UIText.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "DemoDataTestSupport.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace Tools::Demo {
namespace {

const char* const kLanguages[] = {"ger", "eng", "fra", "rus", "cze", "ita", "spa", "jap", "kor"};

uint32_t U32(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

class DemoDataInterface : public DemoDataTest::CLoosePartTest<&AddInterfaceFiles> {
protected:
    static void SetUpTestSuite()
    {
        CLoosePartTest::SetUpTestSuite();
        CFsFileSystem::GetInstance()->SetErrorCallback(nullptr, &Ignore);
        UseGameTextureFolders();
    }

    static void TearDownTestSuite()
    {
        CFsFileSystem::GetInstance()->SetErrorCallback(nullptr, nullptr);
        CLoosePartTest::TearDownTestSuite();
    }

    static constexpr const char* kInterfaceFolder = "bin_win32\\interface\\";

    // The set's interface templates, read the way the game reads them.
    static std::unique_ptr<CUITemplates> ReadTemplates()
    {
        return std::make_unique<CUITemplates>(std::string(kInterfaceFolder) + "interface.cui");
    }

    // A desktop as the game starts it: the set's templates read and their
    // resources registered, after the four fonts where they are asked for.
    struct SRegisteredDesktop {
        explicit SRegisteredDesktop(bool withFonts = false)
        {
            if (withFonts)
                for (const char* font : {"universe", "fixed", "courier", "verdana_bold"})
                    desktop.LoadFont(font, std::string(kInterfaceFolder) + font + ".jff");
            CBaseProgress progress;
            registered = templates->RegisterResources(progress, desktop, kInterfaceFolder);
        }

        CUIDesktop desktop{SUIRect{0, 0, 800, 600}, 64, 64, 8, 8};
        const std::unique_ptr<CUITemplates> templates = ReadTemplates();
        bool registered = false;
    };

    // A refused read of an optional stream is reported; the readers answer
    // it themselves.
    static void Ignore(void*, int32_t, bool, const std::string&) {}

    static const SDemoFile& File(const std::string& path)
    {
        if (const SDemoFile* file = DemoDataTest::FindFile(*set, path))
            return *file;
        ADD_FAILURE() << "no file " << path;
        static const SDemoFile none;
        return none;
    }

    // Writes the bytes under another name and opens them with the reader of
    // the set's file.
    static bool OpenAs(const std::string& setPath, const std::string& otherPath, const std::vector<uint8_t>& bytes,
                       std::string& why)
    {
        loose->Write(otherPath, bytes);
        return File(setPath).reader->open("bin_win32\\" + otherPath, why);
    }
};

TEST_F(DemoDataInterface, EveryFileOpensThroughItsReader)
{
    ASSERT_FALSE(set->Failed()) << set->Error();
    ASSERT_FALSE(set->Files().empty());
    for (const SDemoFile& file : set->Files()) {
        std::string why;
        EXPECT_TRUE(file.required) << file.path;
        EXPECT_TRUE(file.reader->open("bin_win32\\" + file.path, why)) << file.path << ": " << why;
    }
}

TEST_F(DemoDataInterface, TheDesktopsFourFontsHaveTheirFaces)
{
    const struct {
        const char* name;
        std::vector<int16_t> sizes;
    } fonts[] = {{"universe", {14, 44}}, {"fixed", {}}, {"courier", {}}, {"verdana_bold", {}}};
    for (const auto& expected : fonts) {
        const std::string path = std::string("bin_win32\\interface\\") + expected.name + ".jff";
        std::unique_ptr<CFsFileInput> stream = CFsFileInput::OpenIfPresent(path);
        ASSERT_NE(stream, nullptr) << path;
        CUIFont font;
        ASSERT_TRUE(font.Read(*stream)) << path;
        ASSERT_FALSE(font.Faces().empty()) << path;
        for (int16_t size : expected.sizes) {
            const SUIFontFace* face = font.FindFaceBySize(size);
            ASSERT_NE(face, nullptr);
            EXPECT_EQ(face->size, size) << expected.name;
        }
    }
    // The faces are rendered at their sizes, not one glyph set scaled.
    std::unique_ptr<CFsFileInput> stream = CFsFileInput::OpenIfPresent("bin_win32\\interface\\universe.jff");
    CUIFont universe;
    ASSERT_TRUE(universe.Read(*stream));
    const SUIFontGlyph* small = universe.FindFaceBySize(14)->FindGlyph('W');
    const SUIFontGlyph* large = universe.FindFaceBySize(44)->FindGlyph('W');
    ASSERT_NE(small, nullptr);
    ASSERT_NE(large, nullptr);
    EXPECT_GT(large->bottom - large->top, 2 * (small->bottom - small->top));
}

TEST_F(DemoDataInterface, EachTextTheGameReadsIsInAllNineLanguages)
{
    std::vector<uint32_t> main = {1, 424, 793, 828};
    for (uint32_t id = 323; id <= 423; ++id)
        main.push_back(id);
    for (uint32_t id = 796; id <= 822; ++id)
        main.push_back(id);
    // The strategic screen's messages, squad states, paused time and events.
    for (const Tools::Demo::SDemoTextRange& range : Tools::Demo::StrategicScreenTextRanges("main"))
        for (uint32_t id = range.first; id <= range.last; ++id)
            main.push_back(id);
    std::vector<uint32_t> help;
    for (uint32_t id = 324; id <= 352; ++id)
        help.push_back(id);
    const struct {
        const char* file;
        std::vector<uint32_t> ids;
    } tables[] = {{"main", main},     {"help", help},          {"mail", {0}},
                  {"equipment", {0}}, {"character", {0}}, {"quests", {0}}};
    for (const auto& table : tables) {
        const std::string path = std::string("bin_win32\\interface\\") + table.file + ".ctx";
        std::unique_ptr<CFsFileInput> stream = CFsFileInput::OpenIfPresent(path);
        ASSERT_NE(stream, nullptr) << path;
        for (const char* code : kLanguages) {
            stream->Seek(0);
            const CBaseText text(*stream, code);
            ASSERT_TRUE(text.IsLoaded()) << path << " " << code;
            // Each placeholder ends with its block's code: a language missing
            // from the file would read as the first block's.
            const std::u16string suffix = u" [" + std::u16string(code, code + 3) + u"]";
            for (uint32_t id : table.ids) {
                const std::u16string& value = text.GetText(id);
                ASSERT_GT(value.size(), suffix.size()) << path << " " << code << " " << id;
                EXPECT_EQ(value.substr(value.size() - suffix.size()), suffix) << path << " " << code << " " << id;
            }
        }
    }
    // The squad name format takes one text argument.
    std::unique_ptr<CFsFileInput> stream = CFsFileInput::OpenIfPresent("bin_win32\\interface\\main.ctx");
    const CBaseText text(*stream, "eng");
    EXPECT_NE(text.GetText(793).find(u"%ls"), std::u16string::npos);
}

// The first source asked wins: a second naming the same id (a location's
// description on one of the location panel's words) went unseen.
TEST(DemoDataTexts, EveryTextIdIsNamedByOneSourceOnly)
{
    EXPECT_EQ(Tools::Demo::DemoTextClash(), "");
}

// The reader keeps one record per id: a second picture, colour, group or
// font output under an id already written silently replaces the first
// part's (the command lines' corner once took the first event row's icon).
TEST(DemoDataTemplates, EveryIdIsWrittenOnceInItsSection)
{
    const SToolUITemplateSet set = Tools::Demo::DemoTemplateSet();
    const auto twice = [](const char* section, const auto& records) {
        std::vector<int32_t> ids;
        for (const auto& record : records)
            ids.push_back(record.id);
        std::sort(ids.begin(), ids.end());
        std::string found;
        for (size_t i = 1; i < ids.size(); ++i)
            if (ids[i] == ids[i - 1] && (i < 2 || ids[i - 2] != ids[i]))
                found += std::string(found.empty() ? "" : " ") + section + " " + std::to_string(ids[i]);
        return found;
    };
    EXPECT_EQ(twice("sound", set.sounds), "");
    EXPECT_EQ(twice("colour", set.colors), "");
    EXPECT_EQ(twice("font", set.fonts), "");
    EXPECT_EQ(twice("texture", set.textures), "");
    EXPECT_EQ(twice("image", set.images), "");
    EXPECT_EQ(twice("group", set.groups), "");
    EXPECT_EQ(twice("font output", set.fontOutputs), "");
    // The desktop finds a font output by its name, whatever the case: a
    // second one under a name is never found.
    std::vector<std::string> names;
    for (const SToolUIFontOutput& output : set.fontOutputs) {
        std::string name = output.name;
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end()) << "font output names written twice";
}

TEST_F(DemoDataInterface, EachTextureDecodesToTheSizeAndFormatWritten)
{
    size_t textures = 0, compressed = 0;
    for (const SDemoFile& file : set->Files()) {
        if (file.path.rfind("textures\\", 0) != 0)
            continue;
        ++textures;
        // The DDS header as written: height, width, and the pixel format's
        // four-character code when it has one.
        ASSERT_GE(file.bytes.size(), 128u) << file.path;
        ASSERT_EQ(U32(file.bytes, 0), 0x20534444u) << file.path;
        const uint32_t height = U32(file.bytes, 12), width = U32(file.bytes, 16);
        const uint32_t fourCC = (U32(file.bytes, 80) & 0x4u) != 0 ? U32(file.bytes, 84) : 0;
        const D3DFORMAT written = fourCC != 0 ? D3DFORMAT(fourCC) : D3DFMT_A8R8G8B8;
        if (fourCC != 0) {
            ++compressed;
            EXPECT_TRUE(written == D3DFMT_DXT1 || written == D3DFMT_DXT5) << file.path;
        }
        const CDspTexture texture("bin_win32\\" + file.path, 0u, 0, kDspTextureAsFile, kDspFormatNone);
        ASSERT_FALSE(texture.IsMissing()) << file.path;
        EXPECT_EQ(texture.GetInfo().kind, kDspTexture2D) << file.path;
        ASSERT_FALSE(DspTextures()->IsFallback(texture.GetId())) << file.path;
        EXPECT_EQ(texture.GetWidth(), width) << file.path;
        EXPECT_EQ(texture.GetHeight(), height) << file.path;
        EXPECT_EQ(texture.GetInfo().format, DspFormatFromD3D(written)) << file.path;
    }
    EXPECT_GT(textures, 0u);
    EXPECT_GT(compressed, 0u);

    // The large pictures are compressed; the two one-colour ones hold their colour.
    const std::vector<uint8_t>& loading = File("textures\\loading_demo_01.dds").bytes;
    EXPECT_EQ(D3DFORMAT(U32(loading, 84)), D3DFMT_DXT1);
    EXPECT_EQ(D3DFORMAT(U32(File("textures\\interface\\fow_circle.dds").bytes, 84)), D3DFMT_DXT5);
    for (const auto& [name, grey] : {std::pair<const char*, uint8_t>{"black_c", 0}, {"grey_c", 128}}) {
        CDspStdTexture texture(std::string("bin_win32\\textures\\") + name + ".dds", 0u, 0, kDspFormatNone);
        SDspTextureLock lock;
        ASSERT_TRUE(texture.Lock(lock, true)) << name;
        const uint8_t* texel = static_cast<const uint8_t*>(lock.bits) + lock.pitch + 4;
        EXPECT_EQ(texel[0], grey) << name;
        EXPECT_EQ(texel[1], grey) << name;
        EXPECT_EQ(texel[2], grey) << name;
        EXPECT_EQ(texel[3], 255) << name;
        texture.Unlock();
    }
}

// The names the code hands the texture manager, as it hands them: the
// lookup drops any folder and searches the game's texture folders.
TEST_F(DemoDataInterface, TheTexturesTheCodeNamesAreFoundByTheirNames)
{
    std::vector<std::string> names = {"loading_demo_01",   "black_c.dds",       "grey_c.dds",
                                      "interface\\fow_circle", "path_cursor.dds",   "curve_display.dds",
                                      "curve_arrow_display.dds"};
    for (const char* prefix : {"hud_mode_pc", "hud_mode_pc_s", "hud_mode_npc", "hud_mode_enemy", "hud_mode_enemy_a",
                               "behind_roof_pc", "behind_roof_npc", "behind_roof_enemy"})
        for (const char* part : {"_layer_a", "_depth", "_velvet", "_layer_b"})
            names.push_back(std::string(prefix) + part);
    for (const std::string& name : names) {
        const CDspStdTexture texture(name, 0u, 0, kDspFormatNone);
        EXPECT_FALSE(texture.IsMissing()) << name;
        EXPECT_FALSE(DspTextures()->IsFallback(texture.GetId())) << name;
    }
}

// The desktop's start as the game runs it: the four fonts, the template
// set, its resources and the six text tables under the contexts the set
// names; then what the code asks of them is there and lies inside its
// texture.
TEST_F(DemoDataInterface, TheDesktopRegistersWhatTheCodeAsksFor)
{
    SRegisteredDesktop ui(true);
    ASSERT_TRUE(ui.registered);
    CUIDesktop& desktop = ui.desktop;
    const CUITemplates& templates = *ui.templates;

    for (const char* name : {"Background_Overlapping_Inactive", "TextToolTip", "ButtonPlayerBars",
                             "ButtonPlayerStatus", "PlayerFeedbackDisplay"})
        EXPECT_NE(desktop.GetFontOutput(name), nullptr) << name;
    auto inside = [](const CDspTexture* texture, const SUIRect& rect) {
        return texture != nullptr && !DspTextures()->IsFallback(texture->GetId()) && rect.left >= 0 &&
               rect.top >= 0 && rect.left < rect.right && rect.top < rect.bottom &&
               uint32_t(rect.right) <= texture->GetWidth() && uint32_t(rect.bottom) <= texture->GetHeight();
    };
    for (uint32_t image : {79u, 80u}) {
        const SUITemplateImage* found = templates.FindImage(image);
        ASSERT_NE(found, nullptr) << image;
        EXPECT_TRUE(inside(found->texture, found->rect)) << image;
    }
    // The bar button's image and the overlay's background.
    SUIRect rect;
    const CDspTexture* bar = desktop.GetFontOutput("ButtonPlayerBars")->FindImage(4, rect);
    EXPECT_TRUE(inside(bar, rect));
    const CDspTexture* background = desktop.GetFontOutput("Background_Overlapping_Inactive")->FindImage(0, rect);
    EXPECT_TRUE(inside(background, rect));
    for (const char* name : {"wmap_monitor", "wmap_monitor_bar"}) {
        const CDspTexture* texture = desktop.FindTexture(name);
        ASSERT_NE(texture, nullptr) << name;
        EXPECT_FALSE(DspTextures()->IsFallback(texture->GetId())) << name;
    }
    for (uint32_t colour : {10u, 11u, 16u, 17u, 18u, 19u, 20u, 34u})
        EXPECT_EQ(templates.colors.count(colour), 1u) << colour;

    const struct {
        const char* context;
        const char* file;
        uint32_t id;
    } tables[] = {{"EMainTextID", "main", 424},    {"EHelpTextID", "help", 352},     {"EMailTextID", "mail", 0},
                  {"EEquipmentTextID", "equipment", 0}, {"ECharTextID", "character", 0}, {"EQuestTextID", "quests", 0}};
    std::vector<int32_t> contexts;
    for (const auto& table : tables) {
        const int32_t context = templates.FindIdByName(table.context);
        ASSERT_GE(context, 0) << table.context;
        EXPECT_EQ(std::count(contexts.begin(), contexts.end(), context), 0) << table.context;
        contexts.push_back(context);
        desktop.LoadText(std::string(kInterfaceFolder) + table.file + ".ctx", "rus", uint32_t(context));
        const CUIText* text = desktop.FindText(uint32_t(context));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->GetText(table.id).substr(text->GetText(table.id).size() - 5), u"[rus]") << table.file;
    }
}

// The alpha of the texel at a share of a picture's rectangle; -1 when the
// picture cannot be read.
int32_t AlphaAt(CDspTexture* texture, const SUIRect& rect, float shareX, float shareY)
{
    SDspTextureLock lock;
    if (texture == nullptr || DspTextures()->IsFallback(texture->GetId()) || !texture->Lock(lock, true))
        return -1;
    const int32_t x = rect.left + int32_t(float(rect.right - rect.left - 1) * shareX);
    const int32_t y = rect.top + int32_t(float(rect.bottom - rect.top - 1) * shareY);
    int32_t alpha = -1;
    if (lock.format == DspFormatFromD3D(D3DFMT_A8R8G8B8) && x >= 0 && y >= 0 && uint32_t(x) < lock.width &&
        y < lock.height)
        alpha = static_cast<const uint8_t*>(lock.bits)[y * lock.pitch + x * 4 + 3];
    texture->Unlock();
    return alpha;
}

// The selection frame over a selected mercenary's quick bar is an outline
// whose middle leaves the name, portrait and slots seen.
TEST_F(DemoDataInterface, TheSelectionFrameIsAnOutline)
{
    const SRegisteredDesktop ui;
    ASSERT_TRUE(ui.registered);
    const SUITemplateImage* frame = ui.templates->FindImage(73);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(AlphaAt(frame->texture, frame->rect, 0.5f, 0.5f), 0) << "the middle is clear";
    EXPECT_EQ(AlphaAt(frame->texture, frame->rect, 0.0f, 0.5f), 255) << "the edge is drawn";
}

// A reloading or jammed slot of the quick bar lights up with the combat
// HUD's busy disc, a full cell of the HUD's sheet; the event log's small
// icons once took its id and the bar showed one of them instead.
TEST_F(DemoDataInterface, TheQuickBarsBusyHighlightIsTheCombatHUDsDisc)
{
    const SRegisteredDesktop ui;
    ASSERT_TRUE(ui.registered);
    const SUITemplateImage* busy = ui.templates->FindImage(460);
    const SUITemplateImage* panel = ui.templates->FindImage(158);
    ASSERT_NE(busy, nullptr);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(busy->texture, panel->texture) << "on the HUD's sheet";
    EXPECT_EQ(busy->rect.right - busy->rect.left, 32);
    EXPECT_EQ(busy->rect.bottom - busy->rect.top, 32);
    EXPECT_EQ(AlphaAt(busy->texture, busy->rect, 0.5f, 0.5f), 255) << "the disc";
    EXPECT_EQ(AlphaAt(busy->texture, busy->rect, 0.0f, 0.0f), 0) << "clear round it";
}

// The combat HUD draws its side panels' picture in template colour 12, which
// leaves the picture's own colours: the quick bars' portraits, whose pressed
// colour is their font output's slot 12, once put a yellow under that id.
TEST_F(DemoDataInterface, TheCombatHUDsPanelColourLeavesThePanelsPictureAsItIs)
{
    const auto templates = ReadTemplates();
    const auto panel = templates->colors.find(12);
    ASSERT_NE(panel, templates->colors.end());
    EXPECT_EQ(panel->second.colorA, 0xFFFFFFFFu);
    EXPECT_EQ(panel->second.colorB, 0xFFFFFFFFu);
}

// The target box's rows stand on the tool-tip output's picture 0, which is
// there and not clear; the plain text's elements, the savegame rows'
// invisible button among them, draw no picture.
TEST_F(DemoDataInterface, TheTargetBoxsRowsStandOnABackgroundThatPlainTextsDoNotDraw)
{
    const SRegisteredDesktop ui;
    ASSERT_TRUE(ui.registered);
    CUIFontOutput* toolTip = ui.desktop.GetFontOutput("TextToolTip");
    ASSERT_NE(toolTip, nullptr);
    SUIRect rect;
    CDspTexture* background = toolTip->FindImage(0, rect);
    ASSERT_NE(background, nullptr);
    EXPECT_GT(AlphaAt(background, rect, 0.5f, 0.5f), 0);

    const auto row = ui.templates->groups.find(168);
    ASSERT_NE(row, ui.templates->groups.end());
    bool found = false;
    for (const auto& element : row->second.windows) {
        std::string name = element->name;
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        if (name != "loaditem_mouseover")
            continue;
        found = true;
        const auto output = ui.templates->fontOutputs.find(element->fontOutputId);
        ASSERT_NE(output, ui.templates->fontOutputs.end());
        for (int32_t slot : {0, 1, 2, 3})
            EXPECT_EQ(output->second.images.count(slot), 0u) << slot;
    }
    EXPECT_TRUE(found);
}

// The tutorial's message window, built over the whole screen, stays on the
// screen and above the strip the combat HUD gives its command lines in plan
// mode (the bottom 240 pixels), off the squad selector's buttons (the lines'
// toggle stands just above the strip); where the screen is wide enough, also
// between the quick bars' column (262 pixels) and the right panel (48).
TEST_F(DemoDataInterface, TheTutorialsMessageWindowStandsAboveTheCommandLines)
{
    const auto templates = ReadTemplates();
    const auto group = templates->groups.find(172);
    ASSERT_NE(group, templates->groups.end());
    ASSERT_FALSE(group->second.windows.empty());
    const auto selector = templates->groups.find(141);
    ASSERT_NE(selector, templates->groups.end());
    const struct {
        int16_t width, height;
        bool between;
    } screens[] = {{800, 600, false}, {1024, 768, false}, {1280, 720, true},
                   {1280, 1024, true}, {1600, 900, true}, {1920, 1080, true}};
    for (const auto& screen : screens) {
        const SUIRect rect{0, 0, screen.width, screen.height};
        for (const auto& element : group->second.windows) {
            const SUIRect r = UITemplateAnchor(element->layout, rect);
            const std::string what = element->name + " at " + std::to_string(screen.width) + " x " +
                                     std::to_string(screen.height);
            EXPECT_GE(r.left, 0) << what;
            EXPECT_GE(r.top, 0) << what;
            EXPECT_LE(r.right, screen.width) << what;
            EXPECT_LE(r.bottom, screen.height - 240) << what;
            for (const auto& button : selector->second.windows) {
                const SUIRect b = UITemplateAnchor(button->layout, rect);
                EXPECT_TRUE(r.right <= b.left || b.right <= r.left || r.bottom <= b.top || b.bottom <= r.top)
                    << what << " over " << button->name;
            }
            if (screen.between) {
                EXPECT_GE(r.left, 262) << what;
                EXPECT_LE(r.right, screen.width - 48) << what;
            }
        }
    }
}

// The quick bar's buttons send what their place asks for: the portrait is
// the desktop's squad portrait click (select, Shift adds), never a HUD
// order; a portrait that sent the ammunition slot's reload queued a reload
// on every click and selected one member only.
TEST_F(DemoDataInterface, TheQuickBarsButtonsSendTheirOwnCommands)
{
    const auto templates = ReadTemplates();
    const auto group = templates->groups.find(12);
    ASSERT_NE(group, templates->groups.end());
    const struct {
        const char* name;
        uint32_t command;
    } rows[] = {
        {"PQUICK_Portrait", 400},  // the desktop's portrait click
        {"PQUICK_Slot1", 106},     // select, arm hand slot 0
        {"PQUICK_Slot2", 107},     // select, arm hand slot 1
        {"PQUICK_Ammo", 108},      // select, reload
        {"PQUICK_Toggle", 418},    // the member's sheet
    };
    for (const auto& row : rows) {
        const CUIWindowTemplate* found = nullptr;
        for (const auto& element : group->second.windows)
            if (element->name == row.name)
                found = element.get();
        ASSERT_NE(found, nullptr) << row.name;
        EXPECT_EQ(found->command, row.command) << row.name;
    }
}

// The shop page's details panel: the description stands in the column of
// the picture above it, its first letter not left of the picture.
TEST_F(DemoDataInterface, TheShopsDescriptionStartsUnderThePictureAboveIt)
{
    const auto templates = ReadTemplates();
    const auto shop = templates->groups.find(104);
    ASSERT_NE(shop, templates->groups.end());
    for (const SUIRect page : {SUIRect{0, 0, 960, 560}, SUIRect{160, 77, 1121, 637}}) {
        const SUIRect* picture = nullptr;
        const SUIRect* description = nullptr;
        std::vector<SUIRect> rects;
        rects.reserve(shop->second.windows.size());
        for (const auto& element : shop->second.windows) {
            rects.push_back(UITemplateAnchor(element->layout, page));
            if (element->name == "ID_Picture")
                picture = &rects.back();
            else if (element->name == "ID_Desc")
                description = &rects.back();
        }
        ASSERT_NE(picture, nullptr);
        ASSERT_NE(description, nullptr);
        EXPECT_GE(description->left, picture->left) << page.left;
        EXPECT_LE(description->right, picture->right) << page.left;
        EXPECT_GE(description->top, picture->bottom) << page.left;
    }
}

// A button that shows whether it is the one chosen (a laptop tab, a
// shipping option, a video quality, a gameplay switch) has the toggle look,
// which draws its overlay only while it is selected, and an overlay picture
// in every state: a bar along its foot, clear over the caption. Without the
// toggle look every tab wore the mark; without the picture none did.
TEST_F(DemoDataInterface, AChoiceButtonNeedsTheToggleStyleAndAnOverlayPicture)
{
    const SRegisteredDesktop ui;
    ASSERT_TRUE(ui.registered);
    const struct {
        uint32_t group;
        const char* name;
    } choices[] = {{8, "LT_EMails"},           {8, "LT_KORVEX"},          {8, "LT_Shop"},
                   {8, "LT_Financial"},        {8, "LT_Files"},           {8, "LT_Personnel"},
                   {105, "SOFORM_Standard"},   {105, "SOFORM_Express"},   {167, "VSETT_ShaderQualityA"},
                   {167, "VSETT_ShaderQualityB"}, {167, "VSETT_TerrainQualityA"}, {167, "VSETT_TerrainQualityB"},
                   {167, "VSETT_TextureQualityA"}, {167, "VSETT_TextureQualityB"}, {94, "GAME_Switch0"},
                   {94, "GAME_Switch10"},      {94, "ToggleKillcam"}};
    constexpr uint32_t kToggleLook = 0x4;  // the file's bit for the element's toggle look
    for (const auto& choice : choices) {
        const auto group = ui.templates->groups.find(choice.group);
        ASSERT_NE(group, ui.templates->groups.end()) << choice.group;
        const CUIWindowTemplate* button = nullptr;
        for (const auto& element : group->second.windows)
            if (element->name == choice.name)
                button = element.get();
        ASSERT_NE(button, nullptr) << choice.name;
        EXPECT_EQ(int(button->kind), 3) << choice.name << " is a button";
        EXPECT_NE(button->style & kToggleLook, 0u) << choice.name;
        const auto output = ui.templates->fontOutputs.find(button->fontOutputId);
        ASSERT_NE(output, ui.templates->fontOutputs.end()) << choice.name;
        const CUIFontOutput* font = ui.desktop.GetFontOutput(output->second.name);
        ASSERT_NE(font, nullptr) << choice.name;
        // Normal, disabled, pressed, pointer over.
        for (int32_t slot : {4, 5, 6, 7}) {
            SUIRect rect;
            CDspTexture* overlay = font->FindImage(slot, rect);
            ASSERT_NE(overlay, nullptr) << choice.name << " overlay " << slot;
            EXPECT_EQ(AlphaAt(overlay, rect, 0.5f, 0.95f), 255) << choice.name << " the mark at its foot";
            EXPECT_EQ(AlphaAt(overlay, rect, 0.5f, 0.5f), 0) << choice.name << " clear over the caption";
        }
    }
}

// The shop's item details are light texts: every one of them stands on the
// panel's ground where it is dark (as the display shows it, a picture's
// colour doubled) and nearly opaque, at its first letter and its middle.
// The button picture once stretched under them gave a light ground, and
// the description began on the ground's lighter rim.
TEST_F(DemoDataInterface, TheShopsDetailsStandOnADarkGround)
{
    const SRegisteredDesktop ui;
    ASSERT_TRUE(ui.registered);
    const auto shop = ui.templates->groups.find(104);
    ASSERT_NE(shop, ui.templates->groups.end());
    const SUIRect page{160, 77, 1121, 637};
    const CUIWindowTemplate* ground = nullptr;
    for (const auto& element : shop->second.windows)
        if (element->name == "ID_Background")
            ground = element.get();
    ASSERT_NE(ground, nullptr);
    const SUITemplateImage* picture = ui.templates->FindImage(ground->imageId);
    ASSERT_NE(picture, nullptr);
    SDspTextureLock lock;
    ASSERT_FALSE(DspTextures()->IsFallback(picture->texture->GetId()));
    ASSERT_TRUE(picture->texture->Lock(lock, true));
    ASSERT_EQ(lock.format, DspFormatFromD3D(D3DFMT_A8R8G8B8));
    const SUIRect area = UITemplateAnchor(ground->layout, page);
    const SUIRect& source = picture->rect;
    // The ground's texel under a screen point, as the stretch over the area
    // maps it: blue, green, red, alpha.
    const auto texel = [&](int32_t x, int32_t y) {
        const int32_t u = source.left + (x - area.left) * (source.right - source.left) / (area.right - area.left);
        const int32_t v = source.top + (y - area.top) * (source.bottom - source.top) / (area.bottom - area.top);
        return static_cast<const uint8_t*>(lock.bits) + v * lock.pitch + u * 4;
    };
    uint32_t texts = 0;
    for (const auto& element : shop->second.windows) {
        if (element->name.rfind("ID_", 0) != 0 || element->kind != 1)
            continue;
        ++texts;
        const SUIRect r = UITemplateAnchor(element->layout, page);
        const int32_t middle = (r.top + r.bottom) / 2;
        for (const int32_t x : {r.left + 2, (r.left + r.right) / 2}) {
            const uint8_t* t = texel(x, middle);
            const int brightest = std::min(255, 2 * std::max({int(t[0]), int(t[1]), int(t[2])}));
            EXPECT_LE(brightest, 80) << element->name << " at " << x;
            EXPECT_GE(int(t[3]), 160) << element->name << " at " << x;
        }
    }
    picture->texture->Unlock();
    EXPECT_EQ(texts, 22u) << "the name, the description and ten pairs of value and title";
}

// Every item of the item files finds an icon of its own on the icon page,
// and the slots' frames, overlays and condition bars lie inside theirs.
TEST_F(DemoDataInterface, EveryItemHasItsOwnIconAndTheSlotsFindTheirImages)
{
    SRegisteredDesktop ui(true);
    ASSERT_TRUE(ui.registered);
    CUIDesktop& desktop = ui.desktop;
    const CUITemplates& templates = *ui.templates;
    const CDspTexture* page = desktop.FindTexture("ui_equipment_icons_0");
    ASSERT_NE(page, nullptr);
    ASSERT_FALSE(DspTextures()->IsFallback(page->GetId()));
    auto inside = [](const CDspTexture* texture, const SUIRect& rect) {
        return texture != nullptr && rect.left >= 0 && rect.top >= 0 && rect.left < rect.right &&
               rect.top < rect.bottom && uint32_t(rect.right) <= texture->GetWidth() &&
               uint32_t(rect.bottom) <= texture->GetHeight();
    };

    const std::filesystem::path root = std::filesystem::temp_directory_path() / ("demodata-item-icons-" + std::to_string(getpid()));
    std::filesystem::remove_all(root);
    for (const SToolTextFile& file : DemoItemFiles()) {
        std::filesystem::create_directories((root / file.path).parent_path());
        std::ofstream(root / file.path, std::ios::binary) << file.text;
    }
    Logic::Kv::CCharacterDatabase database;
    const Game::Kv::SItemDescriptionSets sets = Game::Kv::LoadItemDescriptions(root.string() + "/", database);
    std::filesystem::remove_all(root);
    const std::vector<int32_t> ids = DemoItemIds();
    ASSERT_EQ(database.GetItemTable().GetSize(), ids.size());
    std::vector<std::vector<int16_t>> seen;
    for (int32_t id : ids) {
        const Logic::Kv::SItemDefinition* item = Logic::Kv::FindItemDefinition(database.GetItemTable(), id);
        ASSERT_NE(item, nullptr) << id;
        EXPECT_EQ(item->iconIndex, 0) << id;
        const SUIRect rect{item->iconRect[0], item->iconRect[1], item->iconRect[2], item->iconRect[3]};
        EXPECT_TRUE(inside(page, rect)) << id;
        const std::vector<int16_t> corners(std::begin(item->iconRect), std::end(item->iconRect));
        EXPECT_EQ(std::count(seen.begin(), seen.end(), corners), 0) << id << " shares its icon";
        seen.push_back(corners);
    }

    const CUIFontOutput* slot = desktop.GetFontOutput("PQUICK_Itembutton_Small");
    ASSERT_NE(slot, nullptr);
    for (int32_t image = 0; image < 8; ++image) {
        SUIRect rect;
        EXPECT_TRUE(inside(slot->FindImage(image, rect), rect)) << image;
    }
    for (uint32_t image : {70u, 467u, 71u}) {
        const SUITemplateImage* found = templates.FindImage(image);
        ASSERT_NE(found, nullptr) << image;
        EXPECT_TRUE(inside(found->texture, found->rect)) << image;
    }
    for (int32_t sound : ItemSlotSounds())
        EXPECT_EQ(templates.sounds.count(uint32_t(sound)), 1u) << sound;
    EXPECT_EQ(templates.groups.count(166u), 1u);
}

std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t keep)
{
    bytes.resize(std::min(keep, bytes.size()));
    return bytes;
}

TEST_F(DemoDataInterface, TheReadersRefuseWhatTheGameRefuses)
{
    std::string why;
    // A font cut short; a font without the face the loading screen wants.
    const std::vector<uint8_t>& universe = File("interface\\universe.jff").bytes;
    EXPECT_FALSE(OpenAs("interface\\universe.jff", "interface\\short.jff", Cut(universe, universe.size() / 2), why));
    EXPECT_FALSE(why.empty());
    EXPECT_FALSE(OpenAs("interface\\universe.jff", "interface\\other.jff", File("interface\\courier.jff").bytes, why));
    EXPECT_NE(why.find("44"), std::string::npos) << why;

    // A template set cut short; one that reads but lacks what the code names.
    const std::vector<uint8_t>& cui = File("interface\\interface.cui").bytes;
    EXPECT_FALSE(OpenAs("interface\\interface.cui", "interface\\short.cui", Cut(cui, cui.size() - 3), why));
    EXPECT_FALSE(OpenAs("interface\\interface.cui", "interface\\small.cui",
                        ToolWriteUITemplates(ToolUIDemoTemplateSet("main.jff", "ui_main.dds")), why));
    EXPECT_NE(why.find("EMailTextID"), std::string::npos) << why;

    // A text table cut short; the help table read as the main one lacks
    // the main ids past 352.
    const std::vector<uint8_t>& main = File("interface\\main.ctx").bytes;
    EXPECT_FALSE(OpenAs("interface\\main.ctx", "interface\\short.ctx", Cut(main, main.size() - 1), why));
    EXPECT_FALSE(OpenAs("interface\\main.ctx", "interface\\helpasmain.ctx", File("interface\\help.ctx").bytes, why));
    EXPECT_NE(why.find("no text"), std::string::npos) << why;

    // A texture cut short; one that is not there.
    const std::vector<uint8_t>& circle = File("textures\\interface\\fow_circle.dds").bytes;
    EXPECT_FALSE(
        OpenAs("textures\\interface\\fow_circle.dds", "textures\\short_circle.dds", Cut(circle, 100), why));
    EXPECT_FALSE(File("textures\\black_c.dds").reader->open("bin_win32\\textures\\nowhere_c.dds", why));
    EXPECT_NE(why.find("not found"), std::string::npos) << why;
}

// The monitor look's tiles lie over the satellite map and a video call's
// face: the template set's check refuses a tile that would hide them, as an
// opaque grid once did, and takes the set's own scan lines. A tile it cannot
// read texel by texel (compressed, cut short) is refused with its reason.
TEST_F(DemoDataInterface, TheTemplateSetRefusesAMonitorTileThatHidesThePicture)
{
    const std::string tilePath = "textures\\interface\\wmap_monitor.dds";
    const std::vector<uint8_t> own = File(tilePath).bytes;
    const SDemoFile& cui = File("interface\\interface.cui");
    std::string why;
    EXPECT_TRUE(cui.reader->open("bin_win32\\interface\\interface.cui", why)) << why;

    SDemoPicture grid = Blank(64, 64);
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x)
            Put(grid, x, y, x % 16 == 0 || y % 16 == 0 ? SColour{80, 200, 80, 255} : SColour{10, 30, 10, 255});
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* reason;
    } tiles[] = {
        {"an opaque grid", DemoDdsBytes(grid, false, false), "hides the picture"},
        {"a clear tile, compressed", DemoDdsBytes(Blank(64, 64), true, true), "not plain 32-bit texels"},
        {"cut short", Cut(own, own.size() / 2), "cannot be read"},
        {"its header only", Cut(own, 128), "cannot be read"},
    };
    for (const auto& tile : tiles) {
        loose->Write(tilePath, tile.bytes);
        EXPECT_FALSE(cui.reader->open("bin_win32\\interface\\interface.cui", why)) << tile.what;
        EXPECT_NE(why.find(tile.reason), std::string::npos) << tile.what << ": " << why;
    }
    loose->Write(tilePath, own);
    EXPECT_TRUE(cui.reader->open("bin_win32\\interface\\interface.cui", why)) << why;
}

TEST_F(DemoDataInterface, TheSameBytesOnEveryRun)
{
    CDemoSet again;
    AddInterfaceFiles(again);
    DemoDataTest::ExpectSameFiles(again, *set);
}

}  // namespace
}  // namespace Tools::Demo
