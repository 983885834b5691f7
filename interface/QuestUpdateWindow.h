// The quest update popup: shows, one after another, every quest whose state
// changed (name, status, description), each for 4.5 s, fading in over half
// a second and out over one. The desktop owns it and feeds it the world's
// changed quests. Main thread only.
#pragma once

#include "interface/Desktop.h"
#include "ui/UINamedElements.h"
#include "ui/UITemplates.h"
#include "ui/UIWindow.h"

#include <cstdint>
#include <deque>
#include <string>

namespace Client::Interface {

class CQuestUpdateWindow : public CUIWindow, public CUITemplatesVisitor, public CQuestUpdateRole {
public:
    static constexpr uint32_t kGroup = 146;
    static constexpr uint32_t kLayer = 50;
    static constexpr float kDisplayTime = 4.5f;
    static constexpr uint32_t kFirstStatusText = 499;
    enum ESlot : uint32_t { kName = 0, kStatus, kDesc };

    struct SUpdate {
        int32_t questId = 0;
        int32_t state = 0;
        bool ready = false;
    };

    CQuestUpdateWindow(CDesktop& desktop, const SUIRect& rect);

    void OnElementBound(const std::string& name, CUIWindowElement* element) override;
    bool Update(CUIControls& input, float dt) override;
    using CUIWindow::Update;
    // Shown at once when it is the only one waiting and nothing is shown.
    void AddQuestUpdate(int32_t questId, int32_t state, bool ready) override;
    void ShowNext();

    const std::deque<SUpdate>& Queue() const { return queue; }

    CDesktop& desktop;
    CUINamedElements elements;
    SUpdate shown;
    float displayTimer = -1.0f;
    float fade = -1.0f;

private:
    std::deque<SUpdate> queue;
};

}  // namespace Client::Interface
