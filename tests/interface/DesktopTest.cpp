// The game desktop on the demo data set: its text contexts by language, the
// squad names and lookup tables, the window build through the creator
// table, and the commands, overlays and tool-tip driven by scripted clicks.
#include "tests/interface/DesktopTestSupport.h"

#include "base/BaseCRand.h"
#include "base/BaseRandom.h"
#include "base/BaseString.h"
#include "interface/InterfaceData.h"
#include "interface/LevelLoadingScreen.h"
#include "interface/SharedButtons.h"
#include "logic/System.h"
#include "math/MatMatrix.h"
#include "math/MatVector.h"
#include "logic/world/ItemDefinition.h"
#include "logic/world/World.h"
#include "logic/world/WorldObjectSquad.h"
#include "logic/world/WorldTroopManager.h"
#include "tools/ui/ToolUITemplateWriter.h"
#include "ui/UIText.h"
#include "ui/UIFontOutput.h"

#include <filesystem>

using namespace Client::Interface;
using namespace dtest;

namespace {

TEST_F(DesktopTest, TheTextContextsAreReadInTheLanguageOfTheInterface)
{
    // The language has to be set before the desktop is built, because the texts are read during
    // the build.
    CBaseSystemInfo::GetInstance().SetLanguageIndex(8);
    MakeDesktop();
    EXPECT_EQ(desktop->GetText(CDesktop::kMainText, 1), u"Dunmarch demo [rus]");
    const CUIText* help = desktop->FindText(uint32_t(desktop->GetTextContextId(CDesktop::kHelpText)));
    ASSERT_NE(help, nullptr);
    // Ids count from 0, so the count itself is the first id past the end and must give the
    // fallback text.
    EXPECT_EQ(desktop->GetText(CDesktop::kHelpText, help->GetCount()), help->GetFallbackText());
    EXPECT_FALSE(help->GetFallbackText().empty());
    EXPECT_EQ(desktop->GetText(CDesktop::kHelpText, 324), u"Hold the right mouse button to look around the yard. [rus]");
    // Six distinct contexts, each with its own table.
    for (uint32_t context = 0; context < CDesktop::kTextContextCount; ++context)
        EXPECT_EQ(desktop->GetTextContextId(context), int32_t(context + 1)) << context;
    // The same id is asked of two contexts; differing answers show that each one reads its own
    // table.
    EXPECT_EQ(desktop->GetText(CDesktop::kMailText, 3), u"mail 3 [rus]");
    EXPECT_EQ(desktop->GetText(CDesktop::kQuestText, 3), u"quests 3 [rus]");
    EXPECT_EQ(desktop->feedbackFallback, u"No feedback [rus]");
    EXPECT_EQ(desktop->GetCurrentModule(), CDesktop::kNoModule);
    EXPECT_EQ(desktop->GetOpenOverlayIndex(), CDesktop::kNoOverlay);
}

TEST_F(DesktopTest, EachContextTheTemplateSetDoesNotNameIsLoggedAndAnswersEmptyTexts)
{
    // A copy of the interface folder whose set names only four contexts.
    const std::string folder = DemoFolder().root + "/partial/";
    // The set is replaced in a copy, so the shared demo folder keeps its full template set for the
    // other tests.
    std::filesystem::create_directories(folder);
    std::filesystem::copy(dataFolder + "interface", folder + "interface",
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    SToolUITemplateSet set;
    // Ids 3 and 6 are left out. They belong to the mail and quest contexts, the two whose names
    // must turn up in the log.
    set.constants = {{1, "EMainTextID", "1", std::nullopt, 0},
                     {2, "EHelpTextID", "2", std::nullopt, 0},
                     {4, "EEquipmentTextID", "4", std::nullopt, 0},
                     {5, "ECharTextID", "5", std::nullopt, 0}};
    // Written after the copy, which would otherwise put the full set back over this one.
    TestWriteDiskFile(folder + "interface/interface.cui", ToolWriteUITemplates(set));

    desktop = std::make_unique<CTestDesktop>(game.get(), &callbacks, folder, SUIRect{0, 0, 1280, 1024});
    EXPECT_EQ(desktop->GetText(CDesktop::kMainText, 1), u"Dunmarch demo [eng]");
    EXPECT_EQ(desktop->GetText(CDesktop::kEquipmentText, 2), u"Combat knife [eng]");
    EXPECT_EQ(desktop->GetText(CDesktop::kMailText, 2), u"") << "not the table of another context";
    EXPECT_EQ(desktop->GetText(CDesktop::kQuestText, 2), u"");
    int named = 0;
    // Each comparison adds 0 or 1, so a line counts once for each missing name it mentions.
    for (const std::string& line : LogLines())
        named += (line.find("\"EMailTextID\"") != std::string::npos) + (line.find("\"EQuestTextID\"") != std::string::npos);
    EXPECT_EQ(named, 2);
    // A desktop writes its hint index back while it is destroyed, so it has to go before its
    // folder does.
    desktop.reset();
    std::filesystem::remove_all(folder);
}

TEST_F(DesktopTest, SquadNamesRunThroughTheAlphabetAndThenCountRounds)
{
    MakeDesktop();
    // Up to 26 the index picks the name directly, from Reserve at 0 to Zulu at 26. Above that the
    // remainder by 26 picks the name and the quotient plus one the round: 27 gives 1 and #2,
    // Alpha, while 52 gives 0 and #3, which is Reserve again and not Zulu.
    const struct {
        int32_t index;
        std::u16string name;
    } cases[] = {
        {0, u"Squad Reserve [eng] [eng]"},
        {26, u"Squad Zulu [eng] [eng]"},
        {27, u"Squad Alpha [eng] [eng]#2"},
        {52, u"Squad Reserve [eng] [eng]#3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(desktop->FormatSquadName(c.index), c.name) << c.index;
}

TEST_F(DesktopTest, WorldMapIconsAndMugshotsComeFromTheirSheets)
{
    MakeDesktop();
    // Icons are 20 pixels wide, and the column wraps after 26, so index 27 starts at x = 20 like
    // index 1. The bottom edge starts at 511; flag a moves it up by 256 and flag b by 23. With
    // both set it is 511 - 256 - 23 = 232, as for index 25.
    const struct {
        int32_t index;
        bool a, b;
        SUIRect rect;
    } icons[] = {
        {27, true, false, {20, 235, 40, 255}},
        {0, false, false, {0, 491, 20, 511}},
        {25, true, true, {500, 212, 520, 232}},
        {3, false, true, {60, 468, 80, 488}},
    };
    for (const auto& c : icons) {
        const SInterfaceIcon icon = GetWorldMapIcon(*desktop, c.index, c.a, c.b);
        EXPECT_EQ(icon.textureName, "ui_icons_worldmap");
        EXPECT_NE(icon.texture, nullptr) << "registered from the template set";
        EXPECT_EQ(icon.rect.left, c.rect.left) << c.index;
        EXPECT_EQ(icon.rect.top, c.rect.top) << c.index;
        EXPECT_EQ(icon.rect.right, c.rect.right) << c.index;
        EXPECT_EQ(icon.rect.bottom, c.rect.bottom) << c.index;
    }

    // The name is put in upper case to show that the lookup ignores case. Index 9 at 100, 100 fits
    // rows of eight cells set 100 pixels apart, of which 96 are used: 9 is row 1, column 1.
    std::string upper = MugshotNames()[9];
    std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return char(std::toupper(c)); });
    SInterfaceIcon face;
    ASSERT_TRUE(GetCharacterMugshot(*desktop, upper, face));
    EXPECT_EQ(face.textureName, "ui_character_mugshots_00");
    EXPECT_NE(face.texture, nullptr);
    EXPECT_EQ(face.rect.left, 100);
    EXPECT_EQ(face.rect.top, 100);
    EXPECT_EQ(face.rect.right, 196);
    EXPECT_EQ(face.rect.bottom, 196);
    EXPECT_FALSE(GetCharacterMugshot(*desktop, "nobody", face));
    // The start kit's mercenaries have faces.
    EXPECT_TRUE(GetCharacterMugshot(*desktop, "Viktor", face));
}

TEST_F(DesktopTest, KeyNamesAreAppendedInTheHighlightColour)
{
    MakeDesktop();
    // kUIKeyNone serves both as the end of the key range and as the mark for nothing found, so the
    // loop stops at the first key that has a name text.
    uint32_t named = kUIKeyNone;
    for (uint32_t key = 0; key < kUIKeyNone && named == kUIKeyNone; ++key)
        if (UIKeyNameTextId(key) >= 0)
            named = key;
    ASSERT_NE(named, kUIKeyNone);
    std::u16string plain, shown;
    // The qualified call goes past the desktop's own override and fetches the bare name, to which
    // the override adds the space, the brackets and the colour codes.
    ASSERT_TRUE(desktop->CUIDesktop::GetKeyName(named, plain));
    ASSERT_FALSE(plain.empty());
    EXPECT_TRUE(desktop->GetKeyName(named, shown));
    EXPECT_EQ(shown, u" |c2|(" + plain + u")|c0|");
    EXPECT_FALSE(desktop->GetKeyName(kUIKeyNone, shown));
}

TEST_F(DesktopTest, WorldPointsAreClampedToFifteenThousandPixels)
{
    MakeDesktop();
    // An identity projection: x and y in -1..1 span the screen.
    desktop->camera.viewProjection = CMatMatrix44();
    // On a 1280 by 1024 screen x = 0.5 gives 1.5 / 2 * 1280 = 960. The y axis is flipped, so -0.5
    // gives 1.5 / 2 * 1024 = 768. For 100 the results would be 64640 and -50688, which do not fit
    // into 16 bits, hence the clamp on both sides.
    const struct {
        CMatVector3 point;
        int16_t x, y;
    } cases[] = {
        {{0.5f, -0.5f, 0.0f}, 960, 768},
        {{100.0f, 100.0f, 0.0f}, 15000, -15000},
        {{-100.0f, -100.0f, 0.0f}, -15000, 15000},
    };
    for (const auto& c : cases) {
        const SUIPoint screen = desktop->WorldToScreenClamped(c.point);
        EXPECT_EQ(screen.x, c.x) << c.point.x;
        EXPECT_EQ(screen.y, c.y) << c.point.x;
    }
}

TEST_F(DesktopTest, ItemSoundsDrawFromTheCGeneratorAfterTheFallbackDraw)
{
    MakeDesktop();
    Logic::Kv::SItemDefinition money;
    money.kind = Logic::Kv::ITEM_KIND_COLLECTIBLE;
    money.data.collectible = Logic::Kv::SItemCollectibleData::Defaults();
    money.data.collectible.convertToMoney = 1;
    Logic::Kv::SItemDefinition knife;
    knife.kind = Logic::Kv::ITEM_KIND_WEAPON;
    knife.data.weapon = Logic::Kv::SItemWeaponData::Defaults(3);
    // Starts as a copy of the knife, so both the data and the kind have to be replaced to turn it
    // into an attachment.
    Logic::Kv::SItemDefinition plain = knife;
    plain.data.attachment = Logic::Kv::SItemAttachmentData::Defaults(1);
    plain.kind = Logic::Kv::ITEM_KIND_ATTACHMENT;
    plain.data.attachment.silencing = 0;
    Logic::Kv::SItemDefinition silencer = plain;
    silencer.data.attachment.silencing = 1;

    constexpr uint32_t kSeed = 4242;
    // Seeded like the C generator below, this one foretells its draws. The first is thrown away
    // because the sound code spends it on its fallback whatever the item is.
    CBaseCRand reference(kSeed);
    reference.Next();
    const int32_t second = reference.Next();
    const int32_t third = reference.Next();
    // Only the knife needs a second draw, to choose between sounds 30 and 31: an odd number gives
    // 31. The others have a fixed sound, so the draw after the fallback is still unused.
    const struct {
        const char* what;
        const Logic::Kv::SItemDefinition* item;
        int32_t sound;
        int32_t nextDraw;  // what the generator gives next
    } cases[] = {
        {"money", &money, 25, second},
        {"knife", &knife, 30 + second % 2, third},
        {"plain attachment", &plain, 58, second},
        {"silencer", &silencer, 59, second},
    };
    for (const auto& c : cases) {
        desktop->sounds.clear();
        // Seeded again for each case, so that a case does not depend on how many draws the one
        // before it took.
        BaseSRand(kSeed);
        PlayItemSound(*c.item, *desktop);
        EXPECT_EQ(desktop->sounds, std::vector<int32_t>{c.sound}) << c.what;
        // The next number shows how many draws were spent, which the sound alone would not reveal.
        EXPECT_EQ(BaseRand(), c.nextDraw) << c.what;
    }
}

TEST_F(DesktopTest, TheWindowsAreBuiltInOrderAndLayeredOverlaysFirst)
{
    MakeDesktop(Creators({}, {}));
    // The overlays are built in this order but layered by index, as the loop below checks, so the
    // order of the children cannot be taken from the order of the build.
    EXPECT_EQ(buildOrder, (std::vector<uint32_t>{7, 4, 1, 2, 3, 0, 6, 5}));
    const std::vector<CUIWindow*>& children = desktop->Children();
    ASSERT_EQ(children.size(), 14u) << "eight overlays, the tool-tip view, five modules; no quest window";
    for (uint32_t i = 0; i < CDesktop::kOverlayCount; ++i) {
        EXPECT_EQ(children[i], overlays[i]) << i;
        EXPECT_FALSE(overlays[i]->IsVisible());
    }
    EXPECT_EQ(children[8], desktop->GetToolTipView());
    EXPECT_EQ(desktop->GetToolTipView()->layer, 115);
    for (uint32_t i = 0; i < CDesktop::kModuleCount; ++i) {
        // Positions 0 to 7 hold the overlays and 8 the tool-tip view, so module i follows at 9 +
        // i.
        EXPECT_EQ(children[9 + i], modules[i]) << i;
        EXPECT_FALSE(modules[i]->IsVisible());
    }
    EXPECT_FLOAT_EQ(modules[CDesktop::kMainMenu]->labelVersion, 0.97f);
    EXPECT_EQ(modules[CDesktop::kMainMenu]->labelText, u"Demo Jan 24 2012");
    EXPECT_EQ(modules[CDesktop::kStrategicMap]->labelText, u"") << "the main menu alone gets the label";
    // Window slots have a numbering of their own, apart from the child positions, and a slot may
    // be empty.
    EXPECT_EQ(desktop->GetWindowSlot(12), modules[CDesktop::kCombatHUD]);
    EXPECT_EQ(desktop->GetWindowSlot(28), overlays[CDesktop::kDialog]);
    EXPECT_EQ(desktop->GetWindowSlot(13), nullptr);
    for (const char* name : {"ButtonPlayerBars", "ButtonPlayerStatus"}) {
        EXPECT_EQ(desktop->GetFontOutput(name)->pressShift.x, 0) << name;
        EXPECT_EQ(desktop->GetFontOutput(name)->hoverShift.y, 0) << name;
    }
    EXPECT_EQ(desktop->GetFontOutput("TextToolTip")->pressShift.x, 2) << "other outputs keep theirs";
    ASSERT_NE(desktop->GetLoadingScreen(), nullptr);

    // An empty table builds nothing, and every step goes on without windows.
    desktop.reset();
    MakeDesktop();
    // The one child left is the tool-tip view, which needs no creator.
    EXPECT_EQ(desktop->Children().size(), 1u);
    desktop->SwitchModule(CDesktop::kCombatHUD, false);
    desktop->OpenOverlay(CDesktop::kOptions);
    desktop->CloseOverlay();
    desktop->UpdateActiveWindows();
    Frame();
    EXPECT_TRUE(desktop->HandleCommand(0, 3204, 0));
}

TEST_F(DesktopTest, AButtonOpeningAnotherOverlayHidesTheOpenOneWithoutClosingIt)
{
    constexpr uint32_t kOpenCharacter = 5001;
    MakeDesktop(Creators({}, {}));
    overlays[CDesktop::kTrade]->button->command = kOpenCharacter;
    // The overlay's own handler opens the next overlay while the click is still being handled.
    // Returning false leaves other commands unanswered by this window.
    overlays[CDesktop::kTrade]->onCommand = [this](uint32_t command) {
        if (command != kOpenCharacter)
            return false;
        desktop->OpenOverlay(CDesktop::kCharacter);
        return true;
    };
    desktop->SwitchModule(CDesktop::kCombatHUD, false);
    desktop->OpenOverlay(CDesktop::kTrade);
    SettleOverlay();
    // Opening the first overlay may have played sounds; only those caused by the click are to be
    // counted.
    desktop->sounds.clear();
    Click(OverlayButtonRect());

    EXPECT_FALSE(overlays[CDesktop::kTrade]->IsVisible());
    EXPECT_EQ(overlays[CDesktop::kTrade]->closes, 0);
    EXPECT_EQ(std::count(desktop->sounds.begin(), desktop->sounds.end(), 11), 0);
    // The module is not told of a closed overlay either, since the trade window was only hidden.
    EXPECT_TRUE(modules[CDesktop::kCombatHUD]->closedOverlays.empty());
    EXPECT_TRUE(overlays[CDesktop::kCharacter]->IsVisible());
    EXPECT_EQ(overlays[CDesktop::kCharacter]->fader.state, CUIFader::kFadingIn);
    EXPECT_EQ(desktop->GetOpenOverlayIndex(), CDesktop::kCharacter);
    EXPECT_EQ(desktop->GetOpenOverlay(), overlays[CDesktop::kCharacter]);
    EXPECT_EQ(game->menuOpen, 1) << "the new overlay pauses again";

    // Both windows of the frame are told of it.
    desktop->UpdateActiveWindows();
    EXPECT_EQ(modules[CDesktop::kCombatHUD]->updates.size(), 1u);
    EXPECT_EQ(overlays[CDesktop::kCharacter]->updates.size(), 1u);
    EXPECT_TRUE(overlays[CDesktop::kTrade]->updates.empty());
}

TEST_F(DesktopTest, ClosingTheHiringDialogOpensTheLaptopWithItsCommand)
{
    // Of the three kinds only 0 leads on to the laptop; for 2 and 3 the dialog just closes.
    for (int32_t kind : {0, 2, 3}) {
        MakeDesktop(Creators({}, {0, 0, 0, 0, 0, 0, 0, 416}));
        overlays[CDesktop::kDialog]->dialogKind = kind;
        desktop->SwitchModule(CDesktop::kStrategicMap, false);
        desktop->OpenOverlay(CDesktop::kDialog);
        SettleOverlay();
        Click(OverlayButtonRect());
        EXPECT_EQ(overlays[CDesktop::kDialog]->closes, 1) << kind;
        // 7 is the dialog's own index. The module hears of the closing for each kind, also when
        // the laptop opens right after it.
        EXPECT_EQ(modules[CDesktop::kStrategicMap]->closedOverlays, std::vector<uint32_t>{7}) << kind;
        const bool laptop = kind == 0;
        EXPECT_EQ(desktop->GetOpenOverlayIndex(), laptop ? CDesktop::kLaptop : CDesktop::kNoOverlay) << kind;
        EXPECT_EQ(overlays[CDesktop::kLaptop]->IsVisible(), laptop) << kind;
        // Opening the laptop is not enough: it must also receive command 3006, and exactly once.
        EXPECT_EQ(std::count(overlays[CDesktop::kLaptop]->received.begin(),
                             overlays[CDesktop::kLaptop]->received.end(), 3006u),
                  laptop ? 1 : 0)
            << kind;
        desktop.reset();
    }
}

TEST_F(DesktopTest, ReturningToThePreviousModuleSwapsTheTwo)
{
    // Every module's button and that of the options overlay send the return command, so it can be
    // given from whichever window is up.
    MakeDesktop(Creators({3204, 3204, 3204, 3204, 3204}, {0, 0, 0, 0, 0, 0, 3204}));
    // Right after start-up: nothing to return to.
    desktop->OpenOverlay(CDesktop::kOptions);
    SettleOverlay();
    Click(OverlayButtonRect());
    // With no previous module the command changes nothing, and the empty tutorial log shows that
    // no switch was even begun.
    EXPECT_EQ(desktop->GetCurrentModule(), CDesktop::kNoModule);
    EXPECT_EQ(desktop->GetPreviousModule(), CDesktop::kNoModule);
    EXPECT_TRUE(tutorial.empty());
    // The command left the overlay open, so it is closed here before a module's button is clicked.
    desktop->CloseOverlay();
    SettleOverlay();

    desktop->SwitchModule(CDesktop::kStrategicMap, false);
    desktop->SwitchModule(CDesktop::kMainMenu, false);
    EXPECT_EQ(tutorial, (std::vector<std::string>{"reset", "reset"}));
    tutorial.clear();
    Click(ModuleButtonRect());
    EXPECT_EQ(desktop->GetCurrentModule(), CDesktop::kStrategicMap);
    EXPECT_EQ(desktop->GetPreviousModule(), CDesktop::kMainMenu);
    EXPECT_TRUE(modules[CDesktop::kStrategicMap]->IsVisible());
    EXPECT_FALSE(modules[CDesktop::kMainMenu]->IsVisible());
    EXPECT_EQ(tutorial, std::vector<std::string>{"reset"});

    // A switch to the module already shown does nothing unless forced.
    desktop->SwitchModule(CDesktop::kStrategicMap, false);
    EXPECT_EQ(desktop->GetPreviousModule(), CDesktop::kMainMenu);
    desktop->SwitchModule(CDesktop::kStrategicMap, true);
    // A forced switch runs in full even to the module already shown, so that module also becomes
    // the previous one and the main menu is forgotten.
    EXPECT_EQ(desktop->GetPreviousModule(), CDesktop::kStrategicMap);
    EXPECT_TRUE(modules[CDesktop::kStrategicMap]->IsVisible());
}

TEST_F(DesktopTest, SavingAndLoadingCloseTheOverlayFirst)
{
    for (uint32_t command : {3229u, 3231u}) {
        MakeDesktop(Creators({}, {0, 0, 0, 0, 0, 0, command}));
        callbacks.desktop = desktop.get();
        // The button's parameter travels with the command and comes out as the 7 in both log
        // entries.
        overlays[CDesktop::kOptions]->button->parameter = 7;
        desktop->OpenOverlay(CDesktop::kOptions);
        SettleOverlay();
        callbacks.log.clear();
        Click(OverlayButtonRect());
        // Overlay 8 is one past the last index, so the overlay had already closed when the
        // callback ran.
        const std::string expected = command == 3229 ? "save 0 7 (overlay 8)" : "load 7 (overlay 8)";
        EXPECT_EQ(callbacks.log, std::vector<std::string>{expected});
        EXPECT_EQ(overlays[CDesktop::kOptions]->closes, 1);
        // The callbacks hold a plain pointer, which must not outlive the desktop destroyed next.
        callbacks.desktop = nullptr;
        desktop.reset();
    }
}

TEST_F(DesktopTest, TheToolTipStaysFivePixelsInsideTheBottomRightCorner)
{
    MakeDesktop(Creators({}, {}));
    desktop->SwitchModule(CDesktop::kStrategicMap, false);
    CUIWindowTextButton* button = modules[CDesktop::kStrategicMap]->button;
    button->rect = SUIRect{1200, 980, 1280, 1024};
    button->toolTip = u"Travel";
    CToolTipView* view = desktop->GetToolTipView();
    input->Pointer(1270, 1010);
    Frame();
    ASSERT_TRUE(view->IsRequested()) << "the hovered button asked for its tool-tip";
    // The size is set by hand between the two frames: the first makes the request, the second
    // places the view by its size. The right edge is 1280 - 5 = 1275 and the left 1275 - 150 =
    // 1125; the bottom is 1024 - 5 = 1019 and the top 1019 - 26 = 993.
    view->rect = SUIRect{0, 0, 150, 26};
    Frame();
    ASSERT_TRUE(view->IsVisible());
    EXPECT_EQ(view->rect.left, 1125);
    EXPECT_EQ(view->rect.top, 993);
    EXPECT_EQ(view->rect.right, 1275);
    EXPECT_EQ(view->rect.bottom, 1019);

    // Away from the corner it sits below and right of the cursor.
    button->rect = SUIRect{300, 300, 400, 340};
    input->Pointer(310, 310);
    Frame();
    EXPECT_EQ(view->rect.left, 334);
    EXPECT_EQ(view->rect.top, 332);
    EXPECT_EQ(desktop->GetCursorPosition().x, 310);
}

TEST_F(DesktopTest, TheHintIndexComesFromInterfaceDataAndGoesBackAtTheEnd)
{
    CInterfaceData data;
    // The file must be there before the desktop is built, since that is when the hint index is
    // read.
    ASSERT_TRUE(WriteInterfaceDataFile(dataFolder + "interface.dat", data, 28));
    MakeDesktop();
    CLevelLoadingScreen* screen = desktop->GetLoadingScreen();
    ASSERT_EQ(screen->nextHint, 28);
    screen->ShowNextHint(u"Yard");
    ASSERT_NE(screen->elements.Element(CLevelLoadingScreen::kTip), nullptr);
    EXPECT_EQ(screen->elements.Element(CLevelLoadingScreen::kTip)->text,
              u"Save often: a combat can turn in a single burst. [eng]");
    EXPECT_EQ(screen->elements.Element(CLevelLoadingScreen::kLocation)->text, u"Yard");
    // Showing hint 28 sets the index back to 0 instead of 29, and this 0 is what the file must
    // hold at the end.
    EXPECT_EQ(screen->nextHint, 0);
    desktop.reset();
    CInterfaceData read;
    // Starts at a value other than the expected 0, so a read that left it untouched would fail the
    // check.
    uint32_t hint = 99;
    ASSERT_TRUE(ReadInterfaceDataFile(dataFolder + "interface.dat", read, hint));
    EXPECT_EQ(hint, 0u);
}

}  // namespace
