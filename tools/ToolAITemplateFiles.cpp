/*
 * Formats AI template text from a list of blocks, supplies a fixed sample that holds malformed
 * blocks, and writes whichever text it is given below a data root.
 */
#include "tools/ToolAITemplateFiles.h"

std::string ToolAITemplateText(const std::vector<SToolAITemplate>& templates)
{
    std::string text;
    for (const SToolAITemplate& entry : templates) {
        text += "Template ('" + entry.name + "')\n{\n";
        for (const std::string& key : entry.keys)
            text += "    " + key + "\n";
        text += "}\n\n";
    }
    return text;
}

std::string ToolAITemplateFileText()
{
    // The second Soldier block opens its name with a double quote and closes it with a single one;
    // tidying the quotes would lose that case.
    return "// AI templates\n"
           "template ('Soldier') { attack 70 CoverOverTime 2.5 Path x }\n"
           "/* a block without its closing parenthesis */\n"
           "Template ('Broken' { Attack 1 }\n"
           "Template (\"Soldier')\n"
           "{\n"
           "}\n"
           "Sniper Template ('Lost') { Attack 5 }\n";
}

bool ToolWriteAITemplateFile(const std::string& rootPath, const std::string& text)
{
    return ToolWriteTextFiles(rootPath, {{"configs/templatesAIdescription.txt", text}});
}
