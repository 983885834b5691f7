// The event log: up to five one-line messages with an icon at the top of
// the screen, each fading in, staying and fading out; when the top line
// expires the stack scrolls up a pixel at a time and a waiting entry takes
// the freed row at the bottom. Its owner (the strategic map, the combat HUD)
// posts into it and advances it once per frame. Main thread only.
#pragma once

#include "ui/UINamedElements.h"
#include "ui/UITemplates.h"
#include "ui/UIWindow.h"

#include <array>
#include <cstdint>
#include <deque>
#include <string>

namespace Client::Interface {

class CDesktop;

// One row of the log.
class CEventLogWindow : public CUIWindow, public CUITemplatesVisitor {
public:
    static constexpr uint32_t kGroup = 148;
    static constexpr uint32_t kLayer = 10;
    static constexpr float kLife = 7.0f;
    // A row below the top line keeps this much life until it moves up.
    static constexpr float kWaitingLife = 1.8f;
    static constexpr float kFade = 0.6f;
    enum ESlot : uint32_t { kIcon = 0, kText, kBackground };

    CEventLogWindow(CDesktop& desktop, const SUIRect& rect, int16_t logTop);

    void OnElementBound(const std::string& name, CUIWindowElement* element) override;

    void Show(uint32_t iconImage, const std::u16string& text, uint32_t colour);
    // True when the row has just expired.
    bool Advance(float dt);

    CDesktop& desktop;
    int16_t logTop;
    CUINamedElements elements;
    float life = 0.0f;
    bool active = false;
};

class CEventLog : public CUIWindow {
public:
    static constexpr uint32_t kRows = 5;
    static constexpr int16_t kRowHeight = 20;
    static constexpr int16_t kRowWidth = 800;
    static constexpr float kScrollStep = 1.0f / 60.0f;
    // Text colours by kind: 0 and 2 have their own, every other kind 17.
    static constexpr uint32_t kColourKind0 = 34, kColourKind2 = 18, kColourOther = 17;

    struct SEntry {
        uint32_t icon;
        int32_t kind;
        std::u16string text;
    };

    CEventLog(CDesktop& desktop, const SUIRect& rect);
    ~CEventLog() override;

    void AddEntry(uint32_t iconImage, const std::u16string& text, int32_t kind);
    // The owner passes 0 while an overlay is open.
    void Update(float dt);
    using CUIWindow::Update;

    CEventLogWindow* Row(uint32_t index) const { return rows[index]; }
    const std::deque<SEntry>& Pending() const { return pending; }

    CDesktop& desktop;
    std::array<CEventLogWindow*, kRows> rows{};
    // Counted without bound, used modulo the row count.
    uint32_t ringStart = 0;
    int32_t scrollOffset = 0;
    float scrollTimer = 0.0f;

private:
    std::deque<SEntry> pending;
};

}  // namespace Client::Interface
