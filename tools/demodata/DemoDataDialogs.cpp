// The dialog window's share of the set: its template group (143) with the
// answer buttons, the ringing call's two pictures (366, 367), its sounds
// (9, the call ringing; 10, hung up), the texts it shows (the contract
// lines, the recruiting title, the mercenaries' spoken lines and the quest
// talks of the set's quests) and the hireable mercenaries' call voices.
#include "tools/demodata/DemoDataInterface.h"

#include "base/BaseString.h"
#include "game/AudioTables.h"
#include "tools/demodata/DemoDataMediaReaders.h"
#include "tools/sound/ToolSoundFiles.h"
#include "tools/sound/ToolVoiceFolder.h"
#include "ui/UITemplates.h"

#include <array>
#include <set>
#include <string>
#include <vector>

namespace Tools::Demo {

namespace {

constexpr uint32_t kDialogGroup = 143;
constexpr int32_t kBackgroundOutput = 0, kTextOutput = 1, kButtonOutput = 3, kPictureOutput = 7;
constexpr uint8_t kFrame = 0, kText = 1, kImage = 2, kButton = 3;
// Every element is placed inside this frame, since At hands the pair on with each rectangle; a
// change of size leaves the elements' own numbers as they are, so check that they still fit.
constexpr int16_t kWidth = 700, kHeight = 460;
// Both answer buttons send this one command; only their parameter, 0 or 1, tells them apart.
constexpr uint32_t kAnswerCommand = 590;

constexpr int32_t kCallTexture = 1430;
constexpr const char* kCallTextureName = "ui_dialog_call";
constexpr int32_t kRingImages[] = {366, 367};
constexpr int32_t kCallSounds[] = {9, 10};

// Main texts: the arrival after a contract (formats of the name and the
// hours) and the recruiting talk's title.
constexpr uint32_t kArrivalText = 1206, kEarlyArrivalText = 1207, kRecruitingTitle = 1212;

// The mercenaries who speak, by character id: the start kit 1 to 4, Karel 5
// and the seven more for hire.
constexpr uint32_t kFirstSpeaker = 1, kLastSpeaker = 12;
// Indexed by id minus kFirstSpeaker, so the order is the ids' order. Five names cover ids 1 to 5;
// ids 6 to 12 fall back to a numbered name in Speaker.
const char* const kSpeakers[] = {"Viktor", "Mara", "Dusan", "Lena", "Karel"};

// The spoken lines' character-text bases (a line is base + id), with what
// each says.
struct SLine {
    // Not a text id itself: with speakers 1 to 12, base 614 stands for the texts 615 to 626.
    uint32_t base;
    const char* words;
};
// Both DialogTextRanges and DialogText walk this table, so a new row is announced and answered at
// once. Two bases must lie at least 12 apart, or their ids overlap and the earlier row wins.
constexpr SLine kLines[] = {
    {614, "Yes? Who is calling?"},
    {3926, "Come back when you hold more of the valley."},
    {3825, "Too many of your people have died."},
    {1220, "Good to hear from you."},
    {1018, "I cannot work for you."},
    {715, "Well? I have not got all day."},
    {816, "Are you still there?"},
    {917, "I am hanging up now."},
    {1119, "You have a deal. I am on my way."},
    {1523, "Not while that one rides with you."},
    {1624, "Not while that other one rides with you."},
    {1725, "I do not like who you have hired, but go on."},
    {1826, "I do not like the other one you have hired, but go on."},
    {1321, "A friend of mine is with you. Good."},
    {1422, "Another friend of mine is with you. Good."},
    {2430, "Then I am with you."},
    {2229, "As you wish."},
    {2028, "You look like you are looking for people."},
    {2832, "I will join you."},
    {2631, "Not today."},
};

// The set's quests and what their talks' texts say, by quest text index.
constexpr uint32_t kQuestIds[] = {10, 20, 30};
// A text id is base + quest, so 1174 gives 1184, 1194 and 1204. The position in the list becomes
// the talk number in the text: reordering changes the words but not the ids.
constexpr uint32_t kQuestTextBases[] = {1174, 1327, 1480, 1633, 1786, 1939, 2143, 2194, 2092,
                                        2245, 2398, 2347, 1225, 1378, 1531, 1684, 1837, 1990,
                                        1276, 1429, 1582, 1735, 1888, 2041, 2296};

// The hiring call's voice events, spoken by the mercenaries for hire.
constexpr int32_t kCallEvents[] = {21, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37};
// The call voices are made for ids 5 to 12, eight mercenaries; the start kit's 1 to 4 get none
// here.
constexpr uint32_t kFirstHireable = 5;
constexpr float kCallLineSeconds = 0.6f;

std::string Speaker(uint32_t id)
{
    // The bound follows the array's size, so a longer name list needs no change here: 4 gives
    // "Lena", 7 gives "Mercenary 7".
    if (id >= kFirstSpeaker && id < kFirstSpeaker + std::size(kSpeakers))
        return kSpeakers[id - kFirstSpeaker];
    return "Mercenary " + std::to_string(id);
}

SToolUIWindowTemplate At(const std::string& name, uint8_t kind, int32_t output, int16_t x, int16_t y, int16_t width,
                         int16_t height, uint8_t layer = 1)
{
    return DemoFrameElement(name, kind, output, {x, y, width, height}, {kWidth, kHeight}, layer);
}

// An answer button with the call's answer as its caption until a talk sets it.
SToolUIWindowTemplate Answer(const char* name, int16_t y, uint32_t answer)
{
    // The answer doubles as the index into the two captions, so it must be 0 or 1.
    constexpr uint32_t kMainContext = 1;
    constexpr uint32_t kCaptions[] = {1195, 1196};
    SToolUIWindowTemplate button = At(name, kButton, kButtonOutput, 20, y, 660, 40, 2);
    button.imageId = kDemoButtonImage;
    button.command = kAnswerCommand;
    button.parameter = answer;
    button.captionId = int32_t(kCaptions[answer]);
    button.captionContext = kMainContext;
    button.horizontalAlignment = 2;  // centred
    return button;
}

// Used both to add the group and to check it, so an edit here changes what is written and what is
// expected together.
std::vector<SToolUIWindowTemplate> DialogWindows()
{
    std::vector<SToolUIWindowTemplate> w;
    // The frame fills the whole area on layer 0, under the texts on layer 1 and the portrait and
    // buttons on layer 2.
    w.push_back(At("DIALOG_Frame", kFrame, kBackgroundOutput, 0, 0, kWidth, kHeight, 0));
    w.push_back(At("DIALOG_Title", kText, kTextOutput, 20, 10, 400, 24));
    SToolUIWindowTemplate portrait = At("DIALOG_PortraitOther", kImage, kPictureOutput, 20, 50, 170, 170, 2);
    portrait.imageId = kRingImages[0];
    portrait.style = 0x4;  // stretched over the square
    w.push_back(portrait);
    w.push_back(At("DIALOG_NameOther", kText, kTextOutput, 210, 50, 300, 24));
    SToolUIWindowTemplate text = At("DIALOG_Text", kText, kTextOutput, 210, 84, 470, 136);
    text.style = 0x1;  // wrapped
    w.push_back(text);
    w.push_back(At("DIALOG_StatusText", kText, kTextOutput, 20, 234, 400, 24));
    // Each button is 40 high and the second starts 50 lower, which leaves a gap of 10 between
    // them.
    w.push_back(Answer("DIALOG_Option1", 300, 0));
    w.push_back(Answer("DIALOG_Option2", 350, 1));
    return w;
}

// The ringing call: a handset lying (366) and lifted (367), light on dark,
// so that the colour record tints it.
SDemoPicture CallSheet()
{
    // Two cells of 32 pixels side by side; the image rectangles in AddDialogTemplates cut the
    // sheet at the same x = 32.
    SDemoPicture sheet = Blank(64, 32);
    for (uint32_t cell = 0; cell < 2; ++cell) {
        // The lift moves the handset up, from rows 20 and 21 to 14 and 15 in the second cell. The
        // rows are unsigned, so it must not exceed 14, or the subtraction for the handset's ends
        // wraps round.
        const uint32_t lift = cell == 0 ? 0 : 6;
        for (uint32_t y = 0; y < 32; ++y)
            for (uint32_t x = 0; x < 32; ++x)
                Put(sheet, 32 * cell + x, y, SColour{30, 30, 30, 255});
        for (uint32_t x = 6; x < 26; ++x) {
            Put(sheet, 32 * cell + x, 20 - lift, SColour{230, 230, 230, 255});
            Put(sheet, 32 * cell + x, 21 - lift, SColour{230, 230, 230, 255});
        }
        // The handset's two ends, ten rows high: rows 14 to 23 when lying, 8 to 17 when lifted.
        for (uint32_t y = 14 - lift; y < 24 - lift; ++y)
            for (uint32_t x : {5u, 6u, 25u, 26u})
                Put(sheet, 32 * cell + x, y, SColour{230, 230, 230, 255});
        // The rest under the handset ignores the lift. Its top row 24 touches the lying ends and
        // leaves a gap of six rows below the lifted ones.
        for (uint32_t x = 8; x < 24; ++x)
            for (uint32_t y = 24; y < 28; ++y)
                Put(sheet, 32 * cell + x, y, SColour{160, 160, 160, 255});
    }
    return sheet;
}

}  // namespace

void AddDialogTemplates(SToolUITemplateSet& set)
{
    // The file name must match the one AddDialogFiles writes under textures\interface.
    set.textures.push_back({kCallTexture, kCallTextureName, std::string(kCallTextureName) + ".dds"});
    set.images.push_back({kRingImages[0], kCallTexture, 0, 0, 32, 32});
    // The rectangle is left, top, right, bottom, so the second cell runs from 32 to 64.
    set.images.push_back({kRingImages[1], kCallTexture, 32, 0, 64, 32});
    for (int32_t sound : kCallSounds)
        set.sounds.push_back({sound, "interface\\ui_sound_" + std::to_string(sound) + ".wav"});
    set.groups.push_back(DemoGroup(kDialogGroup, "Dialog", DialogWindows()));
}

bool CheckDialogTemplates(const CUITemplates& set, std::string& why)
{
    if (!CheckDemoGroupsOf(set, {{kDialogGroup, DialogWindows()}}, why) ||
        !CheckDemoImages(set, {std::begin(kRingImages), std::end(kRingImages)}, why))
        return false;
    // Only the presence of the sound's id is tested, not its path; the first one missing ends the
    // check with its number in why.
    for (int32_t sound : kCallSounds) {
        if (set.sounds.count(uint32_t(sound)) == 0) {
            why = "no interface sound " + std::to_string(sound);
            return false;
        }
    }
    return true;
}

std::vector<SDemoTextRange> DialogTextRanges(const std::string& table)
{
    if (table == "main")
        return {{kArrivalText, kEarlyArrivalText}, {kRecruitingTitle, kRecruitingTitle}};
    // A table without dialog texts leaves this list empty.
    std::vector<SDemoTextRange> ranges;
    if (table == "character")
        for (const SLine& line : kLines)
            ranges.push_back({line.base + kFirstSpeaker, line.base + kLastSpeaker});
    // One range per id, because a base's three quests lie ten apart and the ids between them have
    // no text in DialogText.
    if (table == "quests")
        for (uint32_t base : kQuestTextBases)
            for (uint32_t quest : kQuestIds)
                ranges.push_back({base + quest, base + quest});
    return ranges;
}

// Must answer every id that DialogTextRanges lists for the same table; any other id or table gives
// an empty string.
std::string DialogText(const std::string& table, uint32_t id)
{
    if (table == "main") {
        if (id == kArrivalText)
            return "%s will arrive in %d hours.";
        if (id == kEarlyArrivalText)
            return "%s will be at the base in %d hours.";
        if (id == kRecruitingTitle)
            return "Recruiting";
    } else if (table == "character") {
        // The speaker is what remains after the base: 618 is 614 + 4, so Lena says "Yes? Who is
        // calling?".
        for (const SLine& line : kLines)
            if (id >= line.base + kFirstSpeaker && id <= line.base + kLastSpeaker)
                return Speaker(id - line.base) + ": " + line.words;
    } else if (table == "quests") {
        // For example 1347 is 1327 + 20, the base at index 1, and reads "Quest 20 talk 1".
        for (size_t index = 0; index < std::size(kQuestTextBases); ++index)
            for (uint32_t quest : kQuestIds)
                if (id == kQuestTextBases[index] + quest)
                    return "Quest " + std::to_string(quest) + " talk " + std::to_string(index);
    }
    return {};
}

// Writes the files that AddDialogTemplates refers to. Each sound is 6615 samples at 22050 a
// second, 0.3 seconds, with 880 Hz for sound 9 and 330 Hz for sound 10.
void AddDialogFiles(CDemoSet& set)
{
    set.Add(std::string("textures\\interface\\") + kCallTextureName + ".dds", DemoDdsBytes(CallSheet(), false, true),
            kDemoTextureReader);
    // A rising ring, a falling hang-up.
    for (int32_t sound : kCallSounds)
        set.Add("sounds\\interface\\ui_sound_" + std::to_string(sound) + ".wav",
                ToolWriteWav(ToolMakeSinePcm(1, 22050, 6615, sound == 9 ? 880.0 : 330.0)), kDemoVoiceReader);
}

// Gathers one row per mercenary and voice name first, then turns all rows into files in one call.
// The last value of a row grows with the id, from 215 for id 5 to 320 for id 12, so that the
// voices differ.
void AddDialogVoices(CDemoSet& set)
{
    std::vector<SToolVoiceFiles> rows;
    for (uint32_t id = kFirstHireable; id <= kLastSpeaker; ++id) {
        // Starts empty for each mercenary: events that share a name give one row per speaker,
        // while the next speaker still gets that name too.
        std::set<std::string> named;
        for (int32_t event : kCallEvents) {
            // The event is a plain index into the game's table, so each number in kCallEvents must
            // lie within it.
            const std::string name = Game::Kv::AUDIO_VOICE_EVENTS[size_t(event)].name;
            if (named.insert(name).second)
                rows.push_back({EToolVoicePlayer::Mercenary, int32_t(id), name, 1, kCallLineSeconds, 0,
                                140.0 + 15.0 * double(id)});
        }
    }
    // Taken by reference and not const, since the name is normalized in place before it is joined
    // to the folder and the bytes are moved out.
    for (SToolVoiceFile& file : ToolVoiceFolderFiles(rows)) {
        BaseNormalizePathSeparators(file.name);
        set.Add("sounds\\voices\\" + file.name, std::move(file.bytes), kDemoVoiceReader);
    }
}

}  // namespace Tools::Demo
