// The game-over module: a chain of outro videos, each with its text, the
// next one chosen from the state of the world at every press of the next
// button, the last press back to the main menu; after a victory the
// surviving mercenaries speak their farewell one after another. Main
// thread only.
#pragma once

#include "interface/Desktop.h"
#include "interface/GameVoices.h"
#include "interface/InterfaceVideo.h"
#include "ui/UINamedElements.h"
#include "ui/UITemplates.h"

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

namespace Game::Kv {
class CSystem;
}

namespace Client::Interface {

class CGameOverScreen : public CUIWindow, public CUITemplatesVisitor {
public:
    static constexpr uint32_t kGroup = 174;
    static constexpr uint32_t kLayer = 20;
    enum ESlot : uint32_t { kPicture = 0, kText, kNext, kFrame };

    CGameOverScreen(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* game);

    void OnElementBound(const std::string& name, CUIWindowElement* element) override;
    void OnButtonBound(const std::string& name, CUIWindowButtonElement* button) override;
    // The video's frame into the picture's rectangle, then the window's pass.
    bool Update(CUIControls& input, float dt) override;
    using CUIWindow::Update;
    // The frame shows only with a text.
    void SetText(const std::u16string& text);

    CDesktop& desktop;
    Game::Kv::CSystem* game;
    CUINamedElements elements;
    // The module's; not owned.
    CVideo* video = nullptr;
};

class CGameOver : public CModule {
public:
    static constexpr uint32_t kNextCommand = 3400;
    static constexpr int32_t kNoOutro = 7;
    static constexpr int32_t kFarewellEvent = 55;
    static constexpr int32_t kStoryQuest = 28;
    static constexpr uint32_t kFirstOutroText = 1330;
    // The story character whose fate picks the second outro of a victory.
    static constexpr const char* kStoryCharacter = "Smuggler";

    struct SOutro {
        int32_t video;
        uint32_t text;
    };
    static const std::array<SOutro, 7>& Outros();

    CGameOver(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* game);
    ~CGameOver() override;

    bool HandleCommand(uint32_t secondary, uint32_t command, uint32_t parameter) override;
    bool Update(CUIControls& input, float dt) override;
    using CModule::Update;
    void OnVisibilityChanged(bool shown) override;

    void SetVoices(CGameVoices* replacement) { voices = replacement; }
    const std::deque<int32_t>& Speakers() const { return speakers; }

    CDesktop& desktop;
    Game::Kv::CSystem* game;
    CGameOverScreen* screen;
    std::unique_ptr<CVideo> video;
    int32_t outro = kNoOutro;
    // The name of the video last opened and how many video objects were
    // made, for what shows in the log and the tests.
    std::string videoName;
    uint32_t videosMade = 0;

private:
    void PlayOutro(int32_t index);
    void QueueFarewells();

    std::deque<int32_t> speakers;
    std::unique_ptr<CAudioManagerVoices> audioVoices;
    CGameVoices* voices;
};

}  // namespace Client::Interface
