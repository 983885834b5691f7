// Writes the built-in key names as a C++ source: the text table built from
// its readable source.
#include "tools/ui/ToolKeyNames.h"

int main(int argc, char** argv)
{
    return ToolRunSourceBuilder(argc, argv, "keynames.txt output.cpp",
                                [](const std::string& source, std::string& output, std::string& error) {
                                    std::vector<SToolLanguageBlock> blocks;
                                    if (!ToolParseKeyNames(source, blocks, error))
                                        return false;
                                    output = ToolWriteKeyNameSource(
                                        ToolWriteTextTable(kToolKeyNameTextCount, kToolKeyNameTextCount - 1, blocks));
                                    return true;
                                });
}
