// Writes the launcher's compiled resources as a C++ source: the text table
// built from its readable source, the icon and the picture, each a byte array
// registered with the program's resources.
#include "tools/launcher/ToolLauncherResources.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

void WriteArray(std::ostream& out, const char* name, const std::vector<uint8_t>& bytes)
{
    out << "const uint8_t " << name << "[" << bytes.size() << "] = {";
    for (size_t i = 0; i < bytes.size(); ++i) {
        out << (i % 20 == 0 ? "\n    " : " ") << unsigned(bytes[i]) << ",";
    }
    out << "\n};\n\n";
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s texts.txt output.cpp\n", argv[0]);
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
    if (!ToolParseLauncherTexts(source.str(), blocks, error)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    const std::vector<uint8_t> table = ToolWriteTextTable(kToolLauncherTextCount, kToolLauncherTextCount - 1, blocks);

    std::ostringstream out;
    out << "// Made by LauncherResourceBuilder from launcher/resources; do not edit.\n"
        << "#include \"platform/win32/Win32Resource.h\"\n\n#include <cstdint>\n\nnamespace {\n\n";
    WriteArray(out, "kTexts", table);
    WriteArray(out, "kIcon", ToolLauncherIcon());
    WriteArray(out, "kPicture", ToolLauncherPicture());
    out << "}  // namespace\n\n"
        << "void LauncherRegisterCompiledResources()\n{\n"
        << "    Win32RegisterResource(\"BINARY\", \"#999\", kTexts, sizeof(kTexts));\n"
        << "    Win32RegisterResource(\"ICON\", \"#128\", kIcon, sizeof(kIcon));\n"
        << "    Win32RegisterResource(\"BITMAP\", \"#144\", kPicture, sizeof(kPicture));\n}\n";
    std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
    file << out.str();
    return file.good() ? 0 : 1;
}
