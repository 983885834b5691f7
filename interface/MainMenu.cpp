/*
 * Builds the main menu from a video background, the start buttons and an options window, and the
 * game start page that shows the player's living characters. CMainMenu turns button commands into
 * an options page, a savegame load through the desktop's callbacks or a request to quit. The game
 * start window keeps no list of characters: it works out portraits, count text and start button
 * anew in each Update. The windows get their elements by name, through callbacks made while their
 * template group is instantiated.
 */
#include "interface/MainMenu.h"

#include "base/BaseFormat.h"
#include "base/BaseString.h"
#include "game/KvSystem.h"
#include "interface/GlobalStatusBar.h"
#include "interface/OptionsWindow.h"
#include "logic/System.h"
#include "logic/world/World.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldTroopManager.h"
#include "ui/UIVideo.h"
#include "ui/UIWindowElements.h"

#include <string>

namespace Client::Interface {

namespace {

const char* const kBackgroundElements[] = {"MAIN_Version", "MAIN_Copyright"};
const char* const kStartElements[] = {"MAIN_NewGame",  "MAIN_ContinueGame", "MAIN_LoadGame",
                                      "MAIN_Options",  "MAIN_PlayTutorial", "MAIN_BackToWindows"};
const char* const kGameStartElements[] = {"GSTART_StartButton", "GSTART_NumberOfMercs"};
constexpr const char* kPortraitName = "GSTART_Portrait";
constexpr size_t kLabelBytes = 255;
constexpr size_t kCountTextUnits = 511;

// Null in gives null out, so callers test the result once and need no check of the game itself.
Logic::Kv::CSystem* RulesOf(Game::Kv::CSystem* game)
{
    return game != nullptr ? game->GetKvLogicSystem() : nullptr;
}

bool HasSavegame(Game::Kv::CSystem* game)
{
    // No game or no rules counts as no savegame. A true result therefore also promises that
    // RulesOf(game) is not null and that the list has a first entry, which the continue command
    // relies on.
    const Logic::Kv::CSystem* rules = RulesOf(game);
    return rules != nullptr && !rules->GetSavegames().GetEntries().empty();
}

// A character of the player's side that is still alive, as the hiring
// counts them.
bool IsLivingOwnCharacter(const Logic::Kv::CWorldCharacter* character)
{
    // Null is tested first, so a troop entry without a character is simply not counted.
    return character != nullptr && character->GetFaction() == 0 &&
           !character->HasFlag(Logic::Kv::CWorldCharacter::FLAG_DEAD);
}

}  // namespace

// --- background -------------------------------------------------------------------

CMainMenuBGWindow::CMainMenuBGWindow(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* game)
    : CUIWindow(rect, WF_PASSIVE),
      CUITemplatesVisitor(&desktop),
      desktop(desktop),
      game(game),
      elements(kBackgroundElements, uint32_t(std::size(kBackgroundElements))),
      video(std::make_unique<CVideo>(kVideo))
{
    // Instantiate calls OnElementBound and OnButtonBound on this object before it returns, so it
    // may only run once the member initialisers are done.
    if (desktop.GetTemplates() != nullptr)
        desktop.GetTemplates()->Instantiate(kGroup, *this, this, 0);
}

void CMainMenuBGWindow::OnElementBound(const std::string& name, CUIWindowElement* element)
{
    elements.Bind(name, element);
}

void CMainMenuBGWindow::OnButtonBound(const std::string& name, CUIWindowButtonElement* button)
{
    elements.BindButton(name, button);
}

bool CMainMenuBGWindow::Update(CUIControls& input, float dt)
{
    // The picture goes to the desktop's own video element, over this window's rectangle, and not
    // to an element of the template.
    video->Draw(desktop.GetVideoElement(), rect);
    return CUIWindow::Update(input, dt);
}

void CMainMenuBGWindow::OnVisibilityChanged(bool shown)
{
    CUIWindow::OnVisibilityChanged(shown);
    // The menu also works without a video player. The base class is told of the change first, so
    // it hears of it in that case too.
    if (video->player == nullptr)
        return;
    if (shown)
        video->player->Play(true);
    else
        video->player->Stop();
}

void CMainMenuBGWindow::SetBuildLabel(float version, const std::u16string& text)
{
    std::string narrow;
    // Keeps the low byte of each UTF-16 unit, which leaves ASCII text unchanged.
    for (char16_t unit : text)
        narrow.push_back(char(unit));
    // Two decimals are always written: version 1.5 with the text "beta" becomes "Build 1.50
    // (beta)".
    std::string label = BaseFormat("Build %2.2f (%s)", version, narrow);
    if (label.size() > kLabelBytes)
        label.resize(kLabelBytes);
    elements.SetText(kVersion, BaseStringToWString(label));
}

// --- start window -----------------------------------------------------------------

CMainMenuStartWindow::CMainMenuStartWindow(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* game)
    : CUIWindow(rect, WF_PASSIVE),
      CUITemplatesVisitor(&desktop),
      desktop(desktop),
      game(game),
      elements(kStartElements, uint32_t(std::size(kStartElements)))
{
    if (desktop.GetTemplates() != nullptr)
        desktop.GetTemplates()->Instantiate(kGroup, *this, this, 0);
}

void CMainMenuStartWindow::OnElementBound(const std::string& name, CUIWindowElement* element)
{
    elements.Bind(name, element);
}

void CMainMenuStartWindow::OnButtonBound(const std::string& name, CUIWindowButtonElement* button)
{
    elements.BindButton(name, button);
}

void CMainMenuStartWindow::OnVisibilityChanged(bool shown)
{
    CUIWindow::OnVisibilityChanged(shown);
    if (!shown)
        return;
    // Looked up at each showing, so savegames written or deleted while the window was hidden are
    // taken into account. Continue and load share the one answer.
    const bool saved = HasSavegame(game);
    elements.SetEnabled(kContinue, saved);
    elements.SetEnabled(kLoad, saved);
    elements.SetText(kNewGame, desktop.GetText(CDesktop::kMainText, kNewGameText));
}

// --- main menu --------------------------------------------------------------------

CMainMenu::CMainMenu(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* game)
    : CModule(rect, WF_PASSIVE),
      desktop(desktop),
      game(game),
      background(new CMainMenuBGWindow(desktop, rect, game)),
      start(new CMainMenuStartWindow(desktop, rect, game)),
      options(new COptionsWindow(desktop, rect, game, true))
{
    AddChild(background);
    AddChild(start);
    // Hidden until the menu itself is shown; OnVisibilityChanged then brings it up.
    SetVisible(start, false);
    // No game runs under the menu to pause; a pausing window would also
    // claim the input and so keep Escape from closing it.
    options->pausesGame = false;
    AddChild(options);
    SetVisible(options, false);
}

CMainMenu::~CMainMenu() = default;

// Shared by the load, tutorial and settings commands, which differ only in the page they ask for.
void CMainMenu::OpenOptions(uint32_t page)
{
    options->Open();
    options->ShowPage(page, 0);
}

bool CMainMenu::HandleCommand(uint32_t secondary, uint32_t command, uint32_t parameter)
{
    switch (command) {
    case kCloseOptions:
        options->Close();
        return true;
    case kLoadList:
        OpenOptions(kLoadPage);
        return true;
    case kContinue:
        // Tested again here, as the button's state dates from when the start window was last
        // shown. With no savegame the command is still taken as handled and nothing happens.
        if (HasSavegame(game)) {
            // The first entry in the list's own order is the one continued. Its slot number is
            // copied before the overlay closes, so nothing of the list is needed afterwards.
            const int32_t slot = RulesOf(game)->GetSavegames().GetEntries().front().slot;
            desktop.CloseOverlay();
            if (CDesktopCallbacks* callbacks = desktop.GetCallbacks())
                callbacks->LoadGame(slot);
        }
        return true;
    case kTutorialQuestion:
        OpenOptions(kTutorialPage);
        return true;
    case kQuit:
        // Only raises a flag; nothing is torn down here, inside the menu's own command handler.
        desktop.quitRequested = 1;
        return true;
    case kSettings:
        OpenOptions(kSettingsPage);
        return true;
    default:
        return CModule::HandleCommand(secondary, command, parameter);
    }
}

bool CMainMenu::Update(CUIControls& input, float dt)
{
    // The flag is used up once the options are visible, whether or not Escape turns out to be
    // down, and before the children get the same input in CModule::Update. With the options hidden
    // it is left untouched for others. An options window that handles cancel itself is not closed
    // from here.
    if (input.backKeyArmed != 0 && options->IsVisible()) {
        input.backKeyArmed = 0;
        if (input.KeyState(CDesktop::kEscapeKey) < 0 && !options->HandlesCancel())
            options->Close();
    }
    return CModule::Update(input, dt);
}

void CMainMenu::OnVisibilityChanged(bool shown)
{
    CModule::OnVisibilityChanged(shown);
    if (!shown)
        return;
    // Each showing begins at the start buttons, even if the menu was left with the options open.
    SetVisible(start, true);
    SetVisible(options, false);
}

void CMainMenu::SetBuildLabel(float version, const std::u16string& text)
{
    background->SetBuildLabel(version, text);
}

// --- game start -------------------------------------------------------------------

CGameStartWindow::CGameStartWindow(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* game)
    : CUIWindow(rect, WF_PASSIVE),
      CUITemplatesVisitor(&desktop),
      desktop(desktop),
      game(game),
      elements(kGameStartElements, uint32_t(std::size(kGameStartElements))),
      statusBar(new CGlobal(desktop))
{
    AddChild(statusBar);
    if (desktop.GetTemplates() != nullptr)
        desktop.GetTemplates()->Instantiate(kGroup, *this, this, kLayer);
}

void CGameStartWindow::OnElementBound(const std::string& name, CUIWindowElement* element)
{
    elements.Bind(name, element);
}

void CGameStartWindow::OnButtonBound(const std::string& name, CUIWindowButtonElement* button)
{
    elements.BindButton(name, button);
    // All portrait buttons share one name and are told apart by their parameter, which is the
    // index into portraits. A parameter of kPortraits or more is ignored, which keeps the write
    // inside the array.
    if (!UINameEquals(kPortraitName, name))
        return;
    if (button->parameter < kPortraits) {
        portraits[button->parameter] = button;
        button->style |= CUIWindowElement::kStyleStretchImage;
    }
}

bool CGameStartWindow::HandleCommand(uint32_t secondary, uint32_t command, uint32_t parameter)
{
    // A click on a portrait has no effect, but it is reported as handled so that it goes no
    // further.
    if (command == kPortraitCommand)
        return true;
    return CUIWindow::HandleCommand(secondary, command, parameter);
}

// Polls the troop each frame, so a hiring or a death needs no message to this window. Living
// characters fill the slots without gaps: with entries alive, dead, alive, slots 0 and 1 are shown
// and the rest hidden.
bool CGameStartWindow::Update(CUIControls& input, float dt)
{
    uint32_t count = 0;
    const Logic::Kv::CSystem* rules = RulesOf(game);
    const Logic::Kv::CWorld* world = rules != nullptr ? rules->GetWorld() : nullptr;
    if (world != nullptr) {
        for (const auto& entry : world->GetTroopManager().GetEntries()) {
            // Characters beyond the last portrait are not counted either, so the number in the
            // text never exceeds kPortraits.
            if (count >= kPortraits)
                break;
            const Logic::Kv::CWorldCharacter* character = entry->GetCharacter();
            if (!IsLivingOwnCharacter(character))
                continue;
            if (CUIWindowButtonElement* portrait = portraits[count]) {
                portrait->toolTip = BaseStringToWString(character->GetName());
                SetVisible(portrait, true);
                SInterfaceIcon face;
                if (GetCharacterMugshot(desktop, character->GetName(), face)) {
                    portrait->image = face.texture;
                    portrait->imageRect = face.rect;
                }
            }
            // Counted even if the template has no button for this slot, so the text and the start
            // button do not depend on the layout.
            ++count;
        }
    }
    // Clears the slots left over from a larger troop; without a world the count is 0 and every
    // portrait is hidden.
    for (uint32_t slot = count; slot < kPortraits; ++slot)
        if (portraits[slot] != nullptr)
            SetVisible(portraits[slot], false);
    // Zero has a text of its own, so the format string is only used with 1 or more.
    if (count >= 1) {
        std::u16string text = BaseFormat(desktop.GetText(CDesktop::kMainText, kCountText), int32_t(count));
        if (text.size() > kCountTextUnits)
            text.resize(kCountTextUnits);
        elements.SetText(kCount, text);
    } else {
        elements.SetText(kCount, desktop.GetText(CDesktop::kMainText, kNoneText));
    }
    // The game can be started only with at least one living character.
    elements.SetEnabled(kStart, count > 0);
    shown = count;
    return CUIWindow::Update(input, dt);
}

CGameStart::CGameStart(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* game)
    : CModule(rect, WF_PASSIVE), desktop(desktop), game(game), window(new CGameStartWindow(desktop, rect, game))
{
    AddChild(window);
}

void CGameStart::RefreshStatus(Logic::Kv::CWorld& /*world*/)
{
    // The world passed in is not used; the status bar gets the game's rules, which are null when
    // there is no game.
    window->statusBar->UpdateStatus(RulesOf(game));
}

}  // namespace Client::Interface
