/*
 * Plays the closing videos as a small state machine whose state is outro. Becoming visible picks
 * the first outro from the world, and each press of the next button makes HandleCommand choose the
 * following one: 1 leads to 2 or 3, those to 4 or 5, and 0, 4 and 5 to 6, after which the main
 * menu opens. The module owns the video and lends the screen a plain pointer, which has to be
 * cleared before the video is destroyed. Farewells run beside the videos: QueueFarewells starts
 * the first speaker and Update the others.
 */
#include "interface/GameOver.h"

#include "base/BaseFormat.h"
#include "game/KvSystem.h"
#include "logic/System.h"
#include "logic/world/CharacterDatabase.h"
#include "logic/world/World.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldQuestManager.h"
#include "logic/world/WorldTroopManager.h"
#include "ui/UIVideo.h"
#include "ui/UIWindowElements.h"

namespace Client::Interface {

namespace {

const char* const kScreenElements[] = {"GO_Picture", "GO_Text", "GO_Next", "GO_Frame"};
// The character template's "VoiceType": the mercenary's voice id, -1 for none.
constexpr int32_t kVoiceTypeValue = 16;

// Indexed by outro number, not by video number: outro 2 plays "outro_3" with text 1332.
const std::array<CGameOver::SOutro, 7> kOutros = {{
    {5, 1330},
    {0, 1331},
    {3, 1332},
    {4, 1333},
    {2, 1334},
    {1, 1335},
    {6, 1336},
}};

Logic::Kv::CWorld* WorldOf(Game::Kv::CSystem* game)
{
    // Null when either the game or its rules are absent; callers then take the branch for a world
    // in which nothing was achieved.
    Logic::Kv::CSystem* rules = game != nullptr ? game->GetKvLogicSystem() : nullptr;
    return rules != nullptr ? rules->GetWorld() : nullptr;
}

}  // namespace

CGameOverScreen::CGameOverScreen(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* game)
    : CUIWindow(rect, 0),
      CUITemplatesVisitor(&desktop),
      desktop(desktop),
      game(game),
      elements(kScreenElements, uint32_t(std::size(kScreenElements)))
{
    if (desktop.GetTemplates() != nullptr)
        desktop.GetTemplates()->Instantiate(kGroup, *this, this, kLayer);
    // Only the video shows in the picture.
    elements.SetImage(kPicture, nullptr, SUIRect{0, 0, 0, 0});
}

void CGameOverScreen::OnElementBound(const std::string& name, CUIWindowElement* element)
{
    elements.Bind(name, element);
}

void CGameOverScreen::OnButtonBound(const std::string& name, CUIWindowButtonElement* button)
{
    elements.BindButton(name, button);
}

bool CGameOverScreen::Update(CUIControls& input, float dt)
{
    // The buttons first: "next" opens the following outro and frees the
    // frames of the one before, which a picture drawn earlier in the frame
    // would still name when the desktop renders.
    const bool result = CUIWindow::Update(input, dt);
    // The picture's rectangle is read anew at each pass, and video is null while the module has
    // none to show.
    if (video != nullptr)
        video->Draw(desktop.GetVideoElement(), elements.GetRect(kPicture));
    return result;
}

void CGameOverScreen::SetText(const std::u16string& text)
{
    elements.SetText(kText, text);
    elements.SetVisible(kFrame, !text.empty());
}

const std::array<CGameOver::SOutro, 7>& CGameOver::Outros()
{
    return kOutros;
}

// The members are initialised in the order of their declaration, so audioVoices has to stay
// declared before voices, which takes its pointer.
CGameOver::CGameOver(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* game)
    : CModule(rect, 0),
      desktop(desktop),
      game(game),
      screen(new CGameOverScreen(desktop, rect, game)),
      audioVoices(std::make_unique<CAudioManagerVoices>(desktop.GetAudioManager())),
      voices(audioVoices.get())
{
    CUIWindow::SetVisible(screen, false);
    AddChild(screen);
}

CGameOver::~CGameOver()
{
    // The members are destroyed before the base class that the screen was added to, so the screen
    // must not keep a pointer to the video.
    screen->video = nullptr;
}

void CGameOver::PlayOutro(int32_t index)
{
    CUIWindow::SetVisible(screen, false);
    // Stored before the range check: kNoOutro is recorded too, but leaves the screen hidden.
    outro = index;
    if (index < 0 || index >= kNoOutro)
        return;
    const SOutro& entry = kOutros[size_t(index)];
    videoName = BaseFormat("outro_%i", entry.video);
    // The first outro of a showing makes the video object and the later ones reopen it, so the
    // screen's pointer stays valid along the chain.
    if (video == nullptr) {
        video = std::make_unique<CVideo>(videoName);
        ++videosMade;
        screen->video = video.get();
    } else {
        video->Open(videoName);
    }
    // Without a player the text still appears.
    if (video->player != nullptr)
        video->player->Play(true);
    screen->SetText(desktop.GetText(CDesktop::kMainText, entry.text));
    CUIWindow::SetVisible(screen, true);
}

void CGameOver::QueueFarewells()
{
    Logic::Kv::CWorld* world = WorldOf(game);
    if (world == nullptr)
        return;
    for (const auto& entry : world->GetTroopManager().GetEntries()) {
        const Logic::Kv::CWorldCharacter* character = entry->GetCharacter();
        if (character == nullptr || character->HasFlag(Logic::Kv::CWorldCharacter::FLAG_DEAD))
            continue;
        const int32_t mercenary = character->GetTemplate().values[kVoiceTypeValue];
        if (mercenary >= 0)
            speakers.push_back(mercenary);
    }
    // Only the first line starts here; the front of the queue is the one speaking, and Update
    // waits for it.
    if (!speakers.empty())
        voices->PlayMercVoice(speakers.front(), kFarewellEvent);
}

void CGameOver::OnVisibilityChanged(bool shown)
{
    CModule::OnVisibilityChanged(shown);
    if (shown) {
        // Each showing starts afresh with a video object of its own.
        screen->video = nullptr;
        // The screen's pointer is cleared first because this destroys its target. An empty video
        // also makes PlayOutro create a new object.
        video.reset();
        Logic::Kv::CWorld* world = WorldOf(game);
        PlayOutro(world != nullptr && world->IsAntagonistDefeated() ? 1 : 0);
        // Emptied before QueueFarewells, which appends and then plays the front.
        speakers.clear();
        if (outro == 1)
            QueueFarewells();
        return;
    }
    screen->video = nullptr;
    video.reset();
    CUIWindow::SetVisible(screen, false);
    outro = kNoOutro;
}

bool CGameOver::HandleCommand(uint32_t secondary, uint32_t command, uint32_t parameter)
{
    if (command != kNextCommand)
        return CModule::HandleCommand(secondary, command, parameter);
    Logic::Kv::CWorld* world = WorldOf(game);
    switch (outro) {
    case 1: {
        // A missing world or character counts as alive and leads to outro 2.
        const Logic::Kv::CWorldCharacter* story =
            world != nullptr ? world->FindCharacterByName(kStoryCharacter) : nullptr;
        // The network client's answer to this outro's event does nothing;
        // the game's network interface has no such call, so none is made.
        PlayOutro(story != nullptr && story->HasFlag(Logic::Kv::CWorldCharacter::FLAG_DEAD) ? 3 : 2);
        break;
    }
    case 2:
    case 3: {
        // A missing quest counts as unfulfilled and leads to outro 5.
        const Logic::Kv::CQuestState* quest =
            world != nullptr ? world->GetQuestManager().FindQuestById(kStoryQuest) : nullptr;
        PlayOutro(quest != nullptr && quest->IsFulfilled() ? 4 : 5);
        break;
    }
    case 6:
    case kNoOutro:
        // SwitchModule resets the tutorial panel with the switch.
        desktop.SwitchModule(CDesktop::kMainMenu, false);
        break;
    // Outros 0, 4 and 5 come here, so both chains end with outro 6.
    default:
        PlayOutro(6);
        break;
    }
    return true;
}

bool CGameOver::Update(CUIControls& input, float dt)
{
    // A loop, so that a speaker whose line did not start is passed over in the same call. With 4,
    // 9 and 2 queued, 4 finished and 9 without a voice, both are removed and 2 starts at once.
    while (!speakers.empty()) {
        if (voices->IsMercVoicePlaying(speakers.front()))
            break;
        speakers.pop_front();
        if (!speakers.empty())
            voices->PlayMercVoice(speakers.front(), kFarewellEvent);
    }
    return CModule::Update(input, dt);
}

}  // namespace Client::Interface
