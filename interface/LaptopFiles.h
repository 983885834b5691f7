// The laptop's record pages: the financial page listing every booking 19 a
// page, the quest log with the player's known quests 17 a page, the
// selected quest's description and the report pop-up of fixed pages, and
// the personnel page built from its template alone. Main thread only.
#pragma once

#include "interface/Laptop.h"

#include <array>
#include <cstdint>
#include <string>

namespace Logic::Kv {
class CQuestState;
class CWorld;
}  // namespace Logic::Kv

namespace Client::Interface {

// One booking's row.
class CLaptopTransactionsItemWindow : public CUIWindow, public CUITemplatesVisitor {
public:
    static constexpr uint32_t kGroup = 136;
    static constexpr uint8_t kLayer = 60;
    static constexpr uint32_t kDateText = 449, kKindTextBase = 1164;
    static constexpr uint32_t kCreditColour = 26, kDebitColour = 27;
    enum ESlot : uint32_t { kDate = 0, kItem, kCredit, kCreditTitle, kDebit, kDebitTitle, kBalance };

    CLaptopTransactionsItemWindow(CDesktop& desktop, const SUIRect& rect);

    void OnElementBound(const std::string& name, CUIWindowElement* element) override;

    void SetTransaction(int32_t kind, uint32_t time, int32_t amount, int32_t balance, const std::u16string& text);

    CDesktop& desktop;
    CUINamedElements elements;
};

class CLaptopTransactionsWindow : public CUIWindow, public CUITemplatesVisitor {
public:
    static constexpr uint32_t kGroup = 134;
    static constexpr uint8_t kLayer = 60;
    static constexpr uint32_t kRowCount = 19;
    static constexpr uint32_t kPreviousCommand = 3009, kNextCommand = 3010;
    enum ESlot : uint32_t { kPreviousPage = 0, kNextPage, kPageView };

    CLaptopTransactionsWindow(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* game);

    void OnElementBound(const std::string& name, CUIWindowElement* element) override;
    void OnButtonBound(const std::string& name, CUIWindowButtonElement* button) override;
    bool HandleCommand(uint32_t secondary, uint32_t command, uint32_t parameter) override;
    void OnVisibilityChanged(bool shown) override;

    void ShowPage();

    CLaptopTransactionsItemWindow* Row(uint32_t i) const { return i < kRowCount ? rows[i] : nullptr; }

    CDesktop& desktop;
    Game::Kv::CSystem* game;
    CUINamedElements elements;
    uint32_t page = 0;
    uint32_t pageCount = 1;

private:
    std::array<CLaptopTransactionsItemWindow*, kRowCount> rows{};
};

class CLaptopPersonnelManagerWindow : public CUIWindow, public CUITemplatesVisitor {
public:
    static constexpr uint32_t kGroup = 127;
    static constexpr uint8_t kLayer = 60;

    CLaptopPersonnelManagerWindow(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* game);

    CDesktop& desktop;
    Game::Kv::CSystem* game;
};

// One quest's row of the log.
class CLaptopQuestHeaderWindow : public CUIWindow, public CUITemplatesVisitor {
public:
    static constexpr uint32_t kGroup = 144;
    static constexpr uint8_t kLayer = 60;
    enum ESlot : uint32_t { kName = 0, kStatus, kDaysLeft };

    CLaptopQuestHeaderWindow(CDesktop& desktop, const SUIRect& rect);

    void OnElementBound(const std::string& name, CUIWindowElement* element) override;
    void OnButtonBound(const std::string& name, CUIWindowButtonElement* button) override;

    void SetQuest(const Logic::Kv::CQuestState& quest);

    CDesktop& desktop;
    CUINamedElements elements;
    // The last button the template makes; its parameter carries the quest id.
    CUIWindowButtonElement* button = nullptr;
    int32_t questId = -1;
};

// The pop-up showing a quest's report as fixed pages.
class CLaptopQuestReportWindow : public CUIWindow, public CUITemplatesVisitor {
public:
    static constexpr uint32_t kGroup = 145;
    static constexpr uint8_t kLayer = 60, kContentLayer = 75;
    static constexpr uint32_t kLoadCommand = 3011;
    static constexpr uint32_t kReportTextBase = 1000;

    CLaptopQuestReportWindow(CDesktop& desktop, const SUIRect& rect);

    void OnElementBound(const std::string& name, CUIWindowElement* element) override;
    bool HandleCommand(uint32_t secondary, uint32_t command, uint32_t parameter) override;
    void OnVisibilityChanged(bool shown) override;

    void ShowReport(int32_t report, uint32_t group);

    CLaptopBrowserURLWindow* Content() const { return content; }

    CDesktop& desktop;
    CUINamedElements elements;

private:
    CLaptopBrowserURLWindow* content = nullptr;
};

class CLaptopQuestLogWindow : public CUIWindow, public CUITemplatesVisitor {
public:
    static constexpr uint32_t kGroup = 59;
    static constexpr uint8_t kLayer = 60;
    static constexpr uint32_t kRowCount = 17;
    enum ECommand : uint32_t {
        kCloseReportCommand = 3008,
        kSelectCommand = 3012,
        kPreviousCommand = 3013,
        kNextCommand = 3014,
        kReportCommand = 3015,
    };
    enum ESlot : uint32_t {
        kSelName = 0,
        kSelDesc,
        kSelReportTitle,
        kSelReportView,
        kSelReportText,
        kSelReportButton,
        kPrevPage,
        kNextPage,
        kPageView
    };
    // The first page of each report, by report id; the row of -1 ends it.
    struct SReportPage {
        int32_t report;
        uint32_t group;
    };
    static const SReportPage kReportPages[];
    // The group of the report's first page; false for a report the table lacks.
    static bool FindReportPage(int32_t report, uint32_t& group);

    CLaptopQuestLogWindow(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* game);

    void OnElementBound(const std::string& name, CUIWindowElement* element) override;
    void OnButtonBound(const std::string& name, CUIWindowButtonElement* button) override;
    bool HandleCommand(uint32_t secondary, uint32_t command, uint32_t parameter) override;
    void OnVisibilityChanged(bool shown) override;

    void ShowPage(uint32_t index);
    // -1 clears the selection; so does an id the quest manager lacks.
    void SelectQuest(int32_t id);

    CLaptopQuestHeaderWindow* Row(uint32_t i) const { return i < kRowCount ? rows[i] : nullptr; }
    CLaptopQuestReportWindow* Report() const { return report; }

    CDesktop& desktop;
    Game::Kv::CSystem* game;
    CUINamedElements elements;
    uint32_t page = 0;
    uint32_t pageCount = 1;
    int32_t selected = -1;

private:
    Logic::Kv::CWorld* World() const;
    void OpenReport();

    std::array<CLaptopQuestHeaderWindow*, kRowCount> rows{};
    CLaptopQuestReportWindow* report = nullptr;
};

}  // namespace Client::Interface
