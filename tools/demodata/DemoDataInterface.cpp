// The interface's files: the four fonts with their glyph sheets, the
// template set "interface\interface.cui" and the six text tables in the
// nine languages; the pictures are in DemoDataInterfacePictures.cpp.
#include "tools/demodata/DemoDataContent.h"
#include "tools/demodata/DemoDataCampaign.h"
#include "tools/demodata/DemoDataInterface.h"
#include "tools/demodata/DemoDataItemInfo.h"
#include "tools/demodata/DemoDataItemSlots.h"

#include "base/BaseString.h"
#include "base/BaseText.h"
#include "display/DspTexture.h"
#include "filesystem/FsFileInput.h"
#include "filesystem/FsFileSystem.h"
#include "tools/ToolTextTableWriter.h"
#include "tools/demodata/DemoDataMediaReaders.h"
#include "tools/sound/ToolSoundFiles.h"
#include "tools/ui/ToolFontWriter.h"
#include "tools/ui/ToolUITemplateWriter.h"
#include "ui/UIFont.h"
#include "ui/UITemplates.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace Tools::Demo {

namespace {

// A reader is a plain function: the reader of one entry of a table has the
// entry's index as a template argument.
template <auto Entries, auto Open, size_t I>
bool OpenEntry(const std::string& gamePath, std::string& why)
{
    return Open(gamePath, Entries()[I], why);
}

// One reader under the name for each entry of Entries(), which Open reads.
template <auto Entries, auto Open>
constexpr auto EntryReaders(const char* name)
{
    constexpr size_t count = std::tuple_size_v<std::remove_cvref_t<decltype(Entries())>>;
    return [name]<size_t... I>(std::index_sequence<I...>) {
        return std::array<SDemoReader, count>{SDemoReader{name, &OpenEntry<Entries, Open, I>}...};
    }(std::make_index_sequence<count>());
}

// The file through the file system; null, "not found", when it is neither
// in an archive nor on disk.
std::unique_ptr<CFsFileInput> OpenPresent(const std::string& gamePath, std::string& why)
{
    std::unique_ptr<CFsFileInput> stream = CFsFileInput::OpenIfPresent(gamePath);
    if (stream == nullptr)
        why = "not found";
    return stream;
}

// --- fonts -----------------------------------------------------------------------

// The desktop loads these four from "interface\" + name + ".jff"; the
// loading screen draws with "universe" at 14 and 44.
struct SFontEntry {
    const char* name;
    std::vector<int16_t> sizes;
    // One sheet holds a face of 14 in one channel at 128; universe's 44
    // wants the larger sheet.
    uint32_t sheetEdge;
};

const std::array<SFontEntry, 4>& Fonts()
{
    static const std::array<SFontEntry, 4> fonts = {{
        {"universe", {14, 44}, 256},
        {"fixed", {12}, 128},
        {"courier", {14}, 128},
        {"verdana_bold", {18}, 128},
    }};
    return fonts;
}

bool OpenFontFile(const std::string& gamePath, const SFontEntry& entry, std::string& why)
{
    UseGameTextureFolders();
    std::unique_ptr<CFsFileInput> stream = OpenPresent(gamePath, why);
    if (stream == nullptr)
        return false;
    CUIFont font;
    if (!font.Read(*stream)) {
        why = "refused by the font reader";
        return false;
    }
    for (int16_t size : entry.sizes) {
        const SUIFontFace* face = font.FindFaceBySize(size);
        if (face == nullptr || face->size != size) {
            why = "no face of size " + std::to_string(size);
            return false;
        }
        if (face->FindGlyph('A') == nullptr) {
            why = "face of size " + std::to_string(size) + " without a glyph for 'A'";
            return false;
        }
    }
    CDspTextures* textures = DspTextures();
    for (size_t i = 0; i < font.GetTextureCount(); ++i) {
        const CDspTexture* sheet = font.GetTexture(uint32_t(i));
        if (sheet == nullptr || sheet->IsMissing() || textures == nullptr || textures->IsFallback(sheet->GetId())) {
            why = "glyph sheet \"" + font.TextureNames()[i] + "\" not loaded";
            return false;
        }
    }
    if (font.GetTextureCount() == 0) {
        why = "no glyph sheet";
        return false;
    }
    return true;
}

constexpr auto kFontReaders = EntryReaders<&Fonts, &OpenFontFile>("font (CUIFont)");

void AddFonts(CDemoSet& set)
{
    for (size_t i = 0; i < Fonts().size(); ++i) {
        const SFontEntry& font = Fonts()[i];
        const SToolRenderedFont rendered = ToolRenderDejaVuFont(font.name, font.sizes, 32, 126, font.sheetEdge);
        // Without FreeType or DejaVu Sans the font is empty: the file is
        // still written, and its reader refuses it by name.
        set.Add(std::string("interface\\") + font.name + ".jff", ToolWriteFont(rendered.font), kFontReaders[i]);
        for (size_t s = 0; s < rendered.sheets.size(); ++s)
            set.Add(std::string("textures\\interface\\") + rendered.font.textureNames[s] + ".dds", rendered.sheets[s],
                    kDemoTextureReader);
    }
}

// --- text tables -----------------------------------------------------------------

const char* const kLanguages[] = {"ger", "eng", "fra", "rus", "cze", "ita", "spa", "jap", "kor"};

// The main table's ids the game reads: the title 1, one per world sector
// from 323, the tutorial's loading title 424, the squad name format 793
// with the names 796 to 822, and the feedback fallback 828.
constexpr uint32_t kSectorTextBase = 323;
constexpr uint32_t kSectorTexts = 101;  // 323 to 423
constexpr uint32_t kTutorialTitle = 424;
constexpr uint32_t kSquadFormat = 793;
constexpr uint32_t kSquadNameBase = 796;
constexpr uint32_t kSquadNames = 27;  // 796 to 822
constexpr uint32_t kFeedbackFallback = 828;
constexpr uint32_t kHelpFirst = 324, kHelpLast = 352;

const char* const kSquadNameWords[kSquadNames] = {
    "Reserve", "Alpha", "Bravo", "Charlie", "Delta",  "Echo",    "Foxtrot", "Golf",   "Hotel",
    "India",   "Juliett", "Kilo", "Lima",   "Mike",   "November", "Oscar",  "Papa",   "Quebec",
    "Romeo",   "Sierra", "Tango", "Uniform", "Victor", "Whiskey", "X-ray",  "Yankee", "Zulu"};

// The level loading screen's hints, help texts 324 to 352.
const char* const kLoadingHints[kHelpLast - kHelpFirst + 1] = {
    "Hold the right mouse button to look around the yard.",
    "Plan mode pauses the fight: give your orders, then let time run.",
    "A mercenary in cover is hit far less often.",
    "Crouching steadies the aim; lying down steadies it more.",
    "Reload before you run dry, not while the enemy closes in.",
    "Grenades bounce: throw them against a wall to reach round a corner.",
    "A wounded mercenary bleeds until someone treats him.",
    "Night hides you as well as the enemy; dark clothing helps.",
    "Doors can be locked, picked or blown open.",
    "Militia guards the towns you hold while your squads travel.",
    "Every squad on the map costs wages each day.",
    "Traders pay more for items in good condition.",
    "Silenced weapons keep a patrol from hearing your shots.",
    "Tired mercenaries aim worse: let them rest between fights.",
    "The laptop holds your mail, the shop and the mercenary roster.",
    "Squads that travel by road arrive sooner.",
    "A shot from above finds a target behind low cover.",
    "Keep your squad together: lone mercenaries draw the crossfire.",
    "Mines show only to those who look for them.",
    "Look over the loot before you leave a sector.",
    "A captured location pays income every day.",
    "Shift-click a portrait to add a mercenary to the selection.",
    "Morale falls with every comrade lost and rises with every victory.",
    "Aimed shots take longer but hit where you want them.",
    "Enemies call for help; silence the radio operator first.",
    "A medikit runs out of charges: buy new ones in time.",
    "Smoke blocks sight in both directions.",
    "The strategic map shows what your squads have seen, not what is there now.",
    "Save often: a combat can turn in a single burst."};

struct STableEntry {
    const char* context;  // the template set's constant naming the text context
    const char* file;
    uint32_t count;       // ids 0 to count - 1
    std::vector<uint32_t> required;
};

std::vector<uint32_t> MainIds()
{
    std::vector<uint32_t> ids = {1, kTutorialTitle, kSquadFormat, kFeedbackFallback};
    for (uint32_t id : ItemInfoMainIds())
        ids.push_back(id);
    for (uint32_t i = 0; i < kSectorTexts; ++i)
        ids.push_back(kSectorTextBase + i);
    for (uint32_t i = 0; i < kSquadNames; ++i)
        ids.push_back(kSquadNameBase + i);
    for (uint32_t id : StrategicMapTextIds("main"))
        ids.push_back(id);
    return ids;
}

std::vector<uint32_t> EquipmentIds()
{
    std::vector<uint32_t> ids;
    for (const auto& [id, text] : EquipmentTexts())
        ids.push_back(id);
    return ids;
}

std::vector<uint32_t> HelpIds()
{
    std::vector<uint32_t> ids;
    for (uint32_t id = kHelpFirst; id <= kHelpLast; ++id)
        ids.push_back(id);
    for (uint32_t id : StrategicMapTextIds("help"))
        ids.push_back(id);
    return ids;
}

// The windows' own texts of a table: the id ranges they need and each
// one's English text (empty for an id not theirs), asked in this order.
struct SWindowTexts {
    const char* name;
    std::vector<SDemoTextRange> (*ranges)(const std::string& table);
    std::string (*text)(const std::string& table, uint32_t id);
};
constexpr SWindowTexts kWindowTexts[] = {
    {"status windows", StatusWindowTextRanges, StatusWindowText},
    {"item slots", ItemSlotTextRanges, ItemSlotText},
    {"character sheet", CharacterSheetTextRanges, CharacterSheetText},
    {"options", OptionsTextRanges, OptionsText},
    {"main menu", MainMenuTextRanges, MainMenuText},
    {"item windows", ItemWindowTextRanges, ItemWindowText},
    {"strategic screen", StrategicScreenTextRanges, StrategicScreenText},
    {"dialogs", DialogTextRanges, DialogText},
    {"laptop", LaptopTextRanges, LaptopText},
    {"combat HUD", CombatHUDTextRanges, CombatHUDText},
    {"combat markers", CombatMarkerTextRanges, CombatMarkerText},
    {"quick bar", QuickbarTextRanges, QuickbarText},
    {"command views", CommandViewTextRanges, CommandViewText},
    {"laptop mail", LaptopMailTextRanges, LaptopMailText},
    {"laptop shop", LaptopShopTextRanges, LaptopShopText},
};

const std::array<STableEntry, 6>& Tables()
{
    static std::array<STableEntry, 6> tables = {{
        {"EMainTextID", "main", std::max(kFeedbackFallback, kItemInfoLastMainText) + 1, MainIds()},
        {"EHelpTextID", "help", kHelpLast + 1, HelpIds()},
        {"EMailTextID", "mail", 16, {}},
        {"EEquipmentTextID", "equipment", EquipmentTexts().back().first + 1, EquipmentIds()},
        {"ECharTextID", "character", 16, {}},
        {"EQuestTextID", "quests", 16, {}},
    }};
    static const bool withStatusWindows = [] {
        for (STableEntry& table : tables) {
            std::vector<SDemoTextRange> ranges;
            for (const SWindowTexts& source : kWindowTexts)
                for (const SDemoTextRange& range : source.ranges(table.file))
                    ranges.push_back(range);
            for (const SDemoTextRange& range : ranges) {
                for (uint32_t id = range.first; id <= range.last; ++id)
                    table.required.push_back(id);
                table.count = std::max(table.count, range.last + 1);
            }
        }
        return true;
    }();
    (void)withStatusWindows;
    return tables;
}

// Our own placeholders, each ending with the language code in brackets so
// that a text read from the wrong block shows.
std::string MainText(uint32_t id)
{
    if (id == 1)
        return "Dunmarch demo";
    if (id == kSectorTextBase + uint32_t(Campaign::kSectorId))
        return Campaign::kSectorTitle;
    if (id >= kSectorTextBase && id < kSectorTextBase + kSectorTexts)
        return "Sector " + std::to_string(id - kSectorTextBase);
    if (id == kTutorialTitle)
        return "Tutorial yard";
    if (id == kSquadFormat)
        return "Squad %ls";
    if (id >= kSquadNameBase && id < kSquadNameBase + kSquadNames)
        return kSquadNameWords[id - kSquadNameBase];
    if (id == kFeedbackFallback)
        return "No feedback";
    if (const char* text = ItemInfoMainText(id))
        return text;
    return {};
}

// Each source naming a text of the table with its English text, in the
// order they are asked. Two sources naming one id would leave one of them
// showing the other's words.
std::vector<std::pair<const char*, std::string>> TextClaims(const std::string& table, uint32_t id)
{
    std::vector<std::pair<const char*, std::string>> claims;
    for (const SWindowTexts& source : kWindowTexts)
        if (std::string text = source.text(table, id); !text.empty())
            claims.emplace_back(source.name, std::move(text));
    if (const char* text = StrategicMapText(table, id))
        claims.emplace_back("strategic map", text);
    if (table == "main")
        if (std::string text = MainText(id); !text.empty())
            claims.emplace_back("main texts", std::move(text));
    if (table == "help" && id >= kHelpFirst && id <= kHelpLast)
        claims.emplace_back("loading hints", kLoadingHints[id - kHelpFirst]);
    return claims;
}

std::vector<uint8_t> TableBytes(const STableEntry& table)
{
    std::vector<SToolLanguageBlock> blocks;
    for (const char* code : kLanguages) {
        SToolLanguageBlock block;
        block.code = code;
        // The equipment table holds the texts of its ids only.
        const bool equipment = std::string(table.file) == "equipment";
        if (equipment)
            for (const auto& [id, text] : EquipmentTexts())
                block.entries.emplace_back(id, BaseStringToWString(text + " [" + code + "]"));
        for (uint32_t id = 0; id < table.count && !equipment; ++id) {
            const auto claims = TextClaims(table.file, id);
            const std::string text =
                claims.empty() ? std::string(table.file) + " " + std::to_string(id) : claims.front().second;
            const std::string marker = ItemSlotTextUnmarked(table.file, id) ? "" : std::string(" [") + code + "]";
            block.entries.emplace_back(id, BaseStringToWString(text + marker));
        }
        blocks.push_back(std::move(block));
    }
    return ToolWriteTextTable(uint32_t(blocks.front().entries.size()), table.count - 1, blocks);
}

// Reads the table as the desktop does, once per language; every id the
// game reads must have a text in every language.
// Every id of the table that two sources name, with who names it, one to a
// line.
bool FindTextClashes(const STableEntry& table, std::string& why)
{
    const size_t before = why.size();
    for (uint32_t id = 0; id < table.count; ++id) {
        const auto claims = TextClaims(table.file, id);
        if (claims.size() < 2)
            continue;
        if (!why.empty())
            why += "\n";
        why += std::string(table.file) + " text " + std::to_string(id) + " is named by";
        for (size_t i = 0; i < claims.size(); ++i)
            why += std::string(i == 0 ? " " : " and ") + claims[i].first + " (\"" + claims[i].second + "\")";
    }
    return why.size() != before;
}

bool OpenTextTable(const std::string& gamePath, const STableEntry& table, std::string& why)
{
    if (FindTextClashes(table, why))
        return false;
    std::unique_ptr<CFsFileInput> stream = OpenPresent(gamePath, why);
    if (stream == nullptr)
        return false;
    for (const char* code : kLanguages) {
        stream->Seek(0);
        CBaseText text(*stream, code);
        if (!text.IsLoaded()) {
            why = std::string("refused by the text-table reader (language \"") + code + "\")";
            return false;
        }
        for (uint32_t id : table.required) {
            if (id >= text.GetCount() || text.GetText(id).empty()) {
                why = "no text " + std::to_string(id) + " in language \"" + code + "\"";
                return false;
            }
        }
    }
    return true;
}

constexpr auto kTextReaders = EntryReaders<&Tables, &OpenTextTable>("text table (CBaseText)");

void AddTextTables(CDemoSet& set)
{
    for (size_t i = 0; i < Tables().size(); ++i)
        set.Add(std::string("interface\\") + Tables()[i].file + ".ctx", TableBytes(Tables()[i]), kTextReaders[i]);
}

// --- the template set -------------------------------------------------------------

// What the code asks the template set for: the colours of the monitor
// effect (tile 10, tint 11) and of the sight cones (17, 16, 18, 19), the
// portrait button's marked and flash images (80, 79), and the font outputs
// by name. The minimap marks a running level's controlled mercenary,
// friends and hostiles in the cones' 16, 17 and 18, faction 1 and the
// neutral side in the windows' 20 and 34.
constexpr uint32_t kTileColour = 10, kTintColour = 11;
constexpr uint32_t kSightConeColours[] = {16, 17, 18, 19};
constexpr int32_t kFlashImage = 79, kMarkedImage = 80;
// The set's own pictures lie above the game's numbered images.
constexpr int32_t kBarImage = 905, kBackgroundImage = kDemoBackgroundImage, kButtonImage = kDemoButtonImage;
constexpr int32_t kToolTipOutput = 8;
const char* const kFontOutputs[] = {"Background_Overlapping_Inactive", "TextToolTip", "ButtonPlayerBars",
                                    "ButtonPlayerStatus", "PlayerFeedbackDisplay", "LoadingTitle", "LoadingTip",
                                    kDemoChoiceOutputName};
// The colours later windows read: 20, 26 and 27 (credit and debit, health
// and energy), 29 to 33 (five levels from bad to good) and 34 (a quest
// update).
constexpr uint32_t kWindowColours[] = {20, 26, 27, 29, 30, 31, 32, 33, 34};
// The level loading screen: group 154 with its five elements, the four
// pictures and the ring sheet.
constexpr uint32_t kLoadingGroup = 154;
const char* const kLoadingElements[] = {"LS_Location", "LS_Tip", "LS_Picture", "LS_Ring", "LS_Debug"};
constexpr int32_t kLoadingPictures[] = {385, 403, 404, 405};
constexpr int32_t kRingImage = 406;
constexpr int32_t kLoadingPictureTexture = 10, kRingTexture = 14, kWorldMapTexture = 15, kMugshotTexture = 16;
// Interface sounds: the overlay's closing 11 and 12, the item sounds, and
// 47, a fight reached on the strategic map.
constexpr int32_t kInterfaceSounds[] = {11, 12, 25, 27, 28, 30, 31, 32, 33, 34, 35, 38,
                                        39, 40, 41, 42, 43, 47, 58, 59, 60, 61};

// Those and the item slots' sounds: what the set lists, checks and writes.
const std::vector<int32_t>& AllInterfaceSounds()
{
    static const std::vector<int32_t> sounds = [] {
        std::vector<int32_t> all(std::begin(kInterfaceSounds), std::end(kInterfaceSounds));
        all.insert(all.end(), ItemSlotSounds().begin(), ItemSlotSounds().end());
        return all;
    }();
    return sounds;
}

// The interface pictures' file and texture names (DemoDataInterfacePictures.cpp
// draws them under "textures\interface\").
constexpr int32_t kAtlasTexture = 0, kMonitorTexture = 1, kMonitorBarTexture = 2;

uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    return a << 24 | r << 16 | g << 8 | b;
}

}  // namespace

std::string DemoTextClash()
{
    std::string why;
    for (const STableEntry& table : Tables())
        FindTextClashes(table, why);
    return why;
}

SToolUIFontOutput DemoFontOutput(int32_t id, const std::string& name, uint16_t size)
{
    SToolUIFontOutput output;
    output.id = id;
    output.name = name;
    output.fontId = 0;  // universe
    output.size = size;
    // Text: normal, pointer over, disabled, pressed; images likewise from
    // slot 9; the frame and the disabled frame.
    const std::pair<int32_t, uint32_t> colours[] = {
        {1, Argb(255, 230, 225, 200)}, {2, Argb(255, 255, 240, 160)}, {3, Argb(255, 120, 120, 110)},
        {4, Argb(255, 255, 255, 255)}, {5, Argb(200, 0, 0, 0)},       {8, Argb(200, 20, 24, 20)},
        {9, Argb(255, 255, 255, 255)}, {10, Argb(255, 255, 240, 200)}, {11, Argb(255, 110, 110, 110)},
        {12, Argb(255, 200, 200, 180)}, {13, Argb(255, 150, 140, 100)}, {14, Argb(255, 80, 80, 80)}};
    for (const auto& [slot, colour] : colours)
        output.colors.push_back({slot, colour, colour, 0});
    return output;
}

SToolUIWindowTemplate DemoElement(const char* name, uint8_t kind, int32_t output, uint8_t hAnchor, uint8_t vAnchor,
                                  int16_t x, int16_t y, int16_t width, int16_t height, uint8_t layer)
{
    SToolUIWindowTemplate window;
    window.name = name;
    window.kind = kind;
    window.fontOutputId = output;
    window.horizontalAnchor = hAnchor;
    window.verticalAnchor = vAnchor;
    window.x = x;
    window.y = y;
    window.width = width;
    window.height = height;
    window.layer = layer;
    return window;
}

SToolUIWindowTemplate DemoTextButton(const char* name, uint32_t command, uint32_t caption, uint8_t hAnchor,
                                     uint8_t vAnchor, int16_t x, int16_t y, int16_t width, int16_t height,
                                     uint8_t layer)
{
    constexpr uint8_t kButtonKind = 3;
    constexpr int32_t kButtonOutput = 3;
    constexpr uint32_t kMainContext = 1;
    SToolUIWindowTemplate button =
        DemoElement(name, kButtonKind, kButtonOutput, hAnchor, vAnchor, x, y, width, height, layer);
    button.imageId = kButtonImage;
    button.command = command;
    button.captionId = int32_t(caption);
    button.captionContext = kMainContext;
    button.horizontalAlignment = 2;  // centred
    return button;
}

SToolUIWindowTemplate DemoChoiceButton(SToolUIWindowTemplate button)
{
    constexpr uint32_t kToggleLook = 0x4;
    button.fontOutputId = kDemoChoiceOutput;
    button.style |= kToggleLook;
    return button;
}

SToolUIGroup DemoGroup(uint32_t id, const char* name, std::vector<SToolUIWindowTemplate> windows)
{
    SToolUIGroup group;
    group.id = int32_t(id);
    group.name = name;
    group.windows = std::move(windows);
    return group;
}

bool CheckDemoGroup(const CUITemplates& set, uint32_t group, const std::vector<const char*>& names,
                    std::string& why)
{
    const auto found = set.groups.find(group);
    if (found == set.groups.end()) {
        why = "no group " + std::to_string(group);
        return false;
    }
    for (const char* name : names) {
        std::string lower = name;
        BaseStringToLower(lower);
        bool named = false;
        std::vector<const CUIWindowTemplate*> open;
        for (const auto& window : found->second.windows)
            open.push_back(window.get());
        while (!open.empty() && !named) {
            const CUIWindowTemplate* window = open.back();
            open.pop_back();
            named = window->name == name || window->name == lower;
            for (const auto& child : window->children)
                open.push_back(child.get());
        }
        if (!named) {
            why = "no element \"" + std::string(name) + "\" in group " + std::to_string(group);
            return false;
        }
    }
    return true;
}

bool CheckDemoGroupsOf(const CUITemplates& set,
                       const std::vector<std::pair<uint32_t, std::vector<SToolUIWindowTemplate>>>& groups,
                       std::string& why)
{
    for (const auto& [id, windows] : groups) {
        std::vector<const char*> names;
        names.reserve(windows.size());
        for (const SToolUIWindowTemplate& window : windows)
            names.push_back(window.name.c_str());
        if (!CheckDemoGroup(set, id, names, why))
            return false;
    }
    return true;
}

SToolUIWindowTemplate DemoFrameElement(const std::string& name, uint8_t kind, int32_t output, SDemoArea box,
                                       SDemoSize frame, uint8_t layer)
{
    SToolUIWindowTemplate window =
        DemoElement("", kind, output, 1, 1, int16_t(box.x + box.width / 2 - frame.width / 2),
                    int16_t(box.y + box.height / 2 - frame.height / 2), box.width, box.height, layer);
    window.name = name;
    return window;
}

bool CheckDemoFontOutputs(const CUITemplates& set, const std::vector<const char*>& names, std::string& why)
{
    for (const char* name : names) {
        std::string lower = name;
        BaseStringToLower(lower);
        bool found = false;
        for (const auto& [id, output] : set.fontOutputs)
            found = found || (output.name == lower && set.fonts.count(output.fontId) != 0);
        if (!found) {
            why = std::string("no font output \"") + name + "\" on a listed font";
            return false;
        }
    }
    return true;
}

bool CheckDemoImages(const CUITemplates& set, const std::vector<int32_t>& images, std::string& why)
{
    for (int32_t image : images) {
        const auto record = set.images.find(uint32_t(image));
        if (record == set.images.end() || set.textures.count(record->second.textureId) == 0) {
            why = "no image " + std::to_string(image);
            return false;
        }
    }
    return true;
}

SToolUITemplateSet DemoTemplateSet()
{
    SToolUITemplateSet set;
    for (size_t i = 0; i < Tables().size(); ++i)
        set.constants.push_back({int32_t(i + 1), Tables()[i].context, std::to_string(i + 1), std::nullopt, 0});

    // The tiles let the rolling bands beneath them show through.
    set.colors.push_back({int32_t(kTileColour), 0, Argb(110, 90, 160, 90), Argb(110, 40, 90, 40)});
    set.colors.push_back({int32_t(kTintColour), 0, Argb(255, 140, 220, 140), Argb(255, 140, 220, 140)});
    // Sight cones: own, neutral, hostile, alerted.
    // Opaque: the cones take only the colour.
    const uint32_t cones[] = {Argb(255, 60, 160, 255), Argb(255, 60, 255, 120), Argb(255, 255, 200, 60),
                              Argb(255, 255, 60, 40)};
    for (size_t i = 0; i < 4; ++i)
        set.colors.push_back({int32_t(kSightConeColours[i]), 0, cones[i], cones[i]});

    const uint32_t windowColours[] = {Argb(255, 230, 230, 230), Argb(255, 70, 200, 70),  Argb(255, 220, 60, 50),
                                      Argb(255, 200, 40, 30),   Argb(255, 230, 130, 40), Argb(255, 230, 210, 60),
                                      Argb(255, 150, 210, 70),  Argb(255, 60, 210, 80),  Argb(255, 255, 220, 120)};
    for (size_t i = 0; i < std::size(kWindowColours); ++i)
        set.colors.push_back({int32_t(kWindowColours[i]), 0, windowColours[i], windowColours[i]});
    for (int32_t sound : AllInterfaceSounds())
        set.sounds.push_back({sound, "interface\\ui_sound_" + std::to_string(sound) + ".wav"});

    for (size_t i = 0; i < Fonts().size(); ++i)
        set.fonts.push_back({int32_t(i), Fonts()[i].name, std::string(Fonts()[i].name) + ".jff"});
    set.textures.push_back({kAtlasTexture, "ui_demo_atlas", "ui_demo_atlas.dds"});
    set.textures.push_back({kMonitorTexture, "wmap_monitor", "wmap_monitor.dds"});
    set.textures.push_back({kMonitorBarTexture, "wmap_monitor_bar", "wmap_monitor_bar.dds"});
    for (int32_t i = 0; i < 4; ++i) {
        const std::string name = "ui_loading_picture_0" + std::to_string(i);
        set.textures.push_back({kLoadingPictureTexture + i, name, name + ".dds"});
        set.images.push_back({kLoadingPictures[i], kLoadingPictureTexture + i, 0, 0, 128, 128});
    }
    set.textures.push_back({kRingTexture, "ui_loading_ring", "ui_loading_ring.dds"});
    set.images.push_back({kRingImage, kRingTexture, 0, 0, 48, 48});
    set.textures.push_back({kWorldMapTexture, "ui_icons_worldmap", "ui_icons_worldmap.dds"});
    set.textures.push_back({kMugshotTexture, "ui_character_mugshots_00", "ui_character_mugshots_00.dds"});

    // The atlas (128 x 128): the flash and marked overlays side by side in
    // the top row, the bar at its right, the overlay background below with
    // the chosen mark beside it, and the button frames of four states along
    // the bottom.
    set.images.push_back({kFlashImage, kAtlasTexture, 0, 0, 32, 32});
    set.images.push_back({kMarkedImage, kAtlasTexture, 32, 0, 64, 32});
    set.images.push_back({kBarImage, kAtlasTexture, 112, 0, 128, 64});
    set.images.push_back({kBackgroundImage, kAtlasTexture, 0, 32, 64, 96});
    set.images.push_back({kDemoChoiceImage, kAtlasTexture, 72, 40, 104, 72});
    for (int16_t state = 0; state < 4; ++state)
        set.images.push_back({kButtonImage + state, kAtlasTexture, int16_t(state * 32), 96, int16_t(state * 32 + 32),
                              128});

    SToolUIFontOutput background = DemoFontOutput(0, kFontOutputs[0], 14);
    background.images = {{0, kBackgroundImage}};
    // The elements' plain text (1), and the tool-tips' and the target box's
    // output with the same look, whose picture 0 the box lays its rows on:
    // a picture that the plain text's elements, an invisible button among
    // them, must not draw.
    SToolUIFontOutput text = DemoFontOutput(1, "Text", 14);
    SToolUIFontOutput toolTip = DemoFontOutput(kToolTipOutput, kFontOutputs[1], 14);
    toolTip.images = {{0, kBackgroundImage}};
    SToolUIFontOutput bars = DemoFontOutput(2, kFontOutputs[2], 14);
    bars.images = {{4, kBarImage}};
    SToolUIFontOutput status = DemoFontOutput(3, kFontOutputs[3], 14);
    status.images = {{0, kButtonImage}, {3, kButtonImage + 1}, {2, kButtonImage + 2}, {1, kButtonImage + 3}};
    // A choice's button: the same pictures, the chosen mark as the overlay
    // of every state, so that the pointer resting on it keeps the mark.
    SToolUIFontOutput choice = DemoFontOutput(kDemoChoiceOutput, kDemoChoiceOutputName, 14);
    choice.images = status.images;
    for (int32_t overlay = 4; overlay < 8; ++overlay)
        choice.images.push_back({overlay, kDemoChoiceImage});
    SToolUIFontOutput loadingTitle = DemoFontOutput(5, kFontOutputs[5], 44);
    loadingTitle.effect = 1;
    loadingTitle.effectX = 2;
    loadingTitle.effectY = 2;
    loadingTitle.horizontalAlignment = 2;
    SToolUIFontOutput loadingTip = DemoFontOutput(6, kFontOutputs[6], 14);
    loadingTip.horizontalAlignment = 2;
    // Pictures as they are: a neutral image colour (the display doubles it).
    SToolUIFontOutput loadingPicture = DemoFontOutput(7, "LoadingPicture", 14);
    for (SToolUIColorSlot& slot : loadingPicture.colors)
        if (slot.slot >= 9 && slot.slot <= 12)
            slot.colorA = slot.colorB = Argb(255, 128, 128, 128);
    set.fontOutputs = {background, text, toolTip, bars, status, choice, loadingTitle, loadingTip, loadingPicture};
    AddFeedbackTemplates(set);

    // The loading screen over the whole screen: the picture stretched over
    // the middle, the location above it, the tip below and the ring in the
    // bottom right corner.
    SToolUIGroup loading;
    loading.id = int32_t(kLoadingGroup);
    loading.name = "LevelLoadingScreen";
    // Each element has a layer of its own.
    SToolUIWindowTemplate picture = DemoElement(kLoadingElements[2], 2, 7, 1, 1, 0, 0, 384, 384);
    picture.imageId = kLoadingPictures[0];
    picture.style = 0x4;
    SToolUIWindowTemplate location = DemoElement(kLoadingElements[0], 1, 5, 1, 0, 0, 20, 600, 60);
    location.layer = 2;
    SToolUIWindowTemplate tip = DemoElement(kLoadingElements[1], 1, 6, 1, 2, 0, 20, 600, 40);
    tip.layer = 4;
    tip.style = 0x1;
    SToolUIWindowTemplate ring = DemoElement(kLoadingElements[3], 2, 7, 2, 2, 16, 16, 48, 48);
    ring.imageId = kRingImage;
    ring.layer = 6;
    SToolUIWindowTemplate debug = DemoElement(kLoadingElements[4], 1, 6, 0, 0, 8, 8, 300, 20);
    debug.layer = 8;
    loading.windows = {picture, location, tip, ring, debug};
    set.groups.push_back(loading);
    AddStatusWindowTemplates(set);
    AddItemInfoTemplates(set);
    AddItemSlotTemplates(set);
    AddCharacterSheetTemplates(set);
    AddItemWindowTemplates(set);
    AddLaptopTemplates(set);
    AddLaptopMailTemplates(set);
    AddLaptopShopTemplates(set);
    AddStrategicMapTemplates(set);
    AddSquadWindowTemplates(set);
    AddMainMenuTemplates(set);
    AddOptionsTemplates(set);
    AddStrategicScreenTemplates(set);
    AddDialogTemplates(set);
    AddQuickbarTemplates(set);
    AddCombatHUDTemplates(set);
    AddCommandViewTemplates(set);
    AddCombatMarkerTemplates(set);
    return set;
}

namespace {

// The monitor look lays its tiles over what the player looks at (the
// satellite map, a video call's face), at the tile colour's alpha raised by
// a lift of up to 29 + 20. At that strongest, at least half of the tile must
// still let three quarters of the picture beneath through.
constexpr uint32_t kMonitorLargestLift = 49;
constexpr uint32_t kMonitorCoverLimit = 64;

bool CheckMonitorTile(const CUITemplates& set, const std::string& fileName, std::string& why)
{
    CDspStdTexture tile(fileName, 0u, 0, kDspFormatNone);
    SDspTextureLock lock;
    if (!tile.Lock(lock, true)) {
        why = "the monitor tile \"" + fileName + "\" cannot be read";
        return false;
    }
    // Code 0 is the display's A8R8G8B8.
    const bool plain = lock.format == 0 && lock.bits != nullptr && lock.pitch >= int32_t(lock.width * 4);
    const SUIColorRecord colour = set.GetColor(kTileColour);
    const uint32_t alpha =
        std::min<uint32_t>(255, std::max(colour.colorA >> 24, colour.colorB >> 24) + kMonitorLargestLift);
    size_t clear = 0;
    for (int32_t y = 0; plain && y < lock.height; ++y) {
        const uint8_t* row = static_cast<const uint8_t*>(lock.bits) + size_t(y) * uint32_t(lock.pitch);
        for (uint32_t x = 0; x < lock.width; ++x)
            clear += uint32_t(row[x * 4 + 3]) * alpha / 255 <= kMonitorCoverLimit;
    }
    tile.Unlock();
    if (!plain) {
        why = "the monitor tile \"" + fileName + "\" is not plain 32-bit texels";
        return false;
    }
    if (clear * 2 < size_t(lock.width) * size_t(lock.height)) {
        why = "the monitor tile \"" + fileName + "\" hides the picture beneath it";
        return false;
    }
    return true;
}

// Reads the set as the desktop does and looks up what the code names.
bool OpenTemplateSet(const std::string& gamePath, std::string& why)
{
    std::unique_ptr<CFsFileInput> stream = OpenPresent(gamePath, why);
    if (stream == nullptr)
        return false;
    CUITemplates set;
    if (!set.Read(*stream)) {
        why = "refused by the template-set reader";
        return false;
    }
    for (const STableEntry& table : Tables()) {
        if (set.FindIdByName(table.context) < 0) {
            why = std::string("no constant \"") + table.context + "\"";
            return false;
        }
        // The start-up's loading screen titles itself from the text table
        // of the lowest context id: the main texts must hold it.
        if (set.FindIdByName(table.context) < set.FindIdByName(Tables()[0].context)) {
            why = std::string("the constant \"") + table.context + "\" lies below the main texts'";
            return false;
        }
    }
    std::vector<uint32_t> colours = {kTileColour, kTintColour};
    colours.insert(colours.end(), std::begin(kSightConeColours), std::end(kSightConeColours));
    colours.insert(colours.end(), std::begin(kWindowColours), std::end(kWindowColours));
    for (uint32_t colour : colours) {
        if (set.colors.count(colour) == 0) {
            why = "no colour " + std::to_string(colour);
            return false;
        }
    }
    for (int32_t sound : AllInterfaceSounds()) {
        if (set.sounds.count(uint32_t(sound)) == 0) {
            why = "no interface sound " + std::to_string(sound);
            return false;
        }
    }
    if (!CheckDemoGroup(set, kLoadingGroup, {std::begin(kLoadingElements), std::end(kLoadingElements)}, why))
        return false;
    if (!CheckStatusWindowTemplates(set, why) || !CheckItemInfoTemplates(set, why) ||
        !CheckCharacterSheetTemplates(set, why) || !CheckMainMenuTemplates(set, why) ||
        !CheckOptionsTemplates(set, why) || !CheckFeedbackTemplates(set, why))
        return false;
    if (!CheckDemoImages(set, {kFlashImage, kMarkedImage, kLoadingPictures[0], kLoadingPictures[1],
                               kLoadingPictures[2], kLoadingPictures[3], kRingImage, kDemoChoiceImage},
                         why))
        return false;
    if (!CheckStrategicMapTemplates(set, why) || !CheckItemSlotTemplates(set, why) ||
        !CheckItemWindowTemplates(set, why) || !CheckLaptopTemplates(set, why) ||
        !CheckLaptopMailTemplates(set, why) || !CheckLaptopShopTemplates(set, why))
        return false;
    if (!CheckStrategicScreenTemplates(set, why) || !CheckSquadWindowTemplates(set, why) ||
        !CheckDialogTemplates(set, why) || !CheckQuickbarTemplates(set, why) ||
        !CheckCombatHUDTemplates(set, why) || !CheckCommandViewTemplates(set, why) ||
        !CheckCombatMarkerTemplates(set, why))
        return false;
    if (!CheckDemoFontOutputs(set, {std::begin(kFontOutputs), std::end(kFontOutputs)}, why))
        return false;
    // The files the set names: fonts beside it, textures by the texture
    // lookup; a missing one would leave an empty font or the checker.
    const std::string folder = gamePath.substr(0, gamePath.find_last_of('\\') + 1);
    for (const auto& [id, font] : set.fonts) {
        if (!CFsFileSystem::GetInstance()->Exists(folder + font.fileName)) {
            why = "font file \"" + font.fileName + "\" not found";
            return false;
        }
    }
    UseGameTextureFolders();
    for (const auto& [id, texture] : set.textures) {
        std::string file = texture.fileName;
        if (DspTextures() == nullptr || !DspTextures()->FindTextureFile(file)) {
            why = "texture file \"" + texture.fileName + "\" not found";
            return false;
        }
    }
    for (const char* texture : {"wmap_monitor", "wmap_monitor_bar", "ui_icons_worldmap", "ui_character_mugshots_00"}) {
        bool found = false;
        for (const auto& [id, record] : set.textures)
            found = found || record.name == texture;
        if (!found) {
            why = std::string("no texture \"") + texture + "\"";
            return false;
        }
    }
    for (const auto& [id, record] : set.textures)
        if (record.name == "wmap_monitor" && !CheckMonitorTile(set, record.fileName, why))
            return false;
    return true;
}

const SDemoReader kTemplateSetReader = {"interface template set (CUITemplates)", &OpenTemplateSet};

}  // namespace

void AddInterfaceFiles(CDemoSet& set)
{
    AddFonts(set);
    set.Add("interface\\interface.cui", ToolWriteUITemplates(DemoTemplateSet()), kTemplateSetReader);
    AddTextTables(set);
    AddInterfacePictures(set);
    AddStatusWindowFiles(set);
    AddFeedbackFiles(set);
    AddItemPictures(set);
    AddItemIcons(set);
    AddMainMenuFiles(set);
    AddStrategicScreenFiles(set);
    AddDialogFiles(set);
    AddCombatHUDFiles(set);
    AddCommandViewFiles(set);
    AddCombatMarkerFiles(set);
    // The interface sounds the template set names, short tones of their own
    // pitch, under the sound folder.
    for (int32_t sound : AllInterfaceSounds())
        set.Add("sounds\\interface\\ui_sound_" + std::to_string(sound) + ".wav",
                ToolWriteWav(ToolMakeSinePcm(1, 22050, 2205, 300.0 + 20.0 * double(sound))), kDemoVoiceReader);
}

}  // namespace Tools::Demo
