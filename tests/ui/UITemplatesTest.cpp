// The interface template set: the reader's sections and fields, refused sets
// through the file system's fatal path, resource registration with the
// desktop, and the instantiation of groups through a visitor.
#include "base/BaseLog.h"
#include "base/BaseMemoryStream.h"
#include "base/BaseProgress.h"
#include "base/BaseSystemInfo.h"
#include "display/DspTexture.h"
#include "filesystem/FsPak.h"
#include "sound/SndMain.h"
#include "tests/display/DspTestSupport.h"
#include "tests/ui/UIFontTestSupport.h"
#include "tests/ui/UINamedElementsTestSupport.h"
#include "tools/ToolPakWriter.h"
#include "tools/ToolTextTableWriter.h"
#include "tools/ui/ToolUITemplateWriter.h"
#include "ui/UIDesktop.h"
#include "ui/UIFontOutput.h"
#include "ui/UITemplates.h"
#include "ui/UIWindowElements.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace uitest;

namespace {

// A sound that plays nothing. Play reports success while IsPlaying stays false, so code that
// starts a sound sees no failure and none is ever running.
class CNamedSound : public CSndSound {
public:
    explicit CNamedSound(std::string name) : CSndSound(nullptr), name(std::move(name)) {}
    void ReleaseChannel() override {}
    bool Play(bool, bool, uint64_t) override { return true; }
    void Stop(uint64_t) override {}
    bool IsPlaying() override { return false; }
    std::string name;
};

// A sound system without output that keeps the names it is asked to create, in order of the
// requests. Loading a template succeeds although GetSoundTemplate has none to give.
class CRecordingSoundMain : public CSndMain {
public:
    void Update() override {}
    bool LoadSoundTemplate(const std::string&, int32_t, int32_t, bool, bool) override { return true; }
    CSndSoundTemplate* GetSoundTemplate(const std::string&, bool, bool, int32_t) override { return nullptr; }
    CSndSound* CreateSound(const std::string& name, bool, bool, int32_t) override
    {
        names.push_back(name);
        return new CNamedSound(name);
    }
    void SetListener(const CMatMatrix43&, float) override {}
    void Set3DSettings(float, float, float) override {}
    void SetMuteAll(bool) override {}
    void* GetOutputHandle() override { return nullptr; }

    std::vector<std::string> names;
};

// Notes the progress within the current stage at every step, so tests can check both the number of
// steps and their size.
class CRecordingProgress : public CBaseProgress {
public:
    void OnProgress() override { seen.push_back(GetStageProgress()); }
    std::vector<float> seen;
};

// Records what the instantiation does in order; answers null for the names
// in refuse.
class CRecordingVisitor : public CUITemplatesVisitor {
public:
    using CUITemplatesVisitor::CUITemplatesVisitor;

    void OnElementBound(const std::string& name, CUIWindowElement* element) override
    {
        // Whether the element has a parent is noted at the moment of the call, which proves that
        // it is attached before the hook runs.
        events.push_back("bound " + name + (element->GetParent() != nullptr ? " attached" : " loose"));
        // A name bound twice keeps the later element, so tests look up names that are unique in
        // their group.
        elements[name] = element;
    }
    void OnButtonBound(const std::string& name, CUIWindowButtonElement* button) override
    {
        // The sound is read inside the hook, so the event shows whether the template's override
        // was already in place by then.
        events.push_back("button " + name + " sound2=" + std::to_string(button->sounds[2]));
    }
    CUIWindowButtonElement* CreateTextButton(const std::string& name, const SUIRect& rect, CUIFontOutput* output,
                                             uint32_t command, const std::u16string& caption) override
    {
        // The event is noted before the refusal is looked up, so a refused name still shows that
        // its factory was called. The other factories below do the same.
        events.push_back("text button " + name);
        return refuse.count(name) ? nullptr
                                  : CUITemplatesVisitor::CreateTextButton(name, rect, output, command, caption);
    }
    CUIWindowButtonElement* CreateImageButton(const std::string& name, const SUIRect& rect, CUIFontOutput* output,
                                              uint32_t command) override
    {
        events.push_back("image button " + name);
        return refuse.count(name) ? nullptr : CUITemplatesVisitor::CreateImageButton(name, rect, output, command);
    }
    CUIWindowElement* CreateTextView(const std::string& name, const SUIRect& rect, CUIFontOutput* output,
                                     const std::u16string& caption) override
    {
        events.push_back("text view " + name);
        return refuse.count(name) ? nullptr : CUITemplatesVisitor::CreateTextView(name, rect, output, caption);
    }
    CUIWindowElement* CreateImageView(const std::string& name, const SUIRect& rect, CUIFontOutput* output) override
    {
        events.push_back("image view " + name);
        return refuse.count(name) ? nullptr : CUITemplatesVisitor::CreateImageView(name, rect, output);
    }
    CUIWindowElement* CreateFrame(const std::string& name, const SUIRect& rect, CUIFontOutput* output) override
    {
        events.push_back("frame " + name);
        return refuse.count(name) ? nullptr : CUITemplatesVisitor::CreateFrame(name, rect, output);
    }

    std::vector<std::string> events;
    std::map<std::string, CUIWindowElement*> elements;
    std::set<std::string> refuse;
};

// The log sink gets just the message and no context, so the lines are kept outside the fixture,
// and SetUp has to clear them.
std::vector<std::string> logLines;
void RecordLog(const std::string& message)
{
    logLines.push_back(message);
}

// Succeeds only if the reader accepts the set and also stops exactly at its end. A record read too
// short or too long thus fails even when its fields look right.
bool ReadSet(CUITemplates& templates, const std::vector<uint8_t>& bytes)
{
    // An exact-size block, so that a read past the data is caught.
    std::vector<uint8_t> block(bytes);
    CBaseMemoryStreamIn stream(block.data(), uint32_t(block.size()), false, false);
    return templates.Read(stream) && stream.IsEnd();
}

// A template of 20 by 10 whose other fields keep their defaults. Font output 1 is the one Base
// defines, so windows made this way can be instantiated without further setup.
SToolUIWindowTemplate Window(const std::string& name, uint8_t kind, int32_t fontOutputId = 1)
{
    SToolUIWindowTemplate t;
    t.name = name;
    t.kind = kind;
    t.fontOutputId = fontOutputId;
    t.width = 20;
    t.height = 10;
    return t;
}

SToolUIFontOutput Output(int32_t id, const std::string& name, int32_t fontId)
{
    SToolUIFontOutput f;
    f.id = id;
    f.name = name;
    f.fontId = fontId;
    return f;
}

// Surrounds each test with a display device, a recording sound system, an 800 by 600 desktop and a
// scratch folder of real font and text files. The sets themselves are built per test: Base gives
// the smallest usable one, and Ready writes, reads and registers it so that Instantiate can
// follow.
class UITemplatesTest : public dsptest::DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        MakeDevice();
        // The maker must be in place before SndCreateMain runs. It is also what makes the cast to
        // CRecordingSoundMain below valid.
        SndSetMainMaker(kSndMainDX8, [](HWND) -> CSndMain* { return new CRecordingSoundMain; });
        SndCreateMain(kSndMainDX8, nullptr);
        sound = static_cast<CRecordingSoundMain*>(CSndMain::GetInstance());
        desktop = std::make_unique<CUIDesktop>(SUIRect{0, 0, 800, 600}, 200, 200, 10, 10);
        // The three sizes let a font output choose among faces, as the test of shared names does
        // with 12 and 20.
        folder.Write("main.jff", ToolWriteFont(MakeFont({12, 14, 20})));
        folder.Write("second.jff", ToolWriteFont(MakeFont({10})));
        folder.Write("third.jff", ToolWriteFont(MakeFont({16})));
        // Three texts with ids 0 to 2, so id 9 in a later test lies past the table.
        text = folder.Write("main.ctx", ToolWriteTextTable(3, 2, {{"eng", {{0, u"Title"}, {1, u"OK"}, {2, u"Tip"}}}}));
        logLines.clear();
        previousSink = BaseSetLogSink(&RecordLog);
    }
    void TearDown() override
    {
        BaseSetLogSink(previousSink);
        // The desktop must go while the sound system and the display still exist. Left to the
        // fixture's destructor, it would be destroyed after TearDown had removed both.
        desktop.reset();
        delete CSndMain::GetInstance();
        SndSetMainMaker(kSndMainDX8, nullptr);
        DisplayTest::TearDown();
    }
    std::string Folder() const { return folder.Path().string() + "/"; }

    // A set with font "main" (id 1) and font output 1 "plain" over it,
    // texture 1 "ui" with image 1 at (1, 2, 3, 4), and the given group 1.
    SToolUITemplateSet Base(std::vector<SToolUIWindowTemplate> windows)
    {
        // The ids tie the records together: font output 1 names font 1, image 1 lies on texture 1,
        // and the windows name font output 1 by default. Tests change single entries of the
        // returned set before it is written.
        SToolUITemplateSet set;
        set.fonts = {{1, "Main", "main.jff"}};
        set.textures = {{1, "UI", "ui.dds"}};
        set.images = {{1, 1, 1, 2, 3, 4}};
        set.fontOutputs = {Output(1, "Plain", 1)};
        SToolUIGroup group;
        group.id = 1;
        group.windows = std::move(windows);
        set.groups = {group};
        return set;
    }
    // Read and registered; the text table under context 1.
    std::unique_ptr<CUITemplates> Ready(const SToolUITemplateSet& set)
    {
        // EXPECT is used because ASSERT returns without a value and cannot stand in a function
        // that returns one.
        auto templates = std::make_unique<CUITemplates>();
        EXPECT_TRUE(ReadSet(*templates, ToolWriteUITemplates(set)));
        // Captions and tool tips find these texts through context 1; any other context is
        // unregistered.
        desktop->LoadText(text, "eng", 1);
        CRecordingProgress progress;
        EXPECT_TRUE(templates->RegisterResources(progress, *desktop, Folder()));
        return templates;
    }

    CScratchFolder folder;
    std::string text;
    CRecordingSoundMain* sound = nullptr;
    std::unique_ptr<CUIDesktop> desktop;
    BaseLogSink previousSink = nullptr;
};

}  // namespace

// --- reading ---------------------------------------------------------------------------

TEST(UITemplatesReadTest, ANamedConstantOfIdMinusOneIsFourBytesAndNotKept)
{
    SToolUITemplateSet set;
    // Two constants share a name under ids 9 and 4, with the higher id first in the file. The
    // lookup must answer 4, so it goes by id and not by file order. Of the four records the one
    // with id -1 is dropped, which leaves three.
    set.constants = {{9, "Shared", "a", {}}, {-1, "", "", {}}, {4, "Shared", "b", {}}, {6, "EMainTextID", "c", {}}};
    CUITemplates templates;
    ASSERT_TRUE(ReadSet(templates, ToolWriteUITemplates(set))) << "the -1 record is four bytes";
    EXPECT_EQ(templates.constants.size(), 3u);
    EXPECT_EQ(templates.FindIdByName("Shared"), 4) << "the first in id order";
    EXPECT_EQ(templates.FindIdByName("EMainTextID"), 6);
    EXPECT_EQ(templates.FindIdByName("emaintextid"), -1) << "exact comparison";
    EXPECT_EQ(templates.constants.at(4).second, "b");
}

// The reader picks one code per hot key and drops the key if that code is -1. Command 11 has a
// code in language 1 alone, so it appears only there, as 30. Command 12 uses its own code 6 in
// language 2 and falls back to the 5 of slot 0 in languages 1 and 3.
TEST(UITemplatesReadTest, AHotKeyTakesTheCodeOfTheLanguageSlot)
{
    SToolUITemplateSet set;
    SToolUIGroup group;
    group.id = 3;
    SToolUIHotKey key;
    key.command = 11;
    key.keys[0] = -1;
    key.keys[1] = 30;
    key.keys[2] = -1;
    SToolUIHotKey plain;
    plain.command = 12;
    plain.keys[0] = 5;
    plain.keys[2] = 6;
    group.hotKeys = {key, plain};
    set.groups = {group};
    const std::vector<uint8_t> bytes = ToolWriteUITemplates(set);
    const struct {
        int32_t language;
        std::vector<uint32_t> keys;  // of commands 11 and 12 as kept
    } cases[] = {{0, {5}}, {1, {30, 5}}, {2, {6}}, {3, {5}}};
    for (const auto& c : cases) {
        // The language must be set before the read, because the choice is made then and the kept
        // record holds a single code. The bytes are the same for each case.
        CLanguageScope language(c.language);
        CUITemplates templates;
        ASSERT_TRUE(ReadSet(templates, bytes));
        std::vector<uint32_t> keys;
        for (const SUITemplateHotKey& entry : templates.groups.at(3).hotKeys)
            keys.push_back(entry.key);
        EXPECT_EQ(keys, c.keys) << "language " << c.language;
    }
}

// The two kinds of colour record order their fields differently: in set.colors the kind follows
// the id, in a font output it comes last, after both colours. The values differ throughout, so a
// reader using one order for both would be caught.
TEST(UITemplatesReadTest, ColoursAreRGBAKindFirstInSectionThreeAndLastInSeven)
{
    SToolUITemplateSet set;
    set.colors = {{2, 3, 0x80112233u, 0x40445566u}, {2, 1, 0xFF010203u, 0xFE040506u}, {5, 4, 0xFFFF0000u, 0xFF0000FFu}};
    SToolUIFontOutput output = Output(1, "Look", 1);
    output.colors = {{9, 0xFFFF0000u, 0xFF0000FFu, 4}, {7, 0x01020304u, 0x05060708u, 2}};
    set.fontOutputs = {output};
    CUITemplates templates;
    ASSERT_TRUE(ReadSet(templates, ToolWriteUITemplates(set)));
    const SUIColorRecord later = templates.GetColor(2);
    EXPECT_EQ(later.kind, 1u) << "a later id overwrites";
    EXPECT_EQ(later.colorA, 0xFF010203u);
    EXPECT_EQ(later.colorB, 0xFE040506u);
    // An id that is not in the set still gives a usable record: kind 0 with the same fixed colour
    // in both places.
    const SUIColorRecord unknown = templates.GetColor(3);
    EXPECT_EQ(unknown.kind, 0u);
    EXPECT_EQ(unknown.colorA, 0xFFFF00FFu);
    EXPECT_EQ(unknown.colorB, 0xFFFF00FFu);

    const auto& slots = templates.fontOutputs.at(1).colors;
    ASSERT_EQ(slots.size(), 2u);
    EXPECT_EQ(slots[0].first, 9);
    EXPECT_EQ(slots[0].second.kind, 4u);
    // Kind 4 blends across the corners: the first has colour A, the last colour B, and the second
    // lies halfway, at weight 128.
    uint32_t corners[4];
    slots[0].second.Corners(corners);
    EXPECT_EQ(corners[0], 0xFFFF0000u);
    EXPECT_EQ(corners[1], UIColorLerp(0xFFFF0000u, 0xFF0000FFu, 128)) << "a diagonal gradient";
    EXPECT_EQ(corners[3], 0xFF0000FFu);
    EXPECT_EQ(slots[1].second.kind, 2u);
    EXPECT_EQ(slots[1].second.colorA, 0x01020304u);
}

// Neighbouring fields get different values, many of them negative, so that swapped fields, a wrong
// width or a lost sign would show. The names mix upper and lower case because resource names are
// lower-cased on reading while file and element names are not.
TEST(UITemplatesReadTest, FieldsOfEveryRecordInFileOrder)
{
    SToolUITemplateSet set;
    set.sounds = {{4, "ui\\click.wav"}};
    set.fonts = {{2, "MainFont", "Main.jff"}};
    set.textures = {{3, "Buttons", "Buttons.DDS"}};
    set.images = {{6, 3, -1, 2, 300, -4}};
    SToolUIFontOutput output = Output(7, "Caption", 2);
    output.size = 18;
    output.lineSpacing = 21;
    output.horizontalAlignment = 2;
    output.verticalAlignment = 0;
    output.effect = 1;
    output.effectX = -2;
    output.effectY = 3;
    output.borderX = 0;
    output.borderY = 5;
    // The slots are given out of order; the kept map sorts them, so slot 1 comes before slot 4.
    output.images = {{4, 6}, {1, 9}};
    // The sound table has slots 0 to 13. Slot 14 is the first one past it.
    output.sounds = {{13, 98}, {14, 99}, {0, 97}};
    set.fontOutputs = {output};
    SToolUIWindowTemplate t = Window("Caption_Text", 1, 7);
    t.layer = 4;
    t.style = 5;
    t.imageId = 6;
    t.horizontalAlignment = 1;
    t.soundOverrides = {{-1, 46}};
    t.horizontalAnchor = 2;
    t.verticalAnchor = 1;
    t.x = -3;
    t.y = 7;
    t.captionId = 8;
    t.captionContext = 9;
    t.command = 10;
    // This value and unused2 are not kept. They must still be read past, or the parameter 11 and
    // the tool tip id 12 that follow would come out wrong.
    t.unused1 = 0xDEAD;
    t.parameter = 11;
    t.unused2 = 0xBEEF;
    t.toolTipId = 12;
    t.toolTipContext = 13;
    t.alternateToolTipId = 14;
    t.alternateToolTipContext = 15;
    t.children = {Window("Inner", 2, 7)};
    SToolUIGroup group;
    group.id = 8;
    group.name = "Dropped";
    group.windows = {t};
    // A second group under id 8: its window is appended to those of the first, so "Added" ends up
    // at index 1.
    SToolUIGroup more;
    more.id = 8;
    more.windows = {Window("Added", 0, 7)};
    set.groups = {group, more};

    CUITemplates templates;
    ASSERT_TRUE(ReadSet(templates, ToolWriteUITemplates(set)));
    EXPECT_EQ(templates.sounds.at(4), "ui\\click.wav");
    EXPECT_EQ(templates.fonts.at(2).name, "mainfont") << "lower-cased";
    EXPECT_EQ(templates.fonts.at(2).fileName, "Main.jff") << "as stored";
    EXPECT_EQ(templates.textures.at(3).name, "buttons");
    EXPECT_EQ(templates.textures.at(3).fileName, "Buttons.DDS");
    // The corners are kept as signed values in the order left, top, right, bottom. A bottom of -4
    // above a top of 2 is neither corrected nor refused.
    const SUITemplateImageRecord& image = templates.images.at(6);
    EXPECT_EQ(image.textureId, 3u);
    EXPECT_EQ(image.rect.left, -1);
    EXPECT_EQ(image.rect.right, 300);
    EXPECT_EQ(image.rect.bottom, -4);

    const SUITemplateFontOutput& f = templates.fontOutputs.at(7);
    EXPECT_EQ(f.name, "caption");
    EXPECT_EQ(templates.fontOutputNames.at(7), "caption");
    EXPECT_EQ(f.fontId, 2u);
    EXPECT_EQ(f.size, 18);
    EXPECT_EQ(f.lineSpacing, 21);
    EXPECT_EQ(f.horizontalAlignment, 2);
    EXPECT_EQ(f.verticalAlignment, 0);
    EXPECT_EQ(f.effect, 1);
    EXPECT_EQ(f.effectX, -2);
    EXPECT_EQ(f.effectY, 3);
    EXPECT_EQ(f.borderX, 0);
    EXPECT_EQ(f.borderY, 5);
    EXPECT_EQ(f.images, (std::map<int32_t, uint32_t>{{1, 9}, {4, 6}}));
    EXPECT_EQ(f.sounds[0], 97);
    EXPECT_EQ(f.sounds[13], 98) << "slot 14 is ignored, not written past the table";
    // Slots the record does not mention hold -1.
    for (int s = 1; s < 13; ++s)
        EXPECT_EQ(f.sounds[s], -1);

    ASSERT_EQ(templates.GetWindowCount(8), 2u) << "groups of one id add";
    EXPECT_EQ(templates.GetWindowCount(99), 0u);
    const CUIWindowTemplate& w = *templates.groups.at(8).windows[0];
    EXPECT_EQ(w.layer, 4);
    EXPECT_EQ(w.style, 5u);
    EXPECT_EQ(w.fontOutputId, 7u);
    EXPECT_EQ(w.imageId, 6u);
    EXPECT_EQ(w.kind, 1);
    EXPECT_EQ(w.horizontalAlignment, 1);
    // The reader keeps even an override for slot -1. Slots are checked when the group is
    // instantiated, so code that uses these pairs directly must check them itself.
    ASSERT_EQ(w.soundOverrides.size(), 1u);
    EXPECT_EQ(w.soundOverrides[0].first, -1);
    EXPECT_EQ(w.name, "Caption_Text") << "element names keep their case";
    EXPECT_EQ(w.layout.horizontalAnchor, 2);
    EXPECT_EQ(w.layout.verticalAnchor, 1);
    EXPECT_EQ(w.layout.x, -3);
    EXPECT_EQ(w.layout.y, 7);
    EXPECT_EQ(w.layout.width, 20);
    EXPECT_EQ(w.layout.height, 10);
    EXPECT_EQ(w.caption.id, 8);
    EXPECT_EQ(w.caption.context, 9u);
    EXPECT_EQ(w.command, 10u);
    EXPECT_EQ(w.parameter, 11u);
    EXPECT_EQ(w.toolTip.id, 12);
    EXPECT_EQ(w.toolTip.context, 13u);
    EXPECT_EQ(w.alternateToolTip.id, 14);
    EXPECT_EQ(w.alternateToolTip.context, 15u);
    ASSERT_EQ(w.children.size(), 1u);
    EXPECT_EQ(w.children[0]->name, "Inner");
    EXPECT_EQ(templates.groups.at(8).windows[1]->name, "Added");
}

// Of the layers 3, 9 and 40 the last belongs to a child, so the answer is 9.
TEST(UITemplatesReadTest, TheTopLayerOfGroup54CountsTopLevelTemplatesOnly)
{
    SToolUITemplateSet set;
    SToolUIGroup group;
    group.id = 54;
    SToolUIWindowTemplate low = Window("Low", 0);
    low.layer = 3;
    SToolUIWindowTemplate high = Window("High", 0);
    high.layer = 9;
    SToolUIWindowTemplate child = Window("Child", 0);
    child.layer = 40;
    high.children = {child};
    group.windows = {low, high};
    set.groups = {group};
    CUITemplates templates;
    ASSERT_TRUE(ReadSet(templates, ToolWriteUITemplates(set)));
    EXPECT_EQ(templates.GetMaxGroupLayer(), 9);

    // The same windows under another group id count for nothing, and the answer falls back to 0.
    set.groups[0].id = 53;
    CUITemplates without;
    ASSERT_TRUE(ReadSet(without, ToolWriteUITemplates(set)));
    EXPECT_EQ(without.GetMaxGroupLayer(), 0);
}

// The limit of 64 levels is checked on both sides, and 10000 levels show that a much deeper set is
// refused too instead of being followed down. A refused set leaves no groups behind.
TEST(UITemplatesReadTest, NestingUpTo64IsReadAndDeeperRefused)
{
    for (uint32_t depth : {64u, 65u, 10000u}) {
        SToolUITemplateSet set;
        SToolUIGroup group;
        group.id = 1;
        group.windows = {ToolUINestedTemplate(depth, 1)};
        set.groups = {group};
        CUITemplates templates;
        EXPECT_EQ(ReadSet(templates, ToolWriteUITemplates(set)), depth <= 64) << depth;
        EXPECT_EQ(templates.groups.size(), depth <= 64 ? 1u : 0u);
    }
}

// --- refused sets through the file system ------------------------------------------------

TEST(UITemplatesFileTest, EveryCutOfTheSetIsRefusedWithItsPath)
{
    CScratchFolder folder;
    // The complete set is read once first. Without that, the refusals below could come from a set
    // that is wrong as a whole and not from the cut.
    const std::vector<uint8_t> bytes = ToolWriteUITemplates(ToolUIDemoTemplateSet("main.jff", "ui.dds"));
    {
        CFatalRecorder recorder;
        CUITemplates whole(folder.Write("whole.cui", bytes));
        EXPECT_TRUE(recorder.reports.empty());
        EXPECT_EQ(whole.GetWindowCount(1), 1u);
    }
    // Each proper prefix is tried, from no bytes up to all but the last. It is read twice: from
    // memory, where the result tells of the failure, and from a file, where the constructor has to
    // report it.
    for (size_t length = 0; length < bytes.size(); ++length) {
        const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(length));
        CUITemplates memory;
        EXPECT_FALSE(ReadSet(memory, cut)) << length;
        // What was read before the cut must not stay in the object, or a caller could use half a
        // set.
        EXPECT_TRUE(memory.groups.empty() && memory.fonts.empty() && memory.constants.empty()) << length;

        // The recorder has to exist before the file is opened, because the constructor below
        // reports and exits through the hooks it sets.
        CFatalRecorder recorder;
        const std::string path = folder.Write("cut.cui", cut);
        CUITemplates file(path);
        ASSERT_EQ(recorder.reports.size(), 1u) << length;
        EXPECT_EQ(recorder.reports[0].code, CFsFileSystem::kErrorRead);
        EXPECT_EQ(recorder.reports[0].path, path);
        // The braces make a list holding the single value 1: exactly one exit, with code 1.
        EXPECT_EQ(CFatalRecorder::exits, std::vector<int32_t>{1});
        EXPECT_TRUE(file.groups.empty());
    }
}

// Each entry starts from the intact demo set and damages one thing, so a refusal can be traced to
// it. The stored counts and lengths are written in place of the real ones and promise more than
// the file holds.
TEST(UITemplatesFileTest, CountsPastTheBytesAndDeepNestingAreRefusedWithThePath)
{
    CScratchFolder folder;
    const SToolUITemplateSet demo = ToolUIDemoTemplateSet("main.jff", "ui.dds");
    std::vector<SToolUITemplateSet> damaged;
    for (int section = 0; section < 8; ++section) {
        SToolUITemplateSet set = demo;
        // More than a thousand million entries: a reader that reserved room before comparing the
        // count with the bytes left would ask for a huge block.
        set.storedCounts[section] = 0x40000000u;
        damaged.push_back(set);
    }
    SToolUITemplateSet windows = demo;
    windows.groups[0].storedWindowCount = 1000;
    damaged.push_back(windows);
    SToolUITemplateSet keys = demo;
    keys.groups[0].storedHotKeyCount = 0xFFFFFFFFu;
    damaged.push_back(keys);
    SToolUITemplateSet children = demo;
    children.groups[0].windows[0].storedChildCount = 50;
    damaged.push_back(children);
    SToolUITemplateSet name = demo;
    name.constants[0].storedNameLength = 0x7FFFFFFFu;
    damaged.push_back(name);
    for (int slots = 0; slots < 3; ++slots) {
        SToolUITemplateSet set = demo;
        // The conditional below yields the field itself, so each pass sets the count of one slot
        // list: colours, images, then sounds.
        SToolUIFontOutput& f = set.fontOutputs[2];
        (slots == 0 ? f.storedColorCount : slots == 1 ? f.storedImageCount : f.storedSoundCount) = 0xFFFF;
        damaged.push_back(set);
    }
    SToolUITemplateSet overrides = demo;
    overrides.groups[0].windows[0].children[1].storedOverrideCount = 0x8000;
    damaged.push_back(overrides);
    SToolUITemplateSet elementName = demo;
    // Close to the top of 32 bits, so adding it to a 32-bit position wraps round: 32 + 0xFFFFFFF0
    // gives 16, which would pass a plain comparison with the end.
    elementName.groups[0].windows[0].children[2].storedNameLength = 0xFFFFFFF0u;
    damaged.push_back(elementName);
    SToolUITemplateSet deep = demo;
    // The counts are honest here; the depth alone is the reason for refusal.
    deep.groups[0].windows.push_back(ToolUINestedTemplate(10000, 1));
    damaged.push_back(deep);

    // The index printed on failure names the case: 0 to 7 the sections, 8 windows, 9 hot keys, 10
    // children, 11 the constant's name, 12 to 14 the slot lists, 15 sound overrides, 16 the
    // element's name and 17 the nesting.
    for (size_t i = 0; i < damaged.size(); ++i) {
        CFatalRecorder recorder;
        const std::string path = folder.Write("damaged.cui", ToolWriteUITemplates(damaged[i]));
        CUITemplates templates(path);
        ASSERT_EQ(recorder.reports.size(), 1u) << i;
        EXPECT_EQ(recorder.reports[0].path, path) << i;
        EXPECT_EQ(CFatalRecorder::exits, std::vector<int32_t>{1}) << i;
        EXPECT_TRUE(templates.groups.empty() && templates.constants.empty()) << i;
    }
}

TEST(UITemplatesFileTest, TheSetReadsFromAnArchiveBeforeTheDiskAndAMissingOneIsFatal)
{
    CScratchFolder folder;
    SToolUITemplateSet inPak = ToolUIDemoTemplateSet("main.jff", "ui.dds");
    // Group 5 marks the archive's set; the set written to disk later has its windows in group 1,
    // so the count shows which one was read.
    inPak.groups[0].id = 5;
    CToolPakWriter writer;
    // The entry is stored in lower case and opened in mixed case below, so the lookup has to
    // ignore case.
    writer.AddFile("interface\\interface.cui", ToolWriteUITemplates(inPak));
    const std::vector<uint8_t> archive = writer.Build();
    CFsPak pak(archive.data(), archive.size());
    ASSERT_TRUE(CFsFileSystem::GetInstance()->MountPak(&pak));
    {
        CFatalRecorder recorder;
        CUITemplates templates("Interface\\Interface.cui");
        EXPECT_TRUE(recorder.reports.empty());
        EXPECT_EQ(templates.GetWindowCount(5), 1u);
    }
    // The file system is shared by the whole process while the pak and its bytes are locals, so it
    // must be unmounted before they go.
    CFsFileSystem::GetInstance()->UnmountPak(&pak);

    const std::string disk = folder.Write("interface.cui", ToolWriteUITemplates(ToolUIDemoTemplateSet("a", "b")));
    {
        CFatalRecorder recorder;
        CUITemplates templates(disk);
        EXPECT_TRUE(recorder.reports.empty());
        EXPECT_EQ(templates.GetWindowCount(1), 1u);
        EXPECT_EQ(templates.FindIdByName("EHelpTextID"), 2);
    }
    {
        CFatalRecorder recorder;
        const std::string missing = folder.Path().string() + "/none.cui";
        CUITemplates templates(missing);
        ASSERT_EQ(recorder.reports.size(), 1u);
        // A missing file reports kErrorOpen, whereas a cut one reports kErrorRead, so the code
        // tells the two apart.
        EXPECT_EQ(recorder.reports[0].code, CFsFileSystem::kErrorOpen);
        EXPECT_EQ(recorder.reports[0].path, missing);
    }
}

// --- resources -------------------------------------------------------------------------

TEST_F(UITemplatesTest, RegistrationAdvancesPerSoundFontAndTextureInItsStage)
{
    // Two sounds, three fonts and five textures make ten steps of 0.1 each. Images and font
    // outputs add no step of their own.
    SToolUITemplateSet set;
    set.sounds = {{3, "b.wav"}, {1, "a.wav"}};
    set.fonts = {{1, "Main", "main.jff"}, {2, "Second", "second.jff"}, {3, "Third", "third.jff"}};
    set.textures = {{1, "T1", "t1.dds"}, {2, "T2", "t2.dds"}, {3, "T3", "t3.dds"}, {4, "T4", "t4.dds"},
                    {5, "T5", "t5.dds"}};
    // Image 2 names texture 9, which the set lacks. Images 1 and 3 lie on textures 2 and 4, so
    // image ids cannot be mistaken for texture ids.
    set.images = {{1, 2, 0, 0, 8, 8}, {2, 9, 0, 0, 4, 4}, {3, 4, 1, 1, 2, 2}};
    SToolUIFontOutput output = Output(1, "Styled", 1);
    // Colour slots 15, 16 and 17 also fill the output's text colours 1, 2 and 3, and slot 5 gives
    // the colour of its effect.
    output.colors = {{15, 0xFF112233u, 0xFF112233u, 0},
                     {16, 0xFF445566u, 0xFF445566u, 0},
                     {17, 0xFF778899u, 0xFF778899u, 0},
                     {5, 0xFF0A0B0Cu, 0xFF0A0B0Cu, 0}};
    output.images = {{0, 1}, {3, 2}};
    output.effect = 2;
    output.effectX = -1;
    output.effectY = 2;
    output.borderX = 0;
    output.borderY = 0;
    output.sounds = {{3, 1}};
    set.fontOutputs = {output};
    CUITemplates templates;
    ASSERT_TRUE(ReadSet(templates, ToolWriteUITemplates(set)));

    CFatalRecorder recorder;
    CRecordingProgress progress;
    progress.BeginStage(0.5f, "interface");
    // Drops whatever the start of the stage reported, so that only the steps of the registration
    // are counted.
    progress.seen.clear();
    ASSERT_TRUE(templates.RegisterResources(progress, *desktop, Folder()));
    ASSERT_EQ(progress.seen.size(), 10u);
    for (size_t i = 0; i < 10; ++i)
        EXPECT_NEAR(progress.seen[i], 0.1f * float(i + 1), 1e-5f) << i;
    // The stage weighs 0.5, so completing it brings the total to 0.5.
    EXPECT_NEAR(progress.GetProgress(), 0.5f, 1e-5f);
    EXPECT_TRUE(recorder.reports.empty());

    // Looking at the first and last name alone leaves open how many sounds are made per entry. The
    // file gave id 3 first, so the order here comes from the ids.
    EXPECT_EQ(sound->names.front(), "a.wav") << "sounds in id order";
    EXPECT_EQ(sound->names.back(), "b.wav");
    EXPECT_NE(desktop->FindFont("third"), nullptr);
    ASSERT_NE(desktop->FindTexture("t5"), nullptr);

    CUIFontOutput* f = desktop->GetFontOutput("styled");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->colors[1].colorA, 0xFF112233u) << "slot 15 also colours text colour 1";
    EXPECT_EQ(f->colors[2].colorA, 0xFF445566u);
    EXPECT_EQ(f->colors[3].colorA, 0xFF778899u);
    SUIRect rect;
    EXPECT_EQ(f->FindImage(0, rect), desktop->FindTexture("t2"));
    EXPECT_EQ(rect.right, 8);
    // The slot had an image id, but with its texture unknown FindImage answers null, just as it
    // does for the template image itself below.
    EXPECT_EQ(f->FindImage(3, rect), nullptr) << "an image of an unknown texture leaves the slot empty";
    EXPECT_EQ(f->effect, 2u);
    EXPECT_EQ(f->effectDx, -1);
    EXPECT_EQ(f->effectDy, 2);
    EXPECT_EQ(f->effectColor.colorA, 0xFF0A0B0Cu) << "the effect takes colour slot 5";
    EXPECT_EQ(f->borderSize.x, 0) << "a border of 0 is kept";
    EXPECT_EQ(f->borderSize.y, 0);
    EXPECT_EQ(f->sounds[3], 1);

    ASSERT_NE(templates.FindImage(1), nullptr);
    EXPECT_EQ(templates.FindImage(1)->texture, desktop->FindTexture("T2"));
    EXPECT_EQ(templates.FindImage(2), nullptr) << "texture id 9 is unknown";
    EXPECT_EQ(templates.FindImage(3)->rect.left, 1);
    EXPECT_EQ(templates.FindImage(7), nullptr);
}

// The outputs are registered by ascending id, although the set lists 9 before 5. The names differ
// only in case and therefore meet in one output: id 5 sets size 12, then id 9 replaces it with 20.
// Orphan names font 4, which the set lacks, and is not created.
TEST_F(UITemplatesTest, FontOutputsOfOneNameMakeOneAndAMissingFontNone)
{
    SToolUITemplateSet set;
    set.fonts = {{1, "Main", "main.jff"}};
    SToolUIFontOutput first = Output(5, "Shared", 1);
    first.size = 12;
    SToolUIFontOutput second = Output(9, "SHARED", 1);
    second.size = 20;
    set.fontOutputs = {second, first, Output(7, "Orphan", 4)};
    CUITemplates templates;
    ASSERT_TRUE(ReadSet(templates, ToolWriteUITemplates(set)));
    CRecordingProgress progress;
    ASSERT_TRUE(templates.RegisterResources(progress, *desktop, Folder()));
    CUIFontOutput* shared = desktop->GetFontOutput("shared");
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->styleSize, 20) << "the later in id order wins";
    // The size also has to select the matching face of main.jff, not merely be stored.
    EXPECT_EQ(shared->GetFace()->size, 20);
    EXPECT_EQ(desktop->GetFontOutput("orphan"), nullptr);
}

// An absolute path, a drive letter and a ".." component, with either slash, each make the loader
// skip that entry and go on with the next. Such a name is logged and not reported as an error, so
// the registration as a whole still succeeds.
TEST_F(UITemplatesTest, FileNamesLeavingTheDataFolderAreSkippedWithALogLine)
{
    SToolUITemplateSet set;
    set.sounds = {{1, "/etc/passwd"}, {2, "ok.wav"}};
    set.fonts = {{1, "Main", "main.jff"}, {2, "Escape", "../../main.jff"}};
    set.textures = {{1, "Bad", "..\\..\\x.dds"}, {2, "Good", "sub\\y..z.dds"}, {3, "Drive", "C:\\x.dds"}};
    // One image lies on a skipped texture and one on a good texture; only the second can be found
    // afterwards.
    set.images = {{1, 1, 0, 0, 1, 1}, {2, 2, 0, 0, 1, 1}};
    CUITemplates templates;
    ASSERT_TRUE(ReadSet(templates, ToolWriteUITemplates(set)));
    CRecordingProgress progress;
    progress.BeginStage(1.0f, "interface");
    progress.seen.clear();
    CFatalRecorder recorder;
    ASSERT_TRUE(templates.RegisterResources(progress, *desktop, Folder()));
    EXPECT_TRUE(recorder.reports.empty());
    EXPECT_EQ(desktop->FindTexture("bad"), nullptr);
    EXPECT_EQ(desktop->FindTexture("drive"), nullptr);
    EXPECT_NE(desktop->FindTexture("good"), nullptr) << "two dots inside a name are no component";
    EXPECT_EQ(desktop->FindFont("escape"), nullptr);
    EXPECT_NE(desktop->FindFont("main"), nullptr);
    EXPECT_EQ(desktop->FindSounds(1), nullptr);
    EXPECT_NE(desktop->FindSounds(2), nullptr);
    EXPECT_EQ(templates.FindImage(1), nullptr);
    EXPECT_NE(templates.FindImage(2), nullptr);
    // One sound, one font and two textures were skipped, logged in that order of resources.
    ASSERT_EQ(logLines.size(), 4u);
    EXPECT_NE(logLines[0].find("/etc/passwd"), std::string::npos);
    EXPECT_NE(logLines[1].find("../../main.jff"), std::string::npos);
    EXPECT_NE(logLines[2].find("..\\..\\x.dds"), std::string::npos);
    // Two sounds, two fonts and three textures make seven steps, skipped or not.
    EXPECT_EQ(progress.seen.size(), 7u) << "a skipped entry still advances";
}

// --- instantiation ---------------------------------------------------------------------

TEST(UITemplateAnchorTest, AnchorsInSigned16BitArithmetic)
{
    const struct {
        // The fields are the horizontal and vertical anchor, x, y, width and height. Anchor 0 is
        // left or top, 1 the centre and 2 right or bottom.
        SUITemplateLayout layout;
        SUIRect parent;
        // In the first case half of 101 - 20 is cut to 40, and adding x = 3 gives 43. With anchor
        // 2 the offset counts inwards from the far edge: 800 - 100 - 10 = 690. Unknown anchors
        // such as 7 and 9 ignore both the offset and the parent and place the element at 0.
        SUIRect expected;
    } cases[] = {
        {{1, 1, 3, -2, 20, 10}, {0, 0, 101, 51}, {43, 18, 63, 28}},
        {{2, 0, 10, 0, 100, 5}, {0, 0, 800, 600}, {690, 0, 790, 5}},
        {{0, 2, 4, 6, 10, 20}, {5, 7, 50, 70}, {9, 44, 19, 64}},
        {{7, 9, 4, 6, 10, 20}, {5, 7, 50, 70}, {0, 0, 10, 20}},
        {{1, 1, 0, 0, -7, 3}, {-11, 0, 0, 0}, {-2, -1, -9, 2}},
        {{0, 0, 32000, 0, 1000, 1}, {1000, 0, 0, 0}, {-32536, 0, -31536, 1}},
    };
    // The last two cases fix the arithmetic. Half of -3 is cut towards zero to -1, and 1000 +
    // 32000 = 33000 wraps round in 16 bits to -32536, so a change to wider integers would alter
    // the results.
    for (const auto& c : cases) {
        const SUIRect r = UITemplateAnchor(c.layout, c.parent);
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right);
        EXPECT_EQ(r.bottom, c.expected.bottom);
    }
}

// Kind 0 makes a frame, 1 a text view and 2 an image view. Kind 3 makes a text button if the
// template has a caption and an image button if not. Kind 7, which has no factory of its own,
// becomes a text view.
TEST_F(UITemplatesTest, KindsPickTheirFactories)
{
    SToolUIWindowTemplate captioned = Window("Captioned", 3);
    captioned.captionId = 1;
    captioned.captionContext = 1;
    SToolUIWindowTemplate tipOnly = Window("TipOnly", 3);
    // A tool tip alone does not count as a caption, so this one must become an image button and
    // still receive its tip.
    tipOnly.toolTipId = 2;
    tipOnly.toolTipContext = 1;
    auto templates = Ready(Base({Window("Frame", 0), Window("Text", 1), Window("Image", 2), captioned, tipOnly,
                                 Window("Other", 7)}));
    CRecordingVisitor visitor(desktop.get());
    ASSERT_TRUE(templates->Instantiate(1, visitor, desktop.get(), 0));
    ASSERT_EQ(desktop->Children().size(), 6u);
    EXPECT_NE(dynamic_cast<CUIWindowFrame*>(visitor.elements.at("Frame")), nullptr);
    EXPECT_NE(dynamic_cast<CUIWindowTextView*>(visitor.elements.at("Text")), nullptr);
    EXPECT_NE(dynamic_cast<CUIWindowImageView*>(visitor.elements.at("Image")), nullptr);
    auto* text = dynamic_cast<CUIWindowTextButton*>(visitor.elements.at("Captioned"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text, u"OK");
    auto* image = dynamic_cast<CUIWindowImageButton*>(visitor.elements.at("TipOnly"));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->toolTip, u"Tip");
    EXPECT_NE(dynamic_cast<CUIWindowTextView*>(visitor.elements.at("Other")), nullptr);
}

// Three ways to lose a template are tried side by side: a font output id that the set lacks, one
// whose font is missing so that it was never registered, and a visitor that answers null. In each
// case the children go with it, while its sibling Inner is still built.
TEST_F(UITemplatesTest, ChildrenAnchorInTheirParentAndSkippedTemplatesTakeTheirSubtrees)
{
    SToolUIWindowTemplate outer = Window("Outer", 0);
    outer.x = 100;
    outer.y = 50;
    outer.width = 200;
    outer.height = 100;
    SToolUIWindowTemplate inner = Window("Inner", 1);
    inner.horizontalAnchor = 2;
    inner.verticalAnchor = 2;
    inner.x = 5;
    inner.y = 6;
    SToolUIWindowTemplate unknown = Window("Unknown", 0, 42);
    unknown.children = {Window("UnderUnknown", 1)};
    SToolUIWindowTemplate lost = Window("Lost", 0, 2);
    lost.children = {Window("UnderLost", 1)};
    SToolUIWindowTemplate refused = Window("Refused", 2);
    refused.children = {Window("UnderRefused", 1)};
    outer.children = {inner, unknown, lost, refused};
    SToolUITemplateSet set = Base({outer});
    // Font output 2 names a font that is not in the set: never registered.
    set.fontOutputs.push_back(Output(2, "Lost", 8));
    auto templates = Ready(set);
    ASSERT_EQ(desktop->GetFontOutput("lost"), nullptr);

    CRecordingVisitor visitor(desktop.get());
    visitor.refuse = {"Refused"};
    ASSERT_TRUE(templates->Instantiate(1, visitor, desktop.get(), 0));
    CUIWindowElement* o = visitor.elements.at("Outer");
    EXPECT_EQ(o->rect.left, 100);
    EXPECT_EQ(o->rect.top, 50);
    CUIWindowElement* i = visitor.elements.at("Inner");
    EXPECT_EQ(i->GetParent(), o);
    // Rectangles are absolute. Outer spans (100, 50) to (300, 150), and Inner, 20 by 10 and
    // anchored to the far corner, is measured back from there to (275, 134).
    EXPECT_EQ(i->rect.left, 300 - 20 - 5);
    EXPECT_EQ(i->rect.top, 150 - 10 - 6);
    EXPECT_EQ(o->Children().size(), 1u);
    for (const char* name : {"Unknown", "UnderUnknown", "Lost", "UnderLost", "Refused", "UnderRefused"})
        EXPECT_EQ(visitor.elements.count(name), 0u) << name;
    // The visitor was asked for the refused element once, and never for its child.
    EXPECT_EQ(std::count(visitor.events.begin(), visitor.events.end(), "image view Refused"), 1);
    EXPECT_EQ(std::count(visitor.events.begin(), visitor.events.end(), "text view UnderRefused"), 0);

    // An unknown group id answers false and must leave the parent as it was, with neither children
    // nor hot keys added.
    CUIWindow untouched({0, 0, 10, 10}, 0);
    EXPECT_FALSE(templates->Instantiate(77, visitor, &untouched, 0));
    EXPECT_TRUE(untouched.Children().empty());
    EXPECT_TRUE(untouched.hotKeys.empty());
}

// The base layer of 250 is added to the template's own and capped at 255: 10 + 250 gives 255 and 2
// + 250 gives 252.
TEST_F(UITemplatesTest, LayerStyleAlignmentAndImageComeFromTheTemplate)
{
    SToolUIWindowTemplate high = Window("High", 2);
    high.layer = 10;
    high.style = 7;
    high.imageId = 1;
    high.horizontalAlignment = 3;
    SToolUIWindowTemplate low = Window("Low", 1);
    low.layer = 2;
    low.style = 2;
    low.horizontalAlignment = 1;
    low.imageId = 5;  // not in the set: no image
    SToolUITemplateSet set = Base({high, low});
    set.fontOutputs[0].horizontalAlignment = 2;
    auto templates = Ready(set);
    CRecordingVisitor visitor(desktop.get());
    ASSERT_TRUE(templates->Instantiate(1, visitor, desktop.get(), 250));
    CUIWindowElement* h = visitor.elements.at("High");
    EXPECT_EQ(h->layer, 255);
    // Style bits are translated, not copied: of 7 = 1 + 2 + 4, the bits 1 and 2 stay and 4 becomes
    // 0x8.
    EXPECT_EQ(h->style, 0x1 | 0x2 | 0x8);
    EXPECT_EQ(h->horizontalAlignment, 2u) << "alignment 3 keeps the output's";
    EXPECT_EQ(h->image, desktop->FindTexture("ui"));
    EXPECT_EQ(h->imageRect.left, 1);
    EXPECT_EQ(h->imageRect.bottom, 4);
    CUIWindowElement* l = visitor.elements.at("Low");
    EXPECT_EQ(l->layer, 252);
    EXPECT_EQ(l->style, 0x2);
    // Alignment 1 replaces the 2 of the font output, unlike the 3 above.
    EXPECT_EQ(l->horizontalAlignment, 1u);
    EXPECT_EQ(l->image, nullptr);
}

TEST_F(UITemplatesTest, SoundOverridesInRangeAndTheHooksInOrder)
{
    SToolUIWindowTemplate button = Window("Button", 3);
    // Only slot 2 lies within 0 to 13, so 44 is the one override that takes effect. The others
    // must be skipped without touching anything beside the table.
    button.soundOverrides = {{2, 44}, {15, 45}, {-1, 46}, {14, 47}};
    button.command = 9;
    button.parameter = 4;
    button.alternateToolTipId = 9;  // past the table
    button.alternateToolTipContext = 1;
    button.toolTipId = 0;
    button.toolTipContext = 3;  // no table under context 3
    button.children = {Window("Child", 1)};
    SToolUITemplateSet set = Base({button});
    // These come from the font output and must show through wherever no valid override replaces
    // them.
    set.fontOutputs[0].sounds = {{0, 70}, {13, 71}};
    auto templates = Ready(set);
    CRecordingVisitor visitor(desktop.get());
    ASSERT_TRUE(templates->Instantiate(1, visitor, desktop.get(), 0));
    // The order is part of the contract with visitors: the element is created, attached and bound,
    // a button then has its sounds set before its own hook, and the children follow last. With
    // tool tips but no caption, the template makes an image button.
    const std::vector<std::string> expected = {"image button Button", "bound Button attached",
                                               "button Button sound2=44", "text view Child", "bound Child attached"};
    EXPECT_EQ(visitor.events, expected);
    auto* b = static_cast<CUIWindowButtonElement*>(visitor.elements.at("Button"));
    EXPECT_EQ(b->sounds[0], 70);
    EXPECT_EQ(b->sounds[2], 44);
    EXPECT_EQ(b->sounds[13], 71) << "slot 14 and beyond are ignored";
    EXPECT_EQ(b->command, 9u);
    EXPECT_EQ(b->parameter, 4u);
    EXPECT_TRUE(b->toolTip.empty()) << "an unregistered context gives no text";
    EXPECT_EQ(b->alternateToolTip, u"<invalid text>") << "an id past the table gives the fallback";
}

// Nothing guards against repeating a group: two windows built twice give four children, and the
// one hot key is added twice. A caller that wants a group once has to see to that itself.
TEST_F(UITemplatesTest, AGroupInstantiatedTwiceBuildsTwiceAndAppendsItsKeysTwice)
{
    // The key code is chosen while Ready reads the set, so language 0 must be in force before that
    // for the 17 of slot 0 to be taken.
    CLanguageScope language(0);
    SToolUITemplateSet set = Base({Window("One", 0), Window("Two", 1)});
    SToolUIHotKey key;
    key.command = 33;
    key.parameter = 2;
    key.keys[0] = 17;
    set.groups[0].hotKeys = {key};
    auto templates = Ready(set);
    CUIWindow parent({0, 0, 100, 100}, 0);
    // A key the parent already had. It must stay at index 0, which is why the total is three and
    // the loop below starts at 1.
    parent.hotKeys.push_back(SUIHotKey{});
    CRecordingVisitor visitor(desktop.get());
    ASSERT_TRUE(templates->Instantiate(1, visitor, &parent, 0));
    ASSERT_TRUE(templates->Instantiate(1, visitor, &parent, 0));
    EXPECT_EQ(parent.Children().size(), 4u);
    ASSERT_EQ(parent.hotKeys.size(), 3u);
    for (size_t i = 1; i < 3; ++i) {
        const SUIHotKey& k = parent.hotKeys[i];
        EXPECT_EQ(k.key, 17u);
        // The template supplies the key, command and parameter; the pad flag, the sound and the
        // press flag get these fixed values.
        EXPECT_EQ(k.usePad, 0);
        EXPECT_EQ(k.command, 33u);
        EXPECT_EQ(k.parameter, 2u);
        EXPECT_EQ(k.sound, -1);
        EXPECT_EQ(k.onPress, 0) << "fires on release";
    }
}
