// The AI template file as the game ships it, for the tests of its reader
// and the seeds of its fuzz target.
#pragma once

#include "tools/ToolItemFiles.h"

#include <string>
#include <vector>

// One block to write: keys as "Attack 70", each on its own line.
struct SToolAITemplate {
    std::string name;
    std::vector<std::string> keys;
};

// "Template" blocks in order, with the name between single quotes.
std::string ToolAITemplateText(const std::vector<SToolAITemplate>& templates);

// "configs/templatesAIdescription.txt": "Soldier" with Attack 70,
// CoverOverTime 2.5 and a "Path" line (in lower case, on one line); a block
// missing its ')' ("Broken"); a second "Soldier" without keys; a line that
// starts with an unknown word and holds a block ("Lost"); comments.
std::string ToolAITemplateFileText();

// ToolWriteTextFiles of the file below the data root.
bool ToolWriteAITemplateFile(const std::string& rootPath, const std::string& text);
