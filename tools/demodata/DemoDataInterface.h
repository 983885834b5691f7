// What the interface part's files share: the pictures and the texture
// reader the glyph sheets use too.
#pragma once

#include "tools/ToolItemFiles.h"
#include "tools/demodata/DemoDataSet.h"
#include "tools/ui/ToolUITemplateWriter.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CUITemplates;
struct SToolUITemplateSet;

namespace Tools::Demo {

// The loading picture, the world view's black and grey, the fog-of-war
// circle, the highlighting's textures and the interface's pictures.
void AddInterfacePictures(CDemoSet& set);

// Opens a texture through the display's texture manager as the game does
// (the shared windowed display; the game's texture folders under
// "bin_win32\"); a missing file, which the manager answers with its
// checker fallback, and a refused one answer false.
extern const SDemoReader kDemoTextureReader;

// Points the texture manager's search folders 0, 1, 2 and 15 at the game's
// texture folders under "bin_win32\", as the game does at start-up; makes
// the shared display when there is none yet.
void UseGameTextureFolders();

// A picture in memory: blue, green, red, alpha per texel, rows top down.
struct SDemoPicture {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> bgra;
};

// A texel's red, green, blue and alpha.
struct SColour {
    uint8_t r, g, b, a;
};
// A picture of the size, every texel 0.
SDemoPicture Blank(uint32_t width, uint32_t height);
void Put(SDemoPicture& picture, uint32_t x, uint32_t y, SColour c);

// The picture as a one-level DDS: DXT1 (dxt and without alpha), DXT5 (dxt
// and with alpha, through the DXT block compressor) or A8R8G8B8. Sides of
// a DXT picture are multiples of 4.
std::vector<uint8_t> DemoDdsBytes(const SDemoPicture& picture, bool dxt, bool withAlpha);

// The status windows' part of the template set (the global bar, the event
// log, the quest popup, the tutorial's windows, the game-over screen), its
// check, and their picture sheet and sounds.
void AddStatusWindowTemplates(SToolUITemplateSet& set);
bool CheckStatusWindowTemplates(const CUITemplates& set, std::string& why);
void AddStatusWindowFiles(CDemoSet& set);

// The status windows' texts of a table ("main", "help", "quests"): the id
// ranges they need and each one's text (empty for an id not theirs).
struct SDemoTextRange {
    uint32_t first, last;
};
std::vector<SDemoTextRange> StatusWindowTextRanges(const std::string& table);
std::string StatusWindowText(const std::string& table, uint32_t id);
// The set's own button picture, its four states 901 to 904 (above the
// game's numbered images).
constexpr int32_t kDemoButtonImage = 901;
// The font output of the set's buttons, with that picture in its four states.
constexpr int32_t kDemoButtonOutput = 3;
// The set's dark, nearly opaque ground that light texts read well on.
constexpr int32_t kDemoBackgroundImage = 900;
// The mark a chosen button wears over its picture: a bright bar along its
// foot, clear elsewhere so that the caption stays readable.
constexpr int32_t kDemoChoiceImage = 906;
// The font output of buttons that show whether they are the one chosen:
// the button picture's four states and the chosen mark in every state.
constexpr int32_t kDemoChoiceOutput = 9;
constexpr const char* kDemoChoiceOutputName = "ButtonChoice";

// A font output on the universe font with the set's colour slots.
SToolUIFontOutput DemoFontOutput(int32_t id, const std::string& name, uint16_t size);

// A window of a template group: its kind, font output, anchors, rectangle
// and layer.
SToolUIWindowTemplate DemoElement(const char* name, uint8_t kind, int32_t output, uint8_t hAnchor, uint8_t vAnchor,
                                  int16_t x, int16_t y, int16_t width, int16_t height, uint8_t layer = 0);
// A button on the set's button picture and its font output 3, sending the
// command, its caption a main text centred on it.
SToolUIWindowTemplate DemoTextButton(const char* name, uint32_t command, uint32_t caption, uint8_t hAnchor,
                                     uint8_t vAnchor, int16_t x, int16_t y, int16_t width, int16_t height,
                                     uint8_t layer);
// The button as one of a choice: on the choice font output with the toggle
// look, so that it wears the chosen mark exactly while it is selected.
SToolUIWindowTemplate DemoChoiceButton(SToolUIWindowTemplate button);
// A named element at (x, y, width, height) of a frame of the size centred
// on its parent.
struct SDemoArea {
    int16_t x, y, width, height;
};
struct SDemoSize {
    int16_t width, height;
};
SToolUIWindowTemplate DemoFrameElement(const std::string& name, uint8_t kind, int32_t output, SDemoArea box,
                                       SDemoSize frame, uint8_t layer);
// The interface's whole template set, as "interface\\interface.cui" holds it.
SToolUITemplateSet DemoTemplateSet();

// A template group of the windows under its id and name.
SToolUIGroup DemoGroup(uint32_t id, const char* name, std::vector<SToolUIWindowTemplate> windows);
// Whether the read set holds the group with every named element, at any
// depth (named elements may sit inside a panel), matched as written or in
// lower case.
bool CheckDemoGroup(const CUITemplates& set, uint32_t group, const std::vector<const char*>& names,
                    std::string& why);
// Whether the read set holds each group with every element its windows name.
bool CheckDemoGroupsOf(const CUITemplates& set,
                       const std::vector<std::pair<uint32_t, std::vector<SToolUIWindowTemplate>>>& groups,
                       std::string& why);
// Whether the read set holds each named font output on a font it lists
// (the reader keeps the names lower-cased, as the desktop looks them up).
bool CheckDemoFontOutputs(const CUITemplates& set, const std::vector<const char*>& names, std::string& why);
// Whether the read set holds each image on a texture it lists.
bool CheckDemoImages(const CUITemplates& set, const std::vector<int32_t>& images, std::string& why);

// The character sheet's template groups (the sheet, its stats,
// statistics and container pages and a mercenary list row), their check,
// and its texts of a table ("main", "help"): the id ranges it needs and
// each one's English text (empty for an id not its own).
void AddCharacterSheetTemplates(SToolUITemplateSet& set);
bool CheckCharacterSheetTemplates(const CUITemplates& set, std::string& why);
std::vector<SDemoTextRange> CharacterSheetTextRanges(const std::string& table);
std::string CharacterSheetText(const std::string& table, uint32_t id);

// The looting, item exchange, trade and militia windows' groups (151, 153,
// 162, 165), their check, and their texts of a table ("main", "character"):
// the id ranges they need and each one's English text (empty for an id not
// theirs).
void AddItemWindowTemplates(SToolUITemplateSet& set);
bool CheckItemWindowTemplates(const CUITemplates& set, std::string& why);
std::vector<SDemoTextRange> ItemWindowTextRanges(const std::string& table);
std::string ItemWindowText(const std::string& table, uint32_t id);

// The main menu's and the game-start module's groups (169, 170, 175),
// their check, their main texts (ranges and each one's English text, empty
// for an id not theirs) and the menu's looping video "videos\main_menu.wmv".
void AddMainMenuTemplates(SToolUITemplateSet& set);
bool CheckMainMenuTemplates(const CUITemplates& set, std::string& why);
std::vector<SDemoTextRange> MainMenuTextRanges(const std::string& table);
std::string MainMenuText(const std::string& table, uint32_t id);
void AddMainMenuFiles(CDemoSet& set);

// The options window's groups (4, 5, 7, 94, 139, 140, 167, 168, 171), their
// check, and their main texts (ranges, and each one's English text, empty
// for an id not theirs).
void AddOptionsTemplates(SToolUITemplateSet& set);
bool CheckOptionsTemplates(const CUITemplates& set, std::string& why);
std::vector<SDemoTextRange> OptionsTextRanges(const std::string& table);
std::string OptionsText(const std::string& table, uint32_t id);

// The dialog window's share: its group (143), the ringing call's images and
// sounds, and their check; its texts of a table ("main", "character",
// "quests"): the id ranges it needs and each one's English text (empty for
// an id not its own); the call's picture and sounds; the call voices of the
// mercenaries for hire.
void AddDialogTemplates(SToolUITemplateSet& set);
bool CheckDialogTemplates(const CUITemplates& set, std::string& why);
std::vector<SDemoTextRange> DialogTextRanges(const std::string& table);
std::string DialogText(const std::string& table, uint32_t id);
void AddDialogFiles(CDemoSet& set);
void AddDialogVoices(CDemoSet& set);
// The laptop's groups (8, 22, 23, 24, 44, 45), their check and their texts
// of a table ("main", "character"): the id ranges they need and each one's
// English text (empty for an id not theirs).
void AddLaptopTemplates(SToolUITemplateSet& set);
bool CheckLaptopTemplates(const CUITemplates& set, std::string& why);
std::vector<SDemoTextRange> LaptopTextRanges(const std::string& table);
std::string LaptopText(const std::string& table, uint32_t id);
// The laptop shop's pages (104, 105, 107, 137) and their texts, and the
// items the shop sells, appended to the item files.
void AddLaptopShopTemplates(SToolUITemplateSet& set);
bool CheckLaptopShopTemplates(const CUITemplates& set, std::string& why);
std::vector<SDemoTextRange> LaptopShopTextRanges(const std::string& table);
std::string LaptopShopText(const std::string& table, uint32_t id);
void AddShopStockItems(std::vector<SToolTextFile>& files);
// The mercenaries for hire the laptop offers, appended to the character
// file's text; the text index of one of them (Karel's included), -1 for
// another name.
void AddLaptopMercenaries(std::string& characterText);
int32_t LaptopTextIndex(const std::string& name);
// The laptop's mail box and record pages (groups 17, 18, 19, 59, 110, 118
// to 123, 127, 134, 136, 144, 145; images 449, 450), their check, and their
// texts of a table ("main", "mail", "quests").
void AddLaptopMailTemplates(SToolUITemplateSet& set);
bool CheckLaptopMailTemplates(const CUITemplates& set, std::string& why);
std::vector<SDemoTextRange> LaptopMailTextRanges(const std::string& table);
std::string LaptopMailText(const std::string& table, uint32_t id);

// The player feedback display's share: its sheet's images and the font
// output "PlayerFeedbackDisplay"; its check; the sheet.
void AddFeedbackTemplates(SToolUITemplateSet& set);
bool CheckFeedbackTemplates(const CUITemplates& set, std::string& why);
void AddFeedbackFiles(CDemoSet& set);

// The strategic map's share of the template set: its textures, images,
// font outputs ("MapObject", "hud_small") and the location panel's group.
void AddStrategicMapTemplates(SToolUITemplateSet& set);
// The strategic map's squad list and squad window with their rows.
void AddSquadWindowTemplates(SToolUITemplateSet& set);
bool CheckSquadWindowTemplates(const CUITemplates& set, std::string& why);
// The combat HUD's quick bar (group 12), the font outputs "Small" and
// "ButtonCombatActionIcon", the selection frame's picture and colour 12,
// and the help texts of the quick bar and the target box.
void AddQuickbarTemplates(SToolUITemplateSet& set);
bool CheckQuickbarTemplates(const CUITemplates& set, std::string& why);
std::vector<SDemoTextRange> QuickbarTextRanges(const std::string& table);
std::string QuickbarText(const std::string& table, uint32_t id);
// Whether the read set holds what the strategic map looks up.
bool CheckStrategicMapTemplates(const CUITemplates& set, std::string& why);
// The world map's tiles, the map's atlas, the minimap's frame and the
// place pictures.
void AddStrategicMapPictures(CDemoSet& set);
// The tutorial level's map picture ("map_tutorial_rekindled"), 256 texels
// square over its 200 x 200 units: texel (u, v) shows the level's point
// x = (v + 0.5) 200 / 256, z = (u + 0.5) 200 / 256.
SDemoPicture TutorialOverview();
// Small parts of those pictures in the same formats, within a fuzzer's
// input length (seeds only, not part of the set).
void AddStrategicMapSeedFiles(CDemoSet& set);
// The strategic map's English text of a table ("main", "help") and id;
// null for one it does not name.
const char* StrategicMapText(const std::string& table, uint32_t id);
// The ids it names in the table.
std::vector<uint32_t> StrategicMapTextIds(const std::string& table);
// A location's description is main text base + id unless it names its own;
// the quest windows' status words hold 499 to 502.
constexpr uint32_t kLocationDescriptionBase = 530;
// The strategic screen's frame: group 13 with its hot keys, the two
// background strips' font outputs, the event and camouflage pictures, their
// check, its main texts (ranges, and each one's English text, empty for an
// id not its own), the pictures' sheet and the narrator's event messages.
void AddStrategicScreenTemplates(SToolUITemplateSet& set);
bool CheckStrategicScreenTemplates(const CUITemplates& set, std::string& why);
std::vector<SDemoTextRange> StrategicScreenTextRanges(const std::string& table);
std::string StrategicScreenText(const std::string& table, uint32_t id);
void AddStrategicScreenFiles(CDemoSet& set);
bool AddNarratorMessages(CDemoSet& set);

// The combat HUD's share: the action bar (group 29) with the orders' hot
// keys, the panels', selection and busy pictures (158, 73, 460) with colour
// 12, the font output "ButtonCombatActionIcon", the orders' sounds, its
// check, its main texts (ranges, and each one's English text, empty for an
// id not its own) and its picture sheet and sounds.
void AddCombatHUDTemplates(SToolUITemplateSet& set);
bool CheckCombatHUDTemplates(const CUITemplates& set, std::string& why);
std::vector<SDemoTextRange> CombatHUDTextRanges(const std::string& table);
std::string CombatHUDText(const std::string& table, uint32_t id);
void AddCombatHUDFiles(CDemoSet& set);
// Plan mode's command views: the command lines' groups (142, 54), the
// command icons' atlas with the stack's and lines' pictures (5, 162, 167,
// 175), the link colours (21 to 23), their check, the commands' help texts
// (ranges, and each one's English text, empty for an id not its own) and
// the atlas file.
void AddCommandViewTemplates(SToolUITemplateSet& set);
bool CheckCommandViewTemplates(const CUITemplates& set, std::string& why);
std::vector<SDemoTextRange> CommandViewTextRanges(const std::string& table);
std::string CommandViewText(const std::string& table, uint32_t id);
void AddCommandViewFiles(CDemoSet& set);
// The combat HUD's squad selector (group 141), the markers' font output
// "CombatMarker" with its arrows, their check, their texts (main, help and
// the addressed people's answers in the character table) and the arrows'
// sheet.
void AddCombatMarkerTemplates(SToolUITemplateSet& set);
bool CheckCombatMarkerTemplates(const CUITemplates& set, std::string& why);
std::vector<SDemoTextRange> CombatMarkerTextRanges(const std::string& table);
std::string CombatMarkerText(const std::string& table, uint32_t id);
void AddCombatMarkerFiles(CDemoSet& set);
// The text ids of the set's tables that two of its sources name, with the
// sources and their words, one to a line; empty when every id has one.
std::string DemoTextClash();

}  // namespace Tools::Demo
