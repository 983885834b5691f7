/*
 * Builds the text by appending one finished line per call, so lines stand in call order. Each call
 * returns the same object for chaining, and nothing is checked or reordered.
 */
#include "tools/game/ToolPlayerBodyFile.h"

namespace Tools {

namespace {

std::string Quoted(const std::string& text)
{
    // The text is not escaped: a quote inside it goes out as it is.
    return "\"" + text + "\"";
}

}  // namespace

CToolPlayerBodyFile& CToolPlayerBodyFile::Resource(int32_t id, const std::string& fileName)
{
    text += "Resource " + std::to_string(id) + " " + Quoted(fileName) + "\n";
    return *this;
}

CToolPlayerBodyFile& CToolPlayerBodyFile::Part(const std::string& keyword, int32_t itemId, char gender,
                                               int32_t resourceId, const std::vector<std::string>& textures)
{
    // Part("Head", 3, 'm', 12, {"a"}) gives: Head 3 m 12 "a". An empty list ends the line after
    // the resource id.
    text += keyword + " " + std::to_string(itemId) + " " + std::string(1, gender) + " " + std::to_string(resourceId);
    for (const std::string& name : textures)
        text += " " + Quoted(name);
    text += "\n";
    return *this;
}

CToolPlayerBodyFile& CToolPlayerBodyFile::Comment(const std::string& comment, bool block)
{
    text += block ? "/* " + comment + " */\n" : "// " + comment + "\n";
    return *this;
}

CToolPlayerBodyFile& CToolPlayerBodyFile::Line(const std::string& line)
{
    text += line + "\n";
    return *this;
}

}  // namespace Tools
