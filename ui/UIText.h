// A text table of the interface, read from a ".ctx" file for one language.
#pragma once

#include "base/BaseText.h"

#include <string>

class CUIText : public CBaseText {
public:
    // Opens the path as a file that must exist and reads the block of the
    // language code (the first block for a code the file lacks). A file the
    // table refuses goes the file system's fatal read-error path.
    CUIText(const std::string& path, const std::string& languageCode);
};
