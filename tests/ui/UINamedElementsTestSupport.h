// What the tests of named elements and of the windows' helpers share: the
// interface language set for a scope, text views made over a font output
// without a font (enough for their texts and state), and their texts as
// bytes.
#pragma once

#include "base/BaseSystemInfo.h"
#include "ui/UIFontOutput.h"
#include "ui/UIWindowElements.h"

#include <memory>
#include <string>
#include <vector>

namespace uitest {

class CLanguageScope {
public:
    explicit CLanguageScope(int32_t index) : previous(CBaseSystemInfo::GetInstance().GetLanguageIndex())
    {
        CBaseSystemInfo::GetInstance().SetLanguageIndex(index);
    }
    ~CLanguageScope() { CBaseSystemInfo::GetInstance().SetLanguageIndex(previous); }
    CLanguageScope(const CLanguageScope&) = delete;
    CLanguageScope& operator=(const CLanguageScope&) = delete;

private:
    int32_t previous;
};

class CTextElements {
public:
    CTextElements() : output(CUIFontOutput::CreateForFont(nullptr, nullptr)) {}
    CUIWindowElement* Make(SUIRect rect = {0, 0, 10, 10})
    {
        views.push_back(std::make_unique<CUIWindowTextView>(rect, output.get(), u""));
        return views.back().get();
    }

    std::unique_ptr<CUIFontOutput> output;
    std::vector<std::unique_ptr<CUIWindowTextView>> views;
};

// One byte per unit (the texts under test are ASCII or Latin-1).
inline std::string Narrow(const std::u16string& text)
{
    return std::string(text.begin(), text.end());
}

}  // namespace uitest
