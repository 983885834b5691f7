/*
 * Lets a window address its elements by slot number after they were bound by name. Bind and
 * BindButton look the name up in the window's constant list and store the pointer at that index;
 * the setters then fetch it through Element, which gives null for an empty or out-of-range slot,
 * and do nothing in that case. The number setters format first and meet in SetFormattedText, which
 * adds the suffix, cuts the text to a fixed buffer and widens it. The table does not own the
 * elements, so they must live as long as it is used.
 */
#include "ui/UINamedElements.h"

#include "base/BaseString.h"
#include "ui/UIWindowElements.h"

#include <algorithm>
#include <cstring>

namespace {

// The number texts' buffers, terminator included.
constexpr size_t kTextBytes = 200;
// Counted with a terminator as well, so at most 19 units of the number are kept.
constexpr size_t kSlot10Units = 20;

// Changes A to Z only, independent of the locale; other bytes are compared as they are.
char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

std::u16string Widen(const std::string& text)
{
    // Going through uint8_t keeps bytes from 0x80 up from being sign-extended: 0xE9 becomes
    // 0x00E9, not 0xFFE9.
    std::u16string wide;
    wide.reserve(text.size());
    for (char c : text)
        wide.push_back(char16_t(uint8_t(c)));
    return wide;
}

}  // namespace

bool UINameEquals(const char* name, const std::string& elementName)
{
    size_t i = 0;
    // The length test comes before the element name is indexed. The final comparison rejects a
    // longer element name: "ok" does not equal "OKAY".
    for (; name[i] != '\0'; ++i)
        if (i >= elementName.size() || LowerAscii(name[i]) != LowerAscii(elementName[i]))
            return false;
    return i == elementName.size();
}

void UICopyBounded(char* buffer, size_t size, const std::string& text)
{
    // Without room for the terminator nothing is written; size - 1 would wrap around below.
    if (size == 0)
        return;
    const size_t length = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

// Both vectors get their full length here, so a slot below count is a valid index into either. The
// name array must hold count entries and outlive the table.
CUINamedElements::CUINamedElements(const char* const* names, uint32_t count)
    : count(count), names(names), elements(count, nullptr), buttons(count, nullptr)
{
}

uint32_t CUINamedElements::FindSlot(const std::string& name) const
{
    // Null entries in the name list are passed over, so their slots can't be bound. Of two equal
    // names the first takes the binding.
    for (uint32_t slot = 0; slot < count; ++slot)
        if (names[slot] != nullptr && UINameEquals(names[slot], name))
            return slot;
    return count;
}

bool CUINamedElements::Bind(const std::string& name, CUIWindowElement* element)
{
    const uint32_t slot = FindSlot(name);
    if (slot == count)
        return false;
    // A second element of the same name replaces the first.
    elements[slot] = element;
    return true;
}

bool CUINamedElements::BindButton(const std::string& name, CUIWindowButtonElement* button)
{
    const uint32_t slot = FindSlot(name);
    if (slot == count)
        return false;
    // Kept apart from the elements: binding a button here does not fill Element for the slot.
    buttons[slot] = button;
    return true;
}

void CUINamedElements::SetText(uint32_t slot, const std::u16string& text)
{
    if (CUIWindowElement* element = Element(slot))
        element->text = text;
}

void CUINamedElements::SetNarrowText(uint32_t slot, const char* text)
{
    if (CUIWindowElement* element = Element(slot))
        element->text = Widen(text != nullptr ? text : "");
}

void CUINamedElements::SetFormattedText(uint32_t slot, const std::string& text, const char* suffix)
{
    if (Element(slot) == nullptr)
        return;
    char buffer[kTextBytes];
    // The suffix is added before the cut, so in an overlong text it is lost first. At most 199
    // bytes remain.
    UICopyBounded(buffer, kTextBytes, suffix != nullptr ? text + suffix : text);
    SetNarrowText(slot, buffer);
}

void CUINamedElements::SetNumberText(uint32_t slot, int32_t n, const char* suffix)
{
    SetFormattedText(slot, BaseFormat("%d", n), suffix);
}

void CUINamedElements::SetSignedNumberText(uint32_t slot, int32_t n)
{
    // 5 becomes "+5", 0 stays "0" and -3 is "-3".
    SetFormattedText(slot, BaseFormat(n > 0 ? "%+d" : "%d", n), nullptr);
}

void CUINamedElements::SetNumberPairText(uint32_t slot, int32_t a, int32_t b, const char* suffix)
{
    SetFormattedText(slot, BaseFormat("%d (%d)", a, b), suffix);
}

void CUINamedElements::SetGroupedNumberText(uint32_t slot, int32_t n)
{
    if (n == 0) {
        SetFormattedText(slot, "-", nullptr);
        return;
    }
    std::string text;
    BaseFormatNumber(n, text);
    SetFormattedText(slot, text, nullptr);
}

void CUINamedElements::SetFloatText(uint32_t slot, float x, const char* suffix)
{
    SetFormattedText(slot, BaseFormat("%3.2f", x), suffix);
}

void CUINamedElements::SetFloatCountText(uint32_t slot, float x, int32_t n)
{
    SetFormattedText(slot, BaseFormat("%3.2f (%d)", x, n), nullptr);
}

void CUINamedElements::SetVisible(uint32_t slot, bool show)
{
    if (CUIWindowElement* element = Element(slot))
        CUIWindow::SetVisible(element, show);
}

void CUINamedElements::SetEnabled(uint32_t slot, bool enable)
{
    if (CUIWindowElement* element = Element(slot))
        element->SetEnabled(enable, true);
}

void CUINamedElements::SetHighlighted(uint32_t slot, bool on)
{
    if (CUIWindowElement* element = Element(slot))
        element->SetHighlightFlag(on);
}

SUIRect CUINamedElements::GetRect(uint32_t slot) const
{
    const CUIWindowElement* element = Element(slot);
    return element != nullptr ? element->rect : SUIRect{0, 0, 1, 1};
}

void CUINamedElements::SetRect(uint32_t slot, const SUIRect& rect)
{
    if (CUIWindowElement* element = Element(slot))
        element->rect = rect;
}

void CUINamedElements::SetPosition(uint32_t slot, int16_t x, int16_t y)
{
    CUIWindowElement* element = Element(slot);
    if (element == nullptr)
        return;
    // The size is read before the rectangle is replaced, so the element moves without being
    // resized.
    const int16_t width = element->Width(), height = element->Height();
    element->rect = SUIRect{x, y, int16_t(x + width), int16_t(y + height)};
}

void CUINamedElements::SetSize(uint32_t slot, int16_t width, int16_t height)
{
    CUIWindowElement* element = Element(slot);
    if (element == nullptr)
        return;
    // The top left corner stays: a left edge of 10 and a width of 50 put the right edge at 60.
    element->rect.right = int16_t(element->rect.left + width);
    element->rect.bottom = int16_t(element->rect.top + height);
}

void CUINamedElements::SetColor(uint32_t slot, uint32_t record, const SUIColorRecord& colour)
{
    CUIWindowElement* element = Element(slot);
    if (element == nullptr)
        return;
    // Other record numbers are ignored.
    switch (record) {
    case 0:
        element->imageColor = colour;
        break;
    case 1:
        element->textColor = colour;
        break;
    case 2:
        element->frameColor = colour;
        break;
    default:
        break;
    }
}

void CUINamedElements::SetImage(uint32_t slot, CDspTexture* texture, const SUIRect& imageRect)
{
    if (CUIWindowElement* element = Element(slot)) {
        element->image = texture;
        element->imageRect = imageRect;
    }
}

void CUINamedElements::SetAllVisible(bool show)
{
    for (uint32_t slot = 0; slot < count; ++slot)
        SetVisible(slot, show);
}

void CUINamedElements::SetAllEnabled(bool enable)
{
    for (uint32_t slot = 0; slot < count; ++slot)
        SetEnabled(slot, enable);
}

void CUINamedElements::SetAllAlpha(float alpha)
{
    for (CUIWindowElement* element : elements)
        if (element != nullptr)
            element->SetAlpha(alpha, true);
}

void CUINamedElements::SetSlot10NumberText(int32_t n, const std::u16string& suffix)
{
    CUIWindowElement* element = Element(10);
    if (element == nullptr)
        return;
    std::u16string number = BaseFormat(u"%d", n);
    // Only the number is limited; the suffix is appended in full.
    number.resize(std::min(number.size(), kSlot10Units - 1));
    element->text = number + suffix;
}

void CUINamedElements::SetSlot3ImageRect(const SUIRect& rect)
{
    if (CUIWindowElement* element = Element(3))
        element->imageRect = rect;
}

uint8_t CUINamedElements::GetSlot1Layer() const
{
    const CUIWindowElement* element = Element(1);
    return element != nullptr ? element->layer : 0;
}
