/*
 * Drives the launcher's set-up dialog through callbacks and checks what it shows, stores and
 * starts. A test first arranges adapters, stored values or the game program, then Open returns a
 * snapshot of the dialog, or Run hands the live dialog to a callback and returns the code it ended
 * with. Afterwards the checks turn to what outlives the dialog: the stored values, registry.txt,
 * the recorded message boxes and started.txt, where a started program leaves its line. Since these
 * are read after Run, the arranging has to be complete before it. Two parameterised suites repeat
 * one test body over the languages and over texts of the refresh field.
 */
#include "LauncherTestSupport.h"

#include "client/ClientApplication.h"

using namespace LauncherTest;

namespace {

class LauncherDialogTest : public CLauncherFixture {};

// One language index with the four captions expected for it. The captions are narrow strings, so
// the test passes them through U before comparing them with the dialog's UTF-16 text.
struct SLanguageCase {
    int32_t language;
    const char* adapterCaption;
    const char* okCaption;
    const char* cancelCaption;
    const char* refreshCaption;
};

class LauncherLanguageTest : public CLauncherFixture, public ::testing::WithParamInterface<SLanguageCase> {};

}  // namespace

TEST_P(LauncherLanguageTest, CaptionsComeFromTheLanguagesBlockOrTheGermanOne)
{
    const SLanguageCase& c = GetParam();
    // Set before Run, so that the dialog already opens in this language.
    CBaseSystemInfo::GetInstance().SetLanguageIndex(c.language);
    std::u16string adapter, ok, cancel, refresh;
    // The texts are copied out inside the callback, while the dialog and its controls still exist.
    Run([&](CDialog& dialog) {
        adapter = dialog.GetDlgItem(CWinSetupDlg::IdAdapterCaption)->GetText();
        ok = dialog.GetDlgItem(IDOK)->GetText();
        cancel = dialog.GetDlgItem(IDCANCEL)->GetText();
        refresh = dialog.GetDlgItem(CWinSetupDlg::IdRefreshCaption)->GetText();
    });
    EXPECT_EQ(adapter, U(c.adapterCaption));
    EXPECT_EQ(ok, U(c.okCaption));
    EXPECT_EQ(cancel, U(c.cancelCaption));
    EXPECT_EQ(refresh, U(c.refreshCaption));
}

// Portuguese, Polish and Chinese expect the same captions as German: these rows cover the fallback
// for a language without a block of its own.
INSTANTIATE_TEST_SUITE_P(
    Languages, LauncherLanguageTest,
    ::testing::Values(
        SLanguageCase{English, "Available 3D Adapter", "Start game", "Cancel", "Max. Refresh rate"},
        SLanguageCase{German, "Verfügbarer 3D-Adapter", "Spiel starten", "Abbrechen", "Max. Bildwiederholrate"},
        SLanguageCase{French, "Adaptateur 3D disponible", "Lancer le jeu", "Annuler", "Fréquence max."},
        SLanguageCase{Russian, "Доступный 3D-адаптер", "Начать игру", "Отмена", "Макс. частота обновления"},
        SLanguageCase{Portuguese, "Verfügbarer 3D-Adapter", "Spiel starten", "Abbrechen", "Max. Bildwiederholrate"},
        SLanguageCase{Polish, "Verfügbarer 3D-Adapter", "Spiel starten", "Abbrechen", "Max. Bildwiederholrate"},
        SLanguageCase{Chinese, "Verfügbarer 3D-Adapter", "Spiel starten", "Abbrechen", "Max. Bildwiederholrate"}));

// The expected selections are the second entries of their lists, not the first, so a dialog that
// merely selected item 0 would fail here.
TEST_F(LauncherDialogTest, WithoutStoredValuesTheDefaultsAndTheScreenSizeAreSelected)
{
    const SDialogView view = Open();
    EXPECT_TRUE(view.fullScreen);
    EXPECT_TRUE(view.verticalSync);
    ASSERT_EQ(view.anisotropy.size(), 5u);
    EXPECT_EQ(view.anisotropy[size_t(view.anisotropySelection)], u"x 2 ");
    ASSERT_EQ(view.multisampling.size(), 3u);
    EXPECT_EQ(view.multisampling[size_t(view.multisamplingSelection)], u"2x2 Samples");
    EXPECT_EQ(view.refreshRate, u"100");
    EXPECT_EQ(view.SelectedResolution(), u"1600 x 900");
    // Opening the dialog without pressing OK must not store even the defaults it shows.
    EXPECT_FALSE(AnyStored());
}

TEST_F(LauncherDialogTest, QualityListsReadAsTheTextsMakeThem)
{
    const SDialogView view = Open();
    // The entries without a remark, "x 2 " and "x 8 ", end in a space. It belongs to the text, and
    // the other tests that look entries up by text need it too.
    EXPECT_EQ(view.anisotropy, (std::vector<std::u16string>{u"x 1 (fast, low quality)", u"x 2 ", u"x 4 (moderate quality)",
                                                            u"x 8 ", u"x 16 (slow, high quality)"}));
    EXPECT_EQ(view.multisampling, (std::vector<std::u16string>{u"<off>", u"2x2 Samples", u"4x4 Samples"}));
}

// Adapter A alone meets both conditions. B and D have the float target but a lower shader model,
// while C has shader model 3 but lacks the target, so each condition is seen to exclude on its
// own.
TEST_F(LauncherDialogTest, OnlyAdaptersWithShaderModel3AndTheFloatVertexTextureTargetAreOffered)
{
    SetAdapters({Adapter("Adapter A", d3d::CapsShaderModel3(), true, {{1024, 768, 60}}),
                 Adapter("Adapter B", d3d::CapsShaderModel2(), true, {{1024, 768, 60}}),
                 Adapter("Adapter C", d3d::CapsShaderModel3(), false, {{1024, 768, 60}}),
                 Adapter("Adapter D", d3d::CapsPixelShader14(), true, {{1024, 768, 60}})});
    const SDialogView view = Open();
    EXPECT_EQ(view.adapters, std::vector<std::u16string>{u"Adapter A"});
    EXPECT_EQ(view.adapterSelection, 0);
}

TEST_F(LauncherDialogTest, NoSuitableAdapterShowsTheWarningAndWritesAndStartsNothing)
{
    PlaceGame();
    SetAdapters({Adapter("Adapter B", d3d::CapsShaderModel2(), true, {{1024, 768, 60}}),
                 Adapter("Adapter C", d3d::CapsShaderModel3(), false, {{1024, 768, 60}})});
    // Stays false unless Run reaches the callback, which shows whether a dialog was ever there to
    // be driven.
    bool driven = false;
    const INT_PTR result = Run([&](CDialog&) { driven = true; });
    EXPECT_FALSE(driven);
    EXPECT_EQ(result, IDCANCEL);
    const auto boxes = Win32GetMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "This game requires a shader model 3.0 compatible graphics adapter.");
    EXPECT_EQ(boxes[0].caption, "Error");
    // The mask 0xF0 keeps just the icon bits of the message box flags, so the button and modality
    // bits do not matter to the check.
    EXPECT_EQ(boxes[0].flags & 0xF0u, MB_ICONWARNING);
    EXPECT_FALSE(AnyStored());
    // A started game runs as a process of its own; without this pause a wrong start could write
    // its file after the check had passed.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(std::filesystem::exists(folder + "/started.txt"));
}

TEST_F(LauncherDialogTest, ResolutionsAreDistinctSizesOfAtLeast1024By768InTheAdaptersOrder)
{
    const SDialogView view = Open();
    EXPECT_EQ(view.resolutions, (std::vector<std::u16string>{u"1024 x 768", u"1600 x 900"}));
}

// Anisotropy 3 is none of the offered factors 1, 2, 4, 8 and 16, multisampling 5 lies past a list
// of three and adapter 7 past a list of two. Each falls back to the first item, not to the default
// of a fresh profile, which would be "x 2 " and "2x2 Samples".
TEST_F(LauncherDialogTest, StoredValuesOutsideTheListsSelectTheFirstItems)
{
    SetAdapters({Adapter("Adapter A", d3d::CapsShaderModel3(), true, {{1024, 768, 60}, {1600, 900, 60}}),
                 Adapter("Adapter B", d3d::CapsShaderModel3(), true, {{1280, 1024, 60}})});
    Store("anisotropy", 3);
    Store("multisampling", 5);
    Store("adapter", 7);
    const SDialogView view = Open();
    EXPECT_EQ(view.anisotropy[size_t(view.anisotropySelection)], u"x 1 (fast, low quality)");
    EXPECT_EQ(view.multisampling[size_t(view.multisamplingSelection)], u"<off>");
    ASSERT_EQ(view.adapters.size(), 2u);
    EXPECT_EQ(view.adapters[size_t(view.adapterSelection)], u"Adapter A");
    EXPECT_EQ(view.resolutions, (std::vector<std::u16string>{u"1024 x 768", u"1600 x 900"}));
}

TEST_F(LauncherDialogTest, AStoredSecondAdapterListsItsOwnModes)
{
    SetAdapters({Adapter("Adapter A", d3d::CapsShaderModel3(), true, {{1024, 768, 60}}),
                 Adapter("Adapter B", d3d::CapsShaderModel3(), true, {{1280, 1024, 60}, {1920, 1080, 60}})});
    // The stored adapter is an index from zero, so 1 means Adapter B. The stored size exists only
    // among B's modes and could not be selected from A's.
    Store("adapter", 1);
    Store("resolution_w", 1920);
    Store("resolution_h", 1080);
    const SDialogView view = Open();
    EXPECT_EQ(view.adapters[size_t(view.adapterSelection)], u"Adapter B");
    EXPECT_EQ(view.resolutions, (std::vector<std::u16string>{u"1280 x 1024", u"1920 x 1080"}));
    EXPECT_EQ(view.SelectedResolution(), u"1920 x 1080");
}

TEST_F(LauncherDialogTest, ChangingTheAdapterRefillsResolutionsKeepingTheStoredSize)
{
    // 1280 x 1024 is the second mode of A but the first of B, so the selection can survive the
    // change only if it is found again by size and not by position.
    SetAdapters({Adapter("Adapter A", d3d::CapsShaderModel3(), true, {{1024, 768, 60}, {1280, 1024, 60}}),
                 Adapter("Adapter B", d3d::CapsShaderModel3(), true, {{1280, 1024, 60}, {1920, 1080, 60}})});
    Store("resolution_w", 1280);
    Store("resolution_h", 1024);
    SDialogView after;
    Run([&](CDialog& dialog) {
        // The dialog keeps this list disabled, so it is enabled here before an entry is chosen.
        Combo(dialog, CWinSetupDlg::IdAdapter).EnableWindow(TRUE);
        Combo(dialog, CWinSetupDlg::IdAdapter).Choose(1);
        after = Look(dialog);
    });
    EXPECT_EQ(after.resolutions, (std::vector<std::u16string>{u"1280 x 1024", u"1920 x 1080"}));
    EXPECT_EQ(after.SelectedResolution(), u"1280 x 1024");
}

TEST_F(LauncherDialogTest, TheAdapterListIsDisabledAndTheRefreshFieldTakesDigitsOnly)
{
    bool adapterEnabled = true;
    std::u16string typed;
    Run([&](CDialog& dialog) {
        adapterEnabled = dialog.GetDlgItem(CWinSetupDlg::IdAdapter)->IsWindowEnabled() != FALSE;
        CEdit& field = Edit(dialog, CWinSetupDlg::IdRefreshRate);
        // Emptied first, so that the rate already shown does not take up part of the field's
        // length.
        field.SetWindowText(u"");
        field.Type(u"-7a5x1234567890123456789");
        typed = field.GetText();
    });
    EXPECT_FALSE(adapterEnabled);
    // The sign and the letters drop out, leaving 7, 5 and then 1234567890123456789; the field
    // stops at 15 characters, so the last digit kept is the 3 of the second run.
    EXPECT_EQ(typed, u"751234567890123");
}

TEST_F(LauncherDialogTest, OkWritesTheEightValuesInOrderAndTheGameReadsThem)
{
    PlaceGame();
    Store("refreshrate", 85);
    const INT_PTR result = Run([&](CDialog& dialog) {
        Combo(dialog, CWinSetupDlg::IdResolution).Choose(ComboIndexOf(dialog, CWinSetupDlg::IdResolution, u"1024 x 768"));
        Button(dialog, CWinSetupDlg::IdFullScreen).Click();
        Combo(dialog, CWinSetupDlg::IdMultisampling)
            .Choose(ComboIndexOf(dialog, CWinSetupDlg::IdMultisampling, u"4x4 Samples"));
        Combo(dialog, CWinSetupDlg::IdAnisotropy)
            .Choose(ComboIndexOf(dialog, CWinSetupDlg::IdAnisotropy, u"x 16 (slow, high quality)"));
        // Zero does not count as a rate, so the 85 stored above has to survive OK.
        Edit(dialog, CWinSetupDlg::IdRefreshRate).SetWindowText(u"0");
        Button(dialog, IDOK).Click();
    });
    EXPECT_EQ(result, IDOK);
    const char* names[] = {"adapter", "resolution_w", "resolution_h", "fullscreen",
                           "vsynch",  "anisotropy",   "multisampling", "refreshrate"};
    // Anisotropy is stored as the factor itself, 16, but multisampling as the position in its
    // list, where "4x4 Samples" is 2. The one click turned full screen from its default 1 to 0,
    // and vertical sync, left alone, is written as 1.
    const int64_t expected[] = {0, 1024, 768, 0, 1, 16, 2, 85};
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(Stored(names[i]), expected[i]) << names[i];
    }

    {
        // Nothing is called on the application before the checks, so construction alone must have
        // read the stored values.
        Client::CApplication game;
        EXPECT_FALSE(game.deviceSettings.fullScreen);
        EXPECT_EQ(game.deviceSettings.width, 1024u);
        EXPECT_EQ(game.deviceSettings.height, 768u);
        EXPECT_EQ(game.deviceSettings.multisampling, 2u);
        EXPECT_EQ(game.deviceSettings.anisotropy, 16u);
        EXPECT_EQ(game.deviceSettings.refreshRate, 85u);
        EXPECT_EQ(game.adapter, 0);
    }

    const std::string starts = WaitForStarts(1);
    // One start has been waited for; the further pause lets a second one show. Comparing the whole
    // file with a single line then proves that the game was started exactly once.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(ReadFile(folder + "/started.txt"), "0|" + std::filesystem::canonical(work).string() + "\n");
    EXPECT_TRUE(Win32GetMessageBoxes().empty());
}

TEST_F(LauncherDialogTest, OkOnAFreshProfileWritesTheDefaultsInTheirOrder)
{
    PlaceGame();
    EXPECT_EQ(Run([](CDialog& dialog) { Button(dialog, IDOK).Click(); }), IDOK);
    const char* names[] = {"adapter", "resolution_w", "resolution_h", "fullscreen",
                           "vsynch",  "anisotropy",   "multisampling", "refreshrate"};
    // The defaults as stored: the screen's 1600 x 900, factor 2 for "x 2 " and list position 1 for
    // "2x2 Samples".
    const int64_t expected[] = {0, 1600, 900, 1, 1, 2, 1, 100};
    // The file keeps the values in the order they were first written.
    const std::string file = ReadFile(folder + "/registry.txt");
    size_t last = 0;
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(Stored(names[i]), expected[i]) << names[i];
        // The quotes around the name make the search match a whole name and not a part of a longer
        // one.
        const size_t at = file.find(std::string("\"") + names[i] + "\"");
        ASSERT_NE(at, std::string::npos) << names[i];
        // Each name must stand further on in the file than the one before it, which ties the
        // file's order to that of the names array.
        EXPECT_GT(at, last) << names[i];
        last = at;
    }
    EXPECT_EQ(WaitForStarts(1), "0|" + std::filesystem::canonical(work).string() + "\n");
}

// A text for the refresh field and the rate expected in the store after OK, where 72 was stored
// beforehand.
struct SRefreshCase {
    const char16_t* field;
    int64_t written;
};

class LauncherRefreshTest : public CLauncherFixture, public ::testing::WithParamInterface<SRefreshCase> {};

TEST_P(LauncherRefreshTest, OnlyARateAboveZeroReplacesTheStoredOne)
{
    Store("refreshrate", 72);
    Run([&](CDialog& dialog) {
        // The text is set and not typed, so the digits-only rule for typing does not apply: "-5"
        // arrives with its sign and is refused, where typing would have left 5.
        Edit(dialog, CWinSetupDlg::IdRefreshRate).SetWindowText(GetParam().field);
        dialog.SendCommand(IDOK, BN_CLICKED);
    });
    EXPECT_EQ(Stored("refreshrate"), GetParam().written);
}

// Leading digits are enough, so "120Hz" gives 120. Empty, non-numeric, negative and zero texts
// keep 72, as does 99999999999, which is beyond the 32-bit range.
INSTANTIATE_TEST_SUITE_P(Fields, LauncherRefreshTest,
                         ::testing::Values(SRefreshCase{u"", 72}, SRefreshCase{u"abc", 72}, SRefreshCase{u"-5", 72},
                                           SRefreshCase{u"0", 72}, SRefreshCase{u"99999999999", 72},
                                           SRefreshCase{u"75", 75}, SRefreshCase{u"120Hz", 120}));

TEST_F(LauncherDialogTest, CancelAndClosingWriteAndStartNothing)
{
    PlaceGame();
    // One stored value gives registry.txt some content, so that a rewrite or a loss of it would
    // show in the comparison.
    Store("anisotropy", 4);
    const std::string before = ReadFile(folder + "/registry.txt");
    const std::function<void(CDialog&)> endings[] = {
        [](CDialog& dialog) { Button(dialog, IDCANCEL).Click(); },
        [](CDialog& dialog) { dialog.Close(); },
        [](CDialog& dialog) {
            // This callback returns without ending the dialog; Run still has to come back with
            // IDCANCEL and the changed check box must not be stored.
            Button(dialog, CWinSetupDlg::IdFullScreen).Click();  // changed, then left open
        },
    };
    for (const auto& ending : endings) {
        EXPECT_EQ(Run(ending), IDCANCEL);
        EXPECT_EQ(ReadFile(folder + "/registry.txt"), before);
        // Here -1 stands for no stored value, as fullscreen is not written before or during these
        // runs.
        EXPECT_EQ(Stored("fullscreen"), -1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(std::filesystem::exists(folder + "/started.txt"));
}

TEST_F(LauncherDialogTest, AMissingGameProgramIsReportedWithItsPathAndReasonAfterTheWrites)
{
    // PlaceGame is not called, so there is no program to start. The dialog still ends with IDOK
    // and the settings are kept: the failed start undoes nothing.
    const INT_PTR result = Run([](CDialog& dialog) { Button(dialog, IDOK).Click(); });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(Stored("resolution_w"), 1600);
    const auto boxes = Win32GetMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "the game could not be started: " + folder + "/bin/Dunmarch: No such file or directory");
    EXPECT_EQ(boxes[0].caption, "Error");
}

TEST_F(LauncherDialogTest, AGameOfThatNameInTheCurrentFolderOrOnThePathIsNeverStarted)
{
    // Only the program beside the launcher may start, whatever lies in the
    // current folder or along PATH under the same name.
    const std::string decoy = "#!/bin/sh\necho decoy >> '" + folder + "/started.txt'\n";
    for (const std::string& path : {work + "/Dunmarch", work + "/Dunmarch.exe"}) {
        std::ofstream(path) << decoy;
        // The decoys must be executable, or they would fail to run for want of permission and the
        // test would pass without proving anything.
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }
    const char* savedPath = getenv("PATH");
    // Copied because the pointer from getenv may no longer be valid once setenv has changed the
    // variable.
    const std::string oldPath = savedPath != nullptr ? savedPath : "";
    setenv("PATH", (work + ":" + oldPath).c_str(), 1);
    Run([](CDialog& dialog) { Button(dialog, IDOK).Click(); });
    setenv("PATH", oldPath.c_str(), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(std::filesystem::exists(folder + "/started.txt"));
    // The one box is the report that the program beside the launcher is missing, so the start was
    // attempted there and went no further.
    EXPECT_EQ(Win32GetMessageBoxes().size(), 1u);
}

TEST_F(LauncherDialogTest, OkWithoutAListedResolutionKeepsTheStoredSize)
{
    // Both modes fall below 1024 x 768: the first in both directions, the second only in height,
    // 720 against 768. The list is therefore empty and OK has no size to write.
    SetAdapters({Adapter("Adapter A", d3d::CapsShaderModel3(), true, {{800, 600, 60}, {1280, 720, 60}})});
    Store("resolution_w", 1366);
    Store("resolution_h", 700);
    SDialogView view;
    Run([&](CDialog& dialog) {
        view = Look(dialog);
        Button(dialog, IDOK).Click();
    });
    EXPECT_TRUE(view.resolutions.empty());
    EXPECT_EQ(view.resolutionSelection, CB_ERR);
    EXPECT_EQ(Stored("resolution_w"), 1366);
    EXPECT_EQ(Stored("resolution_h"), 700);
}

TEST_F(LauncherDialogTest, NoAdapterAtAllShowsTheWarningAndReleasesTheDisplay)
{
    SetAdapters({});
    bool driven = false;
    Run([&](CDialog&) { driven = true; });
    EXPECT_FALSE(driven);
    const auto boxes = Win32GetMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Error");
    EXPECT_FALSE(AnyStored());
    // The display hangs on the global engine object, so one left behind here would outlast the
    // dialog and reach later tests.
    EXPECT_EQ(DspEngine().display, nullptr);
}

TEST_F(LauncherDialogTest, WithoutADirect3DObjectTheWarningShowsAndNothingIsWrittenOrStarted)
{
    PlaceGame();
    setenv(d3d::kBackendVariable, "none", 1);
    bool driven = false;
    const INT_PTR result = Run([&](CDialog&) { driven = true; });
    // Cleared straight after Run and ahead of the checks, so that the setting cannot carry over
    // into other tests of the same process.
    unsetenv(d3d::kBackendVariable);
    EXPECT_FALSE(driven);
    EXPECT_NE(result, IDOK);
    const auto boxes = Win32GetMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "This game requires a shader model 3.0 compatible graphics adapter.");
    EXPECT_EQ(boxes[0].caption, "Error");
    EXPECT_FALSE(AnyStored());
    EXPECT_EQ(DspEngine().display, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(std::filesystem::exists(folder + "/started.txt"));
}

TEST_F(LauncherDialogTest, MinimisedTheDialogDrawsItsIconCentredAndRestoredItPaintsAsADialog)
{
    std::vector<SMfcDrawnIcon> minimised, restored;
    // Each flag starts at the opposite of its expected value, so the checks fail if the callback
    // never runs.
    bool iconicWhileMinimised = false, iconicRestored = true;
    RECT client{};
    HICON dialogIcon = nullptr;
    Run([&](CDialog& dialog) {
        MfcClearDrawnIcons();
        dialogIcon = dialog.GetIcon(TRUE);
        dialog.GetClientRect(&client);
        dialog.SetIconicState(true);
        iconicWhileMinimised = dialog.IsIconic() != FALSE;
        dialog.SendPaint();
        minimised = MfcDrawnIcons();
        dialog.SetIconicState(false);
        iconicRestored = dialog.IsIconic() != FALSE;
        // Forgets the icon drawn while minimised; otherwise it would be counted again for the
        // restored paint.
        MfcClearDrawnIcons();
        dialog.SendPaint();
        restored = MfcDrawnIcons();
    });
    EXPECT_TRUE(iconicWhileMinimised);
    EXPECT_FALSE(iconicRestored);
    ASSERT_NE(dialogIcon, nullptr);
    // The template's 357 x 189 units: 536 x 378 pixels; a 32-pixel icon.
    EXPECT_EQ(client.right, 536);
    EXPECT_EQ(client.bottom, 378);
    ASSERT_EQ(minimised.size(), 1u);
    // With the added 1 and integer division this gives 505 / 2 = 252 across and 347 / 2 = 173
    // down.
    EXPECT_EQ(minimised[0].x, (536 - 32 + 1) / 2);
    EXPECT_EQ(minimised[0].y, (378 - 32 + 1) / 2);
    EXPECT_EQ(minimised[0].icon, dialogIcon);
    EXPECT_TRUE(restored.empty());
}
