// Writes the built-in key names as a C++ source: the text table built from
// its readable source.
#include "tools/ui/ToolKeyNames.h"

#include <cstdio>
#include <fstream>
#include <sstream>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s keynames.txt output.cpp\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read\n", argv[1]);
        return 1;
    }
    std::stringstream source;
    source << in.rdbuf();
    std::vector<SToolLanguageBlock> blocks;
    std::string error;
    if (!ToolParseKeyNames(source.str(), blocks, error)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    const std::vector<uint8_t> table = ToolWriteTextTable(kToolKeyNameTextCount, kToolKeyNameTextCount - 1, blocks);
    std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
    file << ToolWriteKeyNameSource(table);
    return file.good() ? 0 : 1;
}
