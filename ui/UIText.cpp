#include "ui/UIText.h"

#include "filesystem/FsFileInput.h"

CUIText::CUIText(const std::string& path, const std::string& languageCode)
{
    CFsFileInput file(path, false);
    if (!file.IsOpen())
        return;
    // A record past the largest id refuses the table without a short read;
    // the file is broken all the same. A stream that already failed has
    // reported and stays quiet.
    if (!Read(file, languageCode))
        file.RefuseRead(0);
}
