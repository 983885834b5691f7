// Writes the launcher's compiled resources as a C++ source: the text table
// built from its readable source, the icon and the picture, each a byte array
// registered with the program's resources.
#include "tools/launcher/ToolLauncherResources.h"

#include <sstream>

int main(int argc, char** argv)
{
    return ToolRunSourceBuilder(argc, argv, "texts.txt output.cpp",
                                [](const std::string& source, std::string& output, std::string& error) {
        std::vector<SToolLanguageBlock> blocks;
        if (!ToolParseLauncherTexts(source, blocks, error)) {
            return false;
        }
        const std::vector<uint8_t> table =
            ToolWriteTextTable(kToolLauncherTextCount, kToolLauncherTextCount - 1, blocks);
        std::ostringstream out;
        out << "// Made by LauncherResourceBuilder from launcher/resources; do not edit.\n"
            << "#include \"platform/win32/Win32Resource.h\"\n\n#include <cstdint>\n\nnamespace {\n\n";
        ToolWriteByteArray(out, "kTexts", table);
        ToolWriteByteArray(out, "kIcon", ToolLauncherIcon());
        ToolWriteByteArray(out, "kPicture", ToolLauncherPicture());
        out << "}  // namespace\n\n"
            << "void LauncherRegisterCompiledResources()\n{\n"
            << "    Win32RegisterResource(\"BINARY\", \"#999\", kTexts, sizeof(kTexts));\n"
            << "    Win32RegisterResource(\"ICON\", \"#128\", kIcon, sizeof(kIcon));\n"
            << "    Win32RegisterResource(\"BITMAP\", \"#144\", kPicture, sizeof(kPicture));\n}\n";
        output = out.str();
        return true;
    });
}
