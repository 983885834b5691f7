// The named-element table of a template-built window: the window's constant
// list of element names, and per name the element (and the button) bound to
// it while the template group was instantiated. The window then fills its
// elements by slot index: texts from numbers in fixed formats, visibility,
// enabled state, alpha, rectangles, colours and images. Every operation
// ignores an out-of-range index or an empty slot. Main thread only.
#pragma once

#include "base/BaseFormat.h"
#include "ui/UIColor.h"
#include "ui/UIDisplay.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CDspTexture;
class CUIWindowButtonElement;
class CUIWindowElement;

// Bounded formatting into a 100-byte buffer (terminator included), through
// the one formatter for formats from data, so no printf-family function
// ever sees the format.
inline constexpr size_t kUISprintfBytes = 100;

// The text cut to fit size bytes with its terminator, then terminated.
void UICopyBounded(char* buffer, size_t size, const std::string& text);

// Whether the template element's name is the given one without regard to
// ASCII case, as the named-element tables match them.
bool UINameEquals(const char* name, const std::string& elementName);

template <typename... Args>
void UISprintf(char (&buffer)[kUISprintfBytes], std::string_view format, const Args&... args)
{
    UICopyBounded(buffer, kUISprintfBytes, BaseFormat(format, args...));
}

class CUINamedElements {
public:
    // The names are the window's own table and are not copied.
    CUINamedElements(const char* const* names, uint32_t count);

    // Stores the element in the first slot whose name equals the name
    // without regard to ASCII case; false when none does.
    bool Bind(const std::string& name, CUIWindowElement* element);
    bool BindButton(const std::string& name, CUIWindowButtonElement* button);

    void SetText(uint32_t slot, const std::u16string& text);
    // One UTF-16 unit per byte.
    void SetNarrowText(uint32_t slot, const char* text);
    void SetNumberText(uint32_t slot, int32_t n, const char* suffix);
    void SetSignedNumberText(uint32_t slot, int32_t n);
    void SetNumberPairText(uint32_t slot, int32_t a, int32_t b, const char* suffix);
    // "-" for 0; else the interface language's thousands separator.
    void SetGroupedNumberText(uint32_t slot, int32_t n);
    void SetFloatText(uint32_t slot, float x, const char* suffix);
    void SetFloatCountText(uint32_t slot, float x, int32_t n);
    void SetVisible(uint32_t slot, bool show);
    // Recursive.
    void SetEnabled(uint32_t slot, bool enable);
    void SetHighlighted(uint32_t slot, bool on);
    // (0, 0, 1, 1) for an empty slot.
    SUIRect GetRect(uint32_t slot) const;
    void SetRect(uint32_t slot, const SUIRect& rect);
    void SetPosition(uint32_t slot, int16_t x, int16_t y);
    void SetSize(uint32_t slot, int16_t width, int16_t height);
    // Record 0 image, 1 text, 2 frame colour.
    void SetColor(uint32_t slot, uint32_t record, const SUIColorRecord& colour);
    void SetImage(uint32_t slot, CDspTexture* texture, const SUIRect& imageRect);

    void SetAllVisible(bool show);
    void SetAllEnabled(bool enable);
    void SetAllAlpha(float alpha);

    // Slot 10: the number followed by the wide suffix.
    void SetSlot10NumberText(int32_t n, const std::u16string& suffix);
    // Slot 3: the image rectangle only.
    void SetSlot3ImageRect(const SUIRect& rect);
    // The layer of slot 1's element; 0 when empty.
    uint8_t GetSlot1Layer() const;

    CUIWindowElement* Element(uint32_t slot) const { return slot < count ? elements[slot] : nullptr; }
    CUIWindowButtonElement* Button(uint32_t slot) const { return slot < count ? buttons[slot] : nullptr; }
    uint32_t Count() const { return count; }

private:
    // The first slot of the name, or count.
    uint32_t FindSlot(const std::string& name) const;
    // The narrow text with the suffix, cut to the 200-byte buffer.
    void SetFormattedText(uint32_t slot, const std::string& text, const char* suffix);

    uint32_t count;
    const char* const* names;
    std::vector<CUIWindowElement*> elements;
    std::vector<CUIWindowButtonElement*> buttons;
};
