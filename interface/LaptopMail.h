// The laptop's mail box: the 25 newest mails of the world's inbox as rows,
// newest first, and the pop-up that shows one whole mail and marks it read.
// A mail is a mail id selecting its sender, subject and body texts, with a
// text and a number put into the subject and body. Main thread only.
#pragma once

#include "interface/Laptop.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>

namespace Logic::Kv {
class CWorldCommunication;
}

namespace Client::Interface {

// One row of the mail list.
class CLaptopEmailHeaderWindow : public CUIWindow, public CUITemplatesVisitor {
public:
    static constexpr uint32_t kGroup = 19;
    static constexpr uint8_t kLayer = 60;
    enum ESlot : uint32_t { kSender = 0, kSubject, kDay, kIcon };

    CLaptopEmailHeaderWindow(CDesktop& desktop, const SUIRect& rect);

    void OnElementBound(const std::string& name, CUIWindowElement* element) override;
    void OnButtonBound(const std::string& name, CUIWindowButtonElement* button) override;

    void SetMail(int32_t id, int32_t key, const std::u16string& subject, uint32_t time);
    // Image 449 (unread) or 450 (read) in the icon.
    void ShowRead(bool read);

    CDesktop& desktop;
    CUINamedElements elements;
    // Its parameter carries the mail's key.
    CUIWindowButtonElement* button = nullptr;
    int32_t mailId = -1;
    bool shownRead = false;
};

class CLaptopEmailPopupWindow : public CUIWindow, public CUITemplatesVisitor {
public:
    static constexpr uint32_t kGroup = 18;
    static constexpr uint8_t kLayer = 65;
    enum ESlot : uint32_t { kSubject = 0, kSender, kDay, kText };

    CLaptopEmailPopupWindow(CDesktop& desktop, const SUIRect& rect);

    void OnElementBound(const std::string& name, CUIWindowElement* element) override;

    // The sender text goes into the element named for the subject and the
    // subject into the one named for the sender; the template places them.
    void SetMail(int32_t id, const std::u16string& subject, const std::u16string& body, uint32_t time);

    CDesktop& desktop;
    CUINamedElements elements;
};

class CLaptopEmailsWindow : public CUIWindow, public CUITemplatesVisitor {
public:
    static constexpr uint32_t kGroup = 17;
    static constexpr uint8_t kLayer = 60;
    static constexpr uint32_t kRowCount = 25;
    static constexpr uint32_t kOpenCommand = 3007, kCloseCommand = 3008;
    // Offsets of a mail id's texts in the mail context.
    static constexpr uint32_t kSenderText = 4, kSubjectText = 105, kBodyText = 206;
    static constexpr uint32_t kUnreadImage = 449, kReadImage = 450;

    CLaptopEmailsWindow(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* game);

    bool HandleCommand(uint32_t secondary, uint32_t command, uint32_t parameter) override;
    void OnVisibilityChanged(bool shown) override;

    CLaptopEmailHeaderWindow* Row(uint32_t i) const { return i < kRowCount ? rows[i] : nullptr; }
    CLaptopEmailPopupWindow* Popup() const { return popup; }

    CDesktop& desktop;
    Game::Kv::CSystem* game;

private:
    Logic::Kv::CWorldCommunication* Communication() const;
    // The mail text expanded with its text and number.
    std::u16string ExpandedText(uint32_t textId, const std::u16string& text, int32_t number);
    void OpenMail(int32_t key);

    std::array<CLaptopEmailHeaderWindow*, kRowCount> rows{};
    CLaptopEmailPopupWindow* popup = nullptr;
    std::map<int32_t, std::u16string> arguments;
};

}  // namespace Client::Interface
