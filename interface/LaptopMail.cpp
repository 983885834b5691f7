/*
 * Lists the world's mails in rows and opens one of them in a pop-up over the list. Showing the
 * page refills the rows from the message store, and each row's button takes its mail's key. A
 * press comes back to the page as the open command with that key, which finds the message again,
 * marks it read, fills the pop-up and switches the row's icon. The page is disabled while a mail
 * is open and enabled again on closing or on the next showing.
 */
#include "interface/LaptopMail.h"

#include "base/BaseFormat.h"
#include "base/BaseString.h"
#include "game/KvSystem.h"
#include "interface/Desktop.h"
#include "logic/System.h"
#include "logic/world/World.h"
#include "logic/world/WorldCommunication.h"
#include "ui/UIWindowElements.h"

#include <iterator>

namespace Client::Interface {

namespace {

// The order must follow CLaptopEmailHeaderWindow::ESlot: a slot number is the place of its name in
// this table, so EMAIL_Header_Day at place 2 is kDay.
const char* const kHeaderNames[] = {"EMAIL_Header_Sender", "EMAIL_Header_Subject", "EMAIL_Header_Day",
                                    "EMAIL_Header_Icon"};
const char* const kPopupNames[] = {"EMAIL_Popup_Subject", "EMAIL_Popup_Sender", "EMAIL_Popup_Day",
                                   "EMAIL_Popup_Text"};
constexpr const char* kRowButtonName = "EMAIL_Header_Button";
constexpr uint32_t kCentred = 1;

// The layout from the centre of the laptop's rectangle, inside its page
// area of 960 x 560: the 25 rows under their heads, the pop-up over them.
constexpr int16_t kRowLeft = -280, kRowRight = 480, kRowTop = -244, kRowBottom = -224, kRowStep = 21;
// The last row, i = 24, ends at -224 + 24 * 21 = 280, the same bottom edge as the pop-up's, so the
// pop-up covers the whole list.
constexpr int16_t kPopupLeft = -280, kPopupTop = -280, kPopupRight = 480, kPopupBottom = 280;

}  // namespace

// --- a row --------------------------------------------------------------------------

CLaptopEmailHeaderWindow::CLaptopEmailHeaderWindow(CDesktop& desktop, const SUIRect& rect)
    : CUIWindow(rect, WF_PASSIVE),
      CUITemplatesVisitor(&desktop),
      desktop(desktop),
      elements(kHeaderNames, uint32_t(std::size(kHeaderNames)))
{
    // Instantiate hands the created elements to OnElementBound and OnButtonBound of this object,
    // so the name table and the button pointer must be initialised before it runs.
    if (CUITemplates* templates = desktop.GetTemplates())
        templates->Instantiate(kGroup, *this, this, kLayer);
}

void CLaptopEmailHeaderWindow::OnElementBound(const std::string& name, CUIWindowElement* element)
{
    elements.Bind(name, element);
}

void CLaptopEmailHeaderWindow::OnButtonBound(const std::string& name, CUIWindowButtonElement* created)
{
    if (name == kRowButtonName)
        button = created;
}

// The id picks the texts, the key names the one message. With id 3 the sender is text 3 + 4 = 7.
// The key returns with the open command as the button's parameter.
void CLaptopEmailHeaderWindow::SetMail(int32_t id, int32_t key, const std::u16string& subject, uint32_t time)
{
    mailId = id;
    elements.SetText(kSender, desktop.GetText(CDesktop::kMailText, uint32_t(id) + CLaptopEmailsWindow::kSenderText));
    elements.SetText(kSubject, subject);
    SetDayTimeText(time, elements);
    if (button != nullptr)
        button->parameter = uint32_t(key);
}

void CLaptopEmailHeaderWindow::ShowRead(bool read)
{
    shownRead = read;
    CUITemplates* templates = desktop.GetTemplates();
    // Without templates or without the image the icon keeps its last picture, while shownRead
    // already holds the new state.
    const SUITemplateImage* image =
        templates != nullptr
            ? templates->FindImage(read ? CLaptopEmailsWindow::kReadImage : CLaptopEmailsWindow::kUnreadImage)
            : nullptr;
    if (image != nullptr)
        elements.SetImage(kIcon, image->texture, image->rect);
}

// --- the pop-up ---------------------------------------------------------------------

CLaptopEmailPopupWindow::CLaptopEmailPopupWindow(CDesktop& desktop, const SUIRect& rect)
    : CUIWindow(rect, 0), CUITemplatesVisitor(&desktop), desktop(desktop),
      elements(kPopupNames, uint32_t(std::size(kPopupNames)))
{
    if (CUITemplates* templates = desktop.GetTemplates())
        templates->Instantiate(kGroup, *this, this, kLayer);
    // This has to follow Instantiate, as the text element is not bound earlier; the check covers a
    // template without it.
    if (CUIWindowElement* text = elements.Element(kText))
        text->verticalAlignment = kCentred;
}

void CLaptopEmailPopupWindow::OnElementBound(const std::string& name, CUIWindowElement* element)
{
    elements.Bind(name, element);
}

void CLaptopEmailPopupWindow::SetMail(int32_t id, const std::u16string& subject, const std::u16string& body,
                                      uint32_t time)
{
    elements.SetText(kSubject, desktop.GetText(CDesktop::kMailText, uint32_t(id) + CLaptopEmailsWindow::kSenderText));
    elements.SetText(kSender, subject);
    SetDayTimeText(time, elements);
    elements.SetText(kText, body);
}

// --- the page -----------------------------------------------------------------------

CLaptopEmailsWindow::CLaptopEmailsWindow(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* game)
    : CUIWindow(rect, WF_PASSIVE), CUITemplatesVisitor(&desktop), desktop(desktop), game(game)
{
    if (CUITemplates* templates = desktop.GetTemplates())
        templates->Instantiate(kGroup, *this, this, kLayer);
    const int16_t cx = int16_t((rect.left + rect.right) / 2), cy = int16_t((rect.top + rect.bottom) / 2);
    for (uint32_t i = 0; i < kRowCount; ++i) {
        const int16_t step = int16_t(kRowStep * int16_t(i));
        rows[i] = new CLaptopEmailHeaderWindow(desktop, SUIRect{int16_t(cx + kRowLeft), int16_t(cy + kRowTop + step),
                                                                int16_t(cx + kRowRight),
                                                                int16_t(cy + kRowBottom + step)});
        AddChild(rows[i]);
        SetVisible(rows[i], false);
    }
    popup = new CLaptopEmailPopupWindow(desktop, SUIRect{int16_t(cx + kPopupLeft), int16_t(cy + kPopupTop),
                                                         int16_t(cx + kPopupRight), int16_t(cy + kPopupBottom)});
    AddChild(popup);
    SetVisible(popup, false);
}

// Looked up on each use and not stored, so the page follows the current world. Null means there is
// no world to read mails from.
Logic::Kv::CWorldCommunication* CLaptopEmailsWindow::Communication() const
{
    Logic::Kv::CSystem* rules = game != nullptr ? game->GetKvLogicSystem() : nullptr;
    Logic::Kv::CWorld* world = rules != nullptr ? rules->GetWorld() : nullptr;
    return world != nullptr ? &world->GetCommunication() : nullptr;
}

// The three text offsets lie 101 apart, so ids 0 to 100 keep their sender, subject and body blocks
// separate: id 3 has subject 108 and body 209. Argument 0 is the mail's text, argument 1 its
// number.
std::u16string CLaptopEmailsWindow::ExpandedText(uint32_t textId, const std::u16string& text, int32_t number)
{
    arguments.clear();
    arguments[0] = text;
    arguments[1] = BaseStringToWString(BaseFormat("%d", number));
    std::u16string expanded;
    BaseExpandTextArguments(desktop.GetText(CDesktop::kMailText, textId), arguments, expanded);
    return expanded;
}

void CLaptopEmailsWindow::OnVisibilityChanged(bool shown)
{
    if (!shown)
        return;
    // The page may have been hidden with a mail open, which leaves it disabled; without this its
    // rows would not react.
    SetEnabled(true, true);
    uint32_t filled = 0;
    if (Logic::Kv::CWorldCommunication* communication = Communication()) {
        const auto& mails = communication->GetMessages();
        // The walk runs from the end of the container, where the newest messages stand. With 30
        // mails the oldest 5 get no row; with no world, filled stays 0 and the loop below hides
        // all the rows.
        for (auto mail = mails.rbegin(); mail != mails.rend() && filled < kRowCount; ++mail, ++filled) {
            const std::u16string subject = ExpandedText(uint32_t(mail->kind) + kSubjectText, mail->text, mail->value);
            rows[filled]->SetMail(mail->kind, mail->number, subject, mail->time);
            rows[filled]->ShowRead(mail->read == 1);
            SetVisible(rows[filled], true);
        }
    }
    for (uint32_t i = filled; i < kRowCount; ++i)
        SetVisible(rows[i], false);
    SetVisible(popup, false);
}

void CLaptopEmailsWindow::OpenMail(int32_t key)
{
    Logic::Kv::CWorldCommunication* communication = Communication();
    Logic::Kv::CWorldCommunication::SMessage* mail =
        communication != nullptr ? communication->FindMessage(key) : nullptr;
    if (mail != nullptr) {
        // Keeps the rows from being pressed under the pop-up. The pop-up is a child of this page,
        // so it is enabled separately, after this call.
        SetEnabled(false, true);
        mail->read = 1;
        const std::u16string subject = ExpandedText(uint32_t(mail->kind) + kSubjectText, mail->text, mail->value);
        const std::u16string body = ExpandedText(uint32_t(mail->kind) + kBodyText, mail->text, mail->value);
        popup->SetMail(mail->kind, subject, body, mail->time);
        // The row that carries this mail's key: another row of the same
        // mail id shows another mail.
        for (CLaptopEmailHeaderWindow* row : rows) {
            // Hidden rows are skipped because they still carry the key of a mail they showed
            // earlier. Both sides are cast alike, so a negative key matches too. A mail without a
            // row simply finds no match.
            if (row->IsVisible() && row->button != nullptr && row->button->parameter == uint32_t(key)) {
                row->ShowRead(true);
                break;
            }
        }
    }
    SetVisible(popup, true);
    popup->SetEnabled(true, true);
}

bool CLaptopEmailsWindow::HandleCommand(uint32_t /*secondary*/, uint32_t command, uint32_t parameter)
{
    if (command == kOpenCommand) {
        OpenMail(int32_t(parameter));
    } else if (command == kCloseCommand) {
        SetEnabled(true, true);
        SetVisible(popup, false);
    }
    // Every command ends here: none reaches the laptop.
    return true;
}

}  // namespace Client::Interface
