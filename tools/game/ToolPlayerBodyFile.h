// Writer of player body files: "Resource" lines and body-part lines, built
// entry by entry so that a test states what each line holds, with comments
// and raw lines for the reader's edge cases. Test data only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Tools {

class CToolPlayerBodyFile {
public:
    // Resource <id> "<file name>"
    CToolPlayerBodyFile& Resource(int32_t id, const std::string& fileName);
    // <keyword> <item id> <gender letter> <resource id> "<t1>" "<t2>" "<t3>" ["<t4>"]
    // The keyword is written as given, so its case can be varied; a fourth
    // name is written when the list holds four.
    CToolPlayerBodyFile& Part(const std::string& keyword, int32_t itemId, char gender, int32_t resourceId,
                              const std::vector<std::string>& textures);
    // "// text" to the line end, or "/* text */" on a line of its own.
    CToolPlayerBodyFile& Comment(const std::string& text, bool block = false);
    // Anything else, as it stands, ended with a line break.
    CToolPlayerBodyFile& Line(const std::string& text);

    const std::string& Text() const { return text; }

private:
    std::string text;
};

}  // namespace Tools
