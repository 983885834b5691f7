/*
 * Builds the option pages from UI templates, shows one at a time and turns button commands into
 * page changes, setting writes or savegame deletion. A command is offered to the page first; what
 * the page does not use goes on through its base class to the options window, which does the
 * navigation and leaves the rest to the overlay base. Pages read the game's settings afresh when
 * they become visible, so their widgets need no syncing while hidden. The parameter given to
 * ShowPage stays on the page, which is how a savegame's number travels from a list through a
 * question to the command that acts on it.
 */
#include "interface/OptionsWindow.h"

#include "game/KvSystem.h"
#include "interface/Desktop.h"
#include "interface/SavegameList.h"
#include "interface/SharedButtons.h"
#include "logic/System.h"
#include "logic/SystemLevelInstance.h"
#include "logic/tactical/Combat.h"
#include "logic/world/Savegames.h"

namespace Client::Interface {

namespace {

const char* const kBackNames[] = {"MMENU_Back"};
// The order is that of the page's ESlot values, since elements are addressed by their index in
// this table.
const char* const kMainNames[] = {"MMENU_LoadGame", "MMENU_SaveGame", "MMENU_QuitGame"};
const char* const kAudioNames[] = {"SOITEM_Name"};
// The index here is also the index into kVolumeSettings and the parameter of the volume command,
// so all three must keep the same order.
const char* const kSliderNames[COptionsAudioWindow::kSliders] = {"AUDIO_VolumeSFX", "AUDIO_VolumeMusic",
                                                                 "AUDIO_VolumeSpeech", "AUDIO_VolumeInterface"};
// Each setting takes two neighbouring slots, the button for 0 and then the one for 1; Highlight
// computes the slot from that layout.
const char* const kVideoNames[] = {"VSETT_ShaderQualityA",  "VSETT_ShaderQualityB", "VSETT_TerrainQualityA",
                                   "VSETT_TerrainQualityB", "VSETT_TextureQualityA", "VSETT_TextureQualityB"};
const char* const kGameplayNames[] = {"ToggleKillcam"};
const char* const kConfirmNames[] = {"CONFIRM_Title", "CONFIRM_Yes", "CONFIRM_No"};

using Setting = Game::Kv::CSystem::ESetting;
// The sliders' settings, in slider order.
constexpr Setting kVolumeSettings[COptionsAudioWindow::kSliders] = {
    Game::Kv::CSystem::SOUND_VOLUME, Game::Kv::CSystem::MUSIC_VOLUME, Game::Kv::CSystem::SPEECH_VOLUME,
    Game::Kv::CSystem::INTERFACE_VOLUME};
// The video page's pairs, in command order from 3220.
constexpr Setting kQualitySettings[3] = {Game::Kv::CSystem::SHADER_QUALITY, Game::Kv::CSystem::TERRAIN_QUALITY,
                                         Game::Kv::CSystem::TEXTURE_QUALITY};

// The confirmation pages: yes, no, title text.
struct SQuestion {
    uint32_t page;
    // Sent in place of the page's generic yes, together with the page's parameter.
    uint32_t yes;
    uint32_t no;
    uint32_t title;
};
// A "no" generally leads back to the page the question came from. The tutorial question closes the
// window instead.
constexpr SQuestion kQuestions[] = {
    {COptionsWindow::kQuitQuestion, OptionsCommand::kQuitConfirmed, OptionsCommand::kGameMenu,
     COptionsConfirmWindow::kTemplateTitle},
    {COptionsWindow::kTutorialQuestion, OptionsCommand::kTutorial, OptionsCommand::kClose, 15},
    {COptionsWindow::kOverwriteQuestion, OptionsCommand::kSave, OptionsCommand::kSaveList, 19},
    {COptionsWindow::kDeleteQuestion, OptionsCommand::kDeleteConfirmed, OptionsCommand::kLoadList, 16},
    {COptionsWindow::kLoadQuestion, OptionsCommand::kLoad, OptionsCommand::kLoadList, 17},
};

}  // namespace

// --- the page base ------------------------------------------------------------------

COptionsSubWindow::COptionsSubWindow(CDesktop& desktop, const SUIRect& rect, bool passive)
    : CUIWindow(rect, passive ? WF_PASSIVE : 0), CUITemplatesVisitor(&desktop), desktop(desktop)
{
}

// Has to be called from the body of each derived constructor. During the base constructor a
// virtual call would not reach the derived OnElementBound or CreateImageButton, and the members
// they fill would not exist yet.
void COptionsSubWindow::Build(uint32_t group, uint32_t layer)
{
    if (desktop.GetTemplates() != nullptr)
        desktop.GetTemplates()->Instantiate(group, *this, this, layer);
}

// --- the game menu ------------------------------------------------------------------

COptionsMainWindow::COptionsMainWindow(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* game)
    : COptionsSubWindow(desktop, rect, true), game(game), elements(kMainNames, uint32_t(std::size(kMainNames)))
{
    Build(kGroup, kLayer);
}

void COptionsMainWindow::OnElementBound(const std::string& name, CUIWindowElement* element)
{
    elements.Bind(name, element);
}

// Decides anew each time the page is shown, because the module, the tutorial state and the combat
// state can all change while it is hidden.
void COptionsMainWindow::OnVisibilityChanged(bool shown)
{
    if (!shown)
        return;
    Logic::Kv::CSystem* rules = game != nullptr ? game->GetKvLogicSystem() : nullptr;
    // Without a game or its rules this counts as no tutorial, so loading stays enabled.
    const bool tutorial = rules != nullptr && rules->IsNewGameMode();
    const uint32_t module = desktop.GetCurrentModule();
    elements.SetEnabled(kLoadGame, !tutorial);
    bool save = false;
    if (module == CDesktop::kStrategicMap) {
        save = true;
    } else if (module == CDesktop::kCombatHUD && !tutorial) {
        // In the combat HUD saving needs a level instance that is out of combat; with no level the
        // button stays disabled.
        const Logic::Kv::CSystemLevelInstance* level = rules != nullptr ? rules->GetLevelInstance() : nullptr;
        save = level != nullptr && level->GetCombat().IsOutOfCombat();
    }
    elements.SetEnabled(kSaveGame, save);
    elements.SetText(kQuitGame, desktop.GetText(CDesktop::kMainText, tutorial ? kQuitTutorialText : kQuitText));
}

// --- the settings menu --------------------------------------------------------------

COptionsOptionWindow::COptionsOptionWindow(CDesktop& desktop, const SUIRect& rect)
    : COptionsSubWindow(desktop, rect, true)
{
    // No elements are kept: the page changes nothing after building, and its buttons' commands are
    // answered by the options window.
    Build(kGroup, kLayer);
}

// --- audio --------------------------------------------------------------------------

COptionsAudioWindow::COptionsAudioWindow(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* game)
    : COptionsSubWindow(desktop, rect, true), game(game), elements(kAudioNames, uint32_t(std::size(kAudioNames)))
{
    Build(kGroup, kLayer);
}

void COptionsAudioWindow::OnElementBound(const std::string& name, CUIWindowElement* element)
{
    elements.Bind(name, element);
}

// Runs while Build instantiates the template. A button with one of the four slider names becomes a
// division button and is remembered under its index; other names get the ordinary button. A slider
// the template lacks leaves a null entry, which the methods below check for.
CUIWindowButtonElement* COptionsAudioWindow::CreateImageButton(const std::string& name, const SUIRect& rect,
                                                               CUIFontOutput* fontOutput, uint32_t command)
{
    for (int32_t i = 0; i < kSliders; ++i) {
        if (!UINameEquals(kSliderNames[i], name))
            continue;
        auto* slider = new CDynamicDivisionButton(fontOutput, rect, command, false);
        slider->SetDivisionCount(kDivisions);
        sliders[size_t(i)] = slider;
        return slider;
    }
    return COptionsSubWindow::CreateImageButton(name, rect, fontOutput, command);
}

void COptionsAudioWindow::OnVisibilityChanged(bool shown)
{
    if (!shown || game == nullptr)
        return;
    for (int32_t i = 0; i < kSliders; ++i) {
        if (sliders[size_t(i)] == nullptr)
            continue;
        // Integer division rounds down to a step: 75 gives division 15, 73 gives 14, and 100 gives
        // 20, the last one.
        const int32_t division = game->GetSetting(kVolumeSettings[i]) / kStep;
        // A setting of 105 or more has no division, so nothing is selected; HandleCommand writes
        // nothing for a negative selection, and the stored value survives.
        sliders[size_t(i)]->selected = division < kDivisions ? division : -1;
    }
}

// The command's parameter says only which slider moved. The new volume comes from the slider's own
// selection, so that must be up to date before the command arrives.
bool COptionsAudioWindow::HandleCommand(uint32_t secondary, uint32_t command, uint32_t parameter)
{
    if (command != OptionsCommand::kVolume)
        return COptionsSubWindow::HandleCommand(secondary, command, parameter);
    // Volume commands that cannot be carried out are still consumed, so they do not travel on to
    // the options window.
    if (parameter >= uint32_t(kSliders) || game == nullptr)
        return true;
    const CDynamicDivisionButton* slider = sliders[parameter];
    if (slider == nullptr || slider->selected < 0)
        return true;
    // The reverse of the mapping used on showing: division 13 is stored as 65.
    game->SetSetting(kVolumeSettings[parameter], slider->selected * kStep);
    // Heard while the slider is dragged.
    game->ApplySettings(false);
    return true;
}

// --- video --------------------------------------------------------------------------

COptionsVideoWindow::COptionsVideoWindow(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* game)
    : COptionsSubWindow(desktop, rect, true), game(game), elements(kVideoNames, uint32_t(std::size(kVideoNames)))
{
    Build(kGroup, kLayer);
}

void COptionsVideoWindow::OnElementBound(const std::string& name, CUIWindowElement* element)
{
    elements.Bind(name, element);
}

// Lights the button that matches the stored value. A value other than 0 or 1 lights neither. For
// terrain, pair 1, the buttons are slots 2 and 3.
void COptionsVideoWindow::Highlight(int32_t pair)
{
    if (game == nullptr)
        return;
    const int32_t value = game->GetSetting(kQualitySettings[pair]);
    elements.SetHighlighted(uint32_t(2 * pair), value == 0);
    elements.SetHighlighted(uint32_t(2 * pair + 1), value == 1);
}

void COptionsVideoWindow::OnVisibilityChanged(bool shown)
{
    if (game == nullptr)
        return;
    if (shown) {
        // The highlights are rebuilt from the stored settings, which may have changed since the
        // page was last seen.
        for (int32_t pair = 0; pair < 3; ++pair)
            Highlight(pair);
        return;
    }
    // Quality changes rebuild resources: once, as the page is left.
    game->ApplySettings(false);
}

bool COptionsVideoWindow::HandleCommand(uint32_t secondary, uint32_t command, uint32_t parameter)
{
    // The range test and the subtraction below rely on the three quality commands being
    // consecutive and in the order of kQualitySettings: 3221 - 3220 = 1 is terrain.
    if (command < OptionsCommand::kShaderQuality || command > OptionsCommand::kTextureQuality)
        return COptionsSubWindow::HandleCommand(secondary, command, parameter);
    const int32_t pair = int32_t(command - OptionsCommand::kShaderQuality);
    if (game != nullptr) {
        // Only stores the choice; applying it waits for OnVisibilityChanged with false, so trying
        // several buttons costs one rebuild.
        game->SetSetting(kQualitySettings[pair], int32_t(parameter));
        Highlight(pair);
    }
    return true;
}

// --- gameplay -----------------------------------------------------------------------

COptionsGameplayWindow::COptionsGameplayWindow(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* game)
    : COptionsSubWindow(desktop, rect, true),
      game(game),
      elements(kGameplayNames, uint32_t(std::size(kGameplayNames)))
{
    Build(kGroup, kLayer);
}

void COptionsGameplayWindow::OnElementBound(const std::string& name, CUIWindowElement* element)
{
    elements.Bind(name, element);
}

// Finds the switches by command and parameter, not by name. The parameter becomes the index into
// both this array and the game's control options; buttons with other commands or a larger
// parameter are ignored.
void COptionsGameplayWindow::OnButtonBound(const std::string& /*name*/, CUIWindowButtonElement* button)
{
    if (button->command == OptionsCommand::kSwitch && button->parameter < uint32_t(kSwitches))
        switches[button->parameter] = button;
}

void COptionsGameplayWindow::OnVisibilityChanged(bool shown)
{
    if (!shown || game == nullptr)
        return;
    const Game::Kv::SControlOptions& options = game->controlOptions;
    for (size_t i = 0; i < switches.size(); ++i) {
        if (switches[i] != nullptr)
            switches[i]->SetHighlightFlag(options.switches[i] != 0);
    }
    // The kill camera is one bit in the flags, unlike the switches, which have an entry each.
    elements.SetHighlighted(0, (options.flags & Game::Kv::SControlOptions::kKillCamera) != 0);
}

bool COptionsGameplayWindow::HandleCommand(uint32_t secondary, uint32_t command, uint32_t parameter)
{
    if (command == OptionsCommand::kSwitch) {
        // The new state is read from the button's selected flag, not by flipping the stored value,
        // so the button must have changed before its command gets here.
        if (game != nullptr && parameter < uint32_t(kSwitches) && switches[parameter] != nullptr)
            game->controlOptions.switches[parameter] = switches[parameter]->HasFlag(WF_SELECTED) ? 1 : 0;
        return true;
    }
    if (command == OptionsCommand::kKillCamera) {
        if (game != nullptr) {
            uint8_t& flags = game->controlOptions.flags;
            // Here the stored bit is flipped and the highlight follows it, so the button's own
            // state plays no part. Other bits in the flags are left alone.
            flags ^= Game::Kv::SControlOptions::kKillCamera;
            elements.SetHighlighted(0, (flags & Game::Kv::SControlOptions::kKillCamera) != 0);
        }
        return true;
    }
    return COptionsSubWindow::HandleCommand(secondary, command, parameter);
}

// --- questions ----------------------------------------------------------------------

COptionsConfirmWindow::COptionsConfirmWindow(CDesktop& desktop, const SUIRect& rect, uint32_t yesCommand,
                                             uint32_t noCommand, uint32_t titleText)
    : COptionsSubWindow(desktop, rect, true),
      yesCommand(yesCommand),
      noCommand(noCommand),
      elements(kConfirmNames, uint32_t(std::size(kConfirmNames)))
{
    Build(kGroup, kLayer);
    // Comes after Build, because the title element is bound only while the template is
    // instantiated.
    if (titleText != kTemplateTitle)
        elements.SetText(kTitle, desktop.GetText(CDesktop::kMainText, titleText));
}

void COptionsConfirmWindow::OnElementBound(const std::string& name, CUIWindowElement* element)
{
    elements.Bind(name, element);
}

// Translates the generic yes and no into this question's commands. The argument is called
// commandParameter so that "parameter" means the page's member: with 7 set by ShowPage on the
// delete question, yes sends kDeleteConfirmed with 7, whatever the button carried.
bool COptionsConfirmWindow::HandleCommand(uint32_t secondary, uint32_t command, uint32_t commandParameter)
{
    if (command == OptionsCommand::kYes)
        return COptionsSubWindow::HandleCommand(secondary, yesCommand, parameter);
    if (command == OptionsCommand::kNo)
        return COptionsSubWindow::HandleCommand(secondary, noCommand, parameter);
    return COptionsSubWindow::HandleCommand(secondary, command, commandParameter);
}

// --- the window ---------------------------------------------------------------------

COptionsWindow::COptionsWindow(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* game, bool mainMenuMode)
    : COverlayWindow(&desktop, rect, game),
      CUITemplatesVisitor(&desktop),
      elements(kBackNames, uint32_t(std::size(kBackNames))),
      mainMenuMode(mainMenuMode)
{
    if (desktop.GetTemplates() != nullptr)
        desktop.GetTemplates()->Instantiate(kGroup, *this, this, COptionsSubWindow::kLayer);

    // In main-menu mode entry 0 stays null, so every loop over the pages has to allow for a
    // missing one.
    if (!mainMenuMode)
        pages[kGameMenuPage] = new COptionsMainWindow(desktop, rect, game);
    pages[kSettingsPage] = new COptionsOptionWindow(desktop, rect);
    pages[kVideoPage] = new COptionsVideoWindow(desktop, rect, game);
    pages[kAudioPage] = new COptionsAudioWindow(desktop, rect, game);
    pages[kGameplayPage] = new COptionsGameplayWindow(desktop, rect, game);
    pages[kLoadPage] = new COptionsLoadingWindow(desktop, rect, game, COptionsLoadingWindow::kLoadMode);
    pages[kSavePage] = new COptionsLoadingWindow(desktop, rect, game, COptionsLoadingWindow::kSaveMode);
    // Each question names its own place in the array, so the order of the table does not matter.
    for (const SQuestion& question : kQuestions)
        pages[question.page] = new COptionsConfirmWindow(desktop, rect, question.yes, question.no, question.title);
    for (COptionsSubWindow* page : pages) {
        if (page == nullptr)
            continue;
        AddChild(page);
        // All pages start hidden; ShowPage brings up the one wanted.
        SetVisible(page, false);
    }
}

void COptionsWindow::OnElementBound(const std::string& name, CUIWindowElement* element)
{
    elements.Bind(name, element);
}

void COptionsWindow::UpdateOverlay(float /*dt*/) {}

// Each opening starts at the game menu. In main-menu mode that page does not exist and everything
// is hidden, so a caller that wants a particular page must call ShowPage after the window has been
// shown.
void COptionsWindow::OnVisibilityChanged(bool shown)
{
    COverlayWindow::OnVisibilityChanged(shown);
    if (shown)
        ShowPage(kGameMenuPage, 0);
}

void COptionsWindow::ShowPage(uint32_t page, uint32_t pageParameter)
{
    // Recorded even if there is no such page; BackTarget works from this value.
    currentPage = page;
    // The page left goes first, so that what it applies on leaving is done
    // before the next one reads the settings.
    for (uint32_t i = 0; i < kPageCount; ++i) {
        if (pages[i] != nullptr && i != page)
            SetVisible(pages[i], false);
    }
    if (page < kPageCount && pages[page] != nullptr) {
        // Set before the page becomes visible, so that its OnVisibilityChanged can already read
        // the new parameter.
        pages[page]->parameter = pageParameter;
        SetVisible(pages[page], true);
    }
    bool back;
    // In main-menu mode only the three settings sub-pages have a page to go back to through this
    // button; questions there are left by their own buttons.
    if (mainMenuMode)
        back = page == kAudioPage || page == kVideoPage || page == kGameplayPage;
    else
        back = page != kGameMenuPage && page < kPageCount;
    elements.SetVisible(0, back);
}

// The way back is a fixed parent for each page, not a history: audio leads to settings, and
// settings to the game menu. In main-menu mode the top pages lead nowhere, as there is no game
// menu above them.
uint32_t COptionsWindow::BackTarget() const
{
    switch (currentPage) {
    case kSettingsPage:
    case kLoadPage:
    case kSavePage:
    case kQuitQuestion:
        return mainMenuMode ? kNoPage : kGameMenuPage;
    case kAudioPage:
    case kVideoPage:
    case kGameplayPage:
        return kSettingsPage;
    case kOverwriteQuestion:
        return kSavePage;
    case kDeleteQuestion:
    case kLoadQuestion:
        return kLoadPage;
    default:
        return kNoPage;
    }
}

bool COptionsWindow::HandleCommand(uint32_t secondary, uint32_t command, uint32_t parameter)
{
    using namespace OptionsCommand;
    switch (command) {
    case kLoadList:
        ShowPage(kLoadPage, parameter);
        return true;
    case kSaveList:
        ShowPage(kSavePage, parameter);
        return true;
    case kQuit:
        ShowPage(kQuitQuestion, parameter);
        return true;
    // Calls the base class directly, since kQuit sent through this method would only open the
    // question again.
    case kQuitConfirmed:
        // The desktop's quit to the main menu.
        return COverlayWindow::HandleCommand(secondary, kQuit, parameter);
    case kGameMenu:
        ShowPage(kGameMenuPage, parameter);
        return true;
    case kSettings:
        ShowPage(kSettingsPage, parameter);
        return true;
    case kBack: {
        const uint32_t target = BackTarget();
        // With nowhere to go the command is still consumed and the current page stays.
        if (target != kNoPage)
            ShowPage(target, parameter);
        return true;
    }
    case kAudio:
        ShowPage(kAudioPage, parameter);
        return true;
    case kVideo:
        ShowPage(kVideoPage, parameter);
        return true;
    case kGameplay:
        ShowPage(kGameplayPage, parameter);
        return true;
    // Both delete commands only ask; the deletion waits for the question's yes, which returns the
    // same parameter as kDeleteConfirmed.
    case kDelete:
    case kAskDelete:
        ShowPage(COptionsWindow::kDeleteQuestion, parameter);
        return true;
    case kConfirm:
        ShowPage(kLoadQuestion, parameter);
        return true;
    // Without rules nothing is deleted, but the list is shown all the same. It gets 0 as its
    // parameter, so the deleted savegame's number is not passed on.
    case kDeleteConfirmed: {
        Logic::Kv::CSystem* rules = gameSystem != nullptr ? gameSystem->GetKvLogicSystem() : nullptr;
        if (rules != nullptr)
            rules->GetSavegames().DeleteSavegame(int32_t(parameter));
        ShowPage(kLoadPage, 0);
        return true;
    }
    // The parameter is kept by the question and comes back with kSave on yes, or with kSaveList on
    // no.
    case kOverwrite:
        ShowPage(kOverwriteQuestion, parameter);
        return true;
    // The confirmed kLoad, kSave and kTutorial, as well as kClose, have no case above and go to
    // the overlay base.
    default:
        return COverlayWindow::HandleCommand(secondary, command, parameter);
    }
}

}  // namespace Client::Interface
